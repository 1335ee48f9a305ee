// What the IIS 7 wrapper reads back from outside: the state text appcmd.exe prints, and the texts of the
// configuration (site ids, lists of documents and MIME types, folder paths) that it turns into values.
#include "config_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string printed(reinterpret_cast<const char*>(data), size);
    const int state = ahadmin::SiteStateOfText(printed);
    if (state < -1 || state > 1) std::abort();

    const std::wstring text(printed.begin(), printed.end());
    (void)ahadmin::ParseWholeNumber(text);
    for (const std::wstring& item : ahadmin::SplitList(text)) {
        if (item.empty() || item.find(L',') != std::wstring::npos) std::abort();
        (void)ahadmin::SplitMimeItem(item);
    }
    const std::wstring path = ahadmin::VirtualPath(text);
    if (path.empty() || path[0] != L'/' || path.find(L'\\') != std::wstring::npos) std::abort();
    return 0;
}
