// Stands in for the report writer's help library: it names a help folder and leaves a mark that it
// was asked, so a test can tell from where the plug-in loaded it.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI FolvoGetHelpDirectory(char* buffer, int size) {
    SetEnvironmentVariableA("QVX_HELP_LIBRARY_ASKED", "1");
    lstrcpynA(buffer, "C:\\ReportHelp\\", size);
    return 1;
}
