// Stands in for system32\inetsrv\appcmd.exe: appends its command line to the file KVT_FAKE_APPCMD_LOG
// names and prints KVT_FAKE_APPCMD_OUTPUT ("Started" when unset).
#include <windows.h>

#include <cstdio>

int main() {
    char path[MAX_PATH] = {};
    if (GetEnvironmentVariableA("KVT_FAKE_APPCMD_LOG", path, MAX_PATH)) {
        if (FILE* log = std::fopen(path, "ab")) {
            std::fprintf(log, "%s\n", GetCommandLineA());
            std::fclose(log);
        }
    }
    char output[512] = {};
    if (!GetEnvironmentVariableA("KVT_FAKE_APPCMD_OUTPUT", output, sizeof(output))) lstrcpyA(output, "Started");
    std::printf("%s\n", output);
    return 0;
}
