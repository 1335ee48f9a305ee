// A language file: its blocks read for a language named in the first line of the input (or none), after
// which every text must still be there to show.
#include "base/message_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\n');
    const std::string language = end == std::string::npos ? std::string() : input.substr(0, end);
    const std::string content = end == std::string::npos ? input : input.substr(end + 1);
    ResetSetupMessages();
    LoadLanguageText(content, language);
    for (int entry = 1; entry < kMessageCount; ++entry) (void)SetupMessages[static_cast<size_t>(entry)].size();
    (void)LanguageNameToId(language);
    return 0;
}
