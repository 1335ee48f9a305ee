// Started by the path tests from folders with unusual names: writes what the engine learns of its own
// path and arguments into the file named by its first argument, one per line.
#include "base/path_utils.h"

#include <cstdio>

int main() {
    std::string report = SafeParamStr(1);
    std::FILE* out = std::fopen(report.c_str(), "wb");
    if (!out) return 2;
    for (int i = 0; i <= SafeParamCount(); ++i) std::fprintf(out, "%s\n", SafeParamStr(i).c_str());
    std::fclose(out);
    return 0;
}
