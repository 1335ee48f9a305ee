// Access lists and identifiers read from outside: the first byte picks the reader, the rest is the input.
// A list that reads must write back to bytes that read to the same list; the grant of any account to it
// must give a list that reads again; identifier texts must print back to a text that parses the same.
#include "services/access_lists.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckList(const uint8_t* data, size_t size) {
    const std::optional<security::AccessList> list = security::ParseAccessList(data, size);
    if (!list) return;
    const security::Bytes bytes = security::AccessListBytes(*list);
    const std::optional<security::AccessList> again = security::ParseAccessList(bytes.data(), bytes.size());
    if (!again || again->entries.size() != list->entries.size()) std::abort();
    if (security::AccessListBytes(*again) != bytes) std::abort();
    for (const security::AccessEntry& entry : list->entries) {
        if (entry.sid.empty()) continue;
        const security::AccessList granted = security::WithGrants(
            *list, security::ObjectKind::Printer, {{.account = entry.sid, .read = true, .full = true}});
        const security::Bytes grantedBytes = security::AccessListBytes(granted);
        if (!security::ParseAccessList(grantedBytes.data(), grantedBytes.size())) std::abort();
        break;
    }
}

void CheckText(const std::string& text) {
    if (const std::optional<security::Sid> sid = security::ParseSidText(text)) {
        const std::string printed = security::SidText(security::SidBytes(*sid));
        const std::optional<security::Sid> again = security::ParseSidText(printed);
        if (!again || again->subAuthorities != sid->subAuthorities || again->authority != sid->authority) std::abort();
    }
    (void)security::RegistrySecurityName(text);
    if (security::SharePath(text).size() > text.size() + 1) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        CheckList(data + 1, size - 1);
    else
        CheckText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
