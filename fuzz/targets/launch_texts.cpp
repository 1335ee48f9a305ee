// The texts of program launches built from script fields: the environment block, the parameters after the
// path expansion, the bar-separated .NET fields and the assembly display names with their cache paths.
// The block must stay a well-formed double-zero-terminated list, and the parameters never grow.
#include "services/dotnet_text.h"
#include "services/launch_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string block = BuildEnvironmentBlock(input);
    if (!block.empty()) {
        if (block.size() < 2 || block[block.size() - 1] != '\0' || block[block.size() - 2] != '\0') std::abort();
        // No empty entry before the end: it would cut the block short.
        if (block.find(std::string(2, '\0')) != block.size() - 2) std::abort();
    }
    if (CollapseParameterBackslashes(input).size() > input.size()) std::abort();

    if (SplitBarFields(input, 3).size() != 3) std::abort();
    const AssemblyDisplayName name = ParseAssemblyDisplayName(input);
    (void)name;
    if (AssemblyCacheCandidates("C:\\windows\\", input).size() != 4) std::abort();
    return 0;
}
