// The installer's progress and action messages, as Windows Installer hands them to the external user
// interface: the first byte picks the message kind (action start, action data or progress record), the
// rest is the message; every input also goes through the record parser alone.
#include "services/msi_progress.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)ParseMsiProgress(input);
    MsiProgressState state;
    size_t start = 0;
    // Lines are messages of one run, so the state carries over from one to the next.
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        if (!line.empty()) {
            const std::string_view message = line.substr(1);
            switch (line[0] % 3) {
            case 0: ApplyMsiActionStart(state, message); break;
            case 1: ApplyMsiActionData(state, message); break;
            default: ApplyMsiProgressRecord(state, message); break;
            }
        }
        start = end + 1;
    }
    return 0;
}
