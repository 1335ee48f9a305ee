/*
 * Converts security identifiers and access lists between their binary and parsed forms, and works
 * out the list that results from granting accounts rights. An existing list goes through
 * ParseAccessList, then WithGrants, which applies WithGrant per request with the entries from
 * GrantEntries, and back out through AccessListBytes. Accounts are matched as binary identifiers,
 * so grants carry bytes such as SidBytes makes, not text. The name helpers at the end are
 * independent of the lists.
 */
#include "services/access_lists.h"

#include <algorithm>
#include <cctype>

namespace security {

namespace {

constexpr size_t kSidHeaderSize = 8;  // revision, count, six authority bytes
constexpr size_t kMaxSubAuthorities = 15;
// Limits the text form only: a binary identifier with nine sub-authorities is still printed by
// SidText, but ParseSidText does not take that text back.
constexpr size_t kMaxTextSubAuthorities = 8;
constexpr size_t kListHeaderSize = 8;
constexpr size_t kEntryHeaderSize = 8;  // type, flags, size, mask
constexpr uint8_t kLastPlainType = 3;   // allow, deny, audit, alarm

// Rights per kind of object.
constexpr uint32_t kFileRead = 0x001200A9;
constexpr uint32_t kFileFull = 0x001F01FF;
constexpr uint32_t kKeyRead = 0x00020019;   // query, enumerate, notify, read control
constexpr uint32_t kKeyFull = 0x000F003F;
constexpr uint32_t kServiceRead = 0x0002018D;  // query config and status, dependents, interrogate, user control
constexpr uint32_t kServiceFull = 0x000F01FF;
constexpr uint32_t kPrinterUse = 0x00020008;
constexpr uint32_t kPrinterFull = 0x000F000C;
constexpr uint32_t kDocumentFull = 0x000F0010;

// Builds the value from single bytes, low byte first, so the data needs no alignment: bytes 34 12
// give 0x1234.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Dword(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void PutWord(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutDword(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A decimal number of at most maxValue; advances pos past its digits.
std::optional<uint64_t> ReadNumber(const std::string& text, size_t& pos, uint64_t maxValue) {
    const size_t start = pos;
    uint64_t value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
        // Checked after every digit, so value cannot wrap: even at the largest limit used here, 48
        // bits, one more digit still fits in 64 bits.
        if (value > maxValue) return std::nullopt;
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsPlainType(uint8_t type) { return type <= kLastPlainType; }

AccessEntry Entry(uint32_t mask, uint8_t flags, const Bytes& account) {
    return AccessEntry{.type = kAllowEntry, .flags = flags, .mask = mask, .sid = account, .raw = {}};
}

} // namespace

// "S-1-5-32-544" gives authority 5 with sub-authorities 32 and 544. "S-1-5" is accepted with none,
// while "S-1-5-" fails because a number must follow each dash.
std::optional<Sid> ParseSidText(const std::string& text) {
    if (text.size() < 5 || (text[0] != 'S' && text[0] != 's') || text.compare(1, 3, "-1-") != 0 ||
        !std::isdigit(static_cast<unsigned char>(text[4])))
        return std::nullopt;
    size_t pos = 4;
    Sid sid;
    const std::optional<uint64_t> authority = ReadNumber(text, pos, 0xFFFFFFFFFFFFull);
    if (!authority) return std::nullopt;
    sid.authority = *authority;
    while (pos < text.size()) {
        if (text[pos] != '-') return std::nullopt;
        ++pos;
        const std::optional<uint64_t> sub = ReadNumber(text, pos, 0xFFFFFFFFull);
        if (!sub || sid.subAuthorities.size() == kMaxTextSubAuthorities) return std::nullopt;
        sid.subAuthorities.push_back(static_cast<uint32_t>(*sub));
    }
    return sid;
}

// The authority goes out high byte first but the sub-authorities low byte first: kEveryone becomes
// 01 01, 00 00 00 00 00 01, 00 00 00 00, which is 12 bytes.
Bytes SidBytes(const Sid& sid) {
    Bytes out = {1, static_cast<uint8_t>(sid.subAuthorities.size())};
    for (int shift = 40; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(sid.authority >> shift));
    for (uint32_t sub : sid.subAuthorities) PutDword(out, sub);
    return out;
}

// The size test comes first, so the revision and count bytes are read only when they exist. A
// count of 2 needs 8 + 4 * 2 = 16 bytes; data may be longer, and the result tells where the
// identifier ends.
size_t SidLength(const uint8_t* data, size_t size) {
    if (size < kSidHeaderSize || data[0] != 1 || data[1] > kMaxSubAuthorities) return 0;
    const size_t length = kSidHeaderSize + 4u * data[1];
    return length <= size ? length : 0;
}

std::string SidText(const Bytes& sid) {
    if (SidLength(sid.data(), sid.size()) != sid.size()) return {};
    uint64_t authority = 0;
    for (size_t i = 2; i < kSidHeaderSize; ++i) authority = (authority << 8) | sid[i];
    std::string text = "S-1-" + std::to_string(authority);
    for (size_t i = kSidHeaderSize; i < sid.size(); i += 4) text += "-" + std::to_string(Dword(&sid[i]));
    return text;
}

std::optional<AccessList> ParseAccessList(const uint8_t* data, size_t size) {
    if (size < kListHeaderSize) return std::nullopt;
    const size_t declared = Word(data + 2);
    const size_t count = Word(data + 4);
    // From here on the list's own size bounds the reading, and bytes of the buffer beyond it are
    // ignored.
    if (declared < kListHeaderSize || declared > size) return std::nullopt;
    AccessList list{.present = true, .revision = data[0], .entries = {}};
    size_t pos = kListHeaderSize;
    for (size_t i = 0; i < count; ++i) {
        // pos never exceeds declared, because each entry is checked to fit before pos moves past
        // it, so this unsigned subtraction cannot wrap.
        if (declared - pos < kEntryHeaderSize) return std::nullopt;
        const uint8_t* entry = data + pos;
        const size_t entrySize = Word(entry + 2);
        if (entrySize < kEntryHeaderSize || entrySize > declared - pos) return std::nullopt;
        AccessEntry parsed{.type = entry[0], .flags = entry[1], .mask = Dword(entry + 4), .sid = {}, .raw = {}};
        if (IsPlainType(parsed.type)) {
            const size_t sidLength = SidLength(entry + kEntryHeaderSize, entrySize - kEntryHeaderSize);
            if (sidLength == 0) return std::nullopt;
            parsed.sid.assign(entry + kEntryHeaderSize, entry + kEntryHeaderSize + sidLength);
        } else {
            parsed.raw.assign(entry, entry + entrySize);
        }
        list.entries.push_back(std::move(parsed));
        pos += entrySize;
    }
    return list;
}

Bytes AccessListBytes(const AccessList& list) {
    Bytes body;
    for (const AccessEntry& entry : list.entries) {
        // Raw bytes already contain the entry's own header, so nothing is written before them.
        // Non-empty raw is what marks such an entry, here and in WithGrant.
        if (!entry.raw.empty()) {
            body.insert(body.end(), entry.raw.begin(), entry.raw.end());
            continue;
        }
        body.push_back(entry.type);
        body.push_back(entry.flags);
        PutWord(body, static_cast<uint16_t>(kEntryHeaderSize + entry.sid.size()));
        PutDword(body, entry.mask);
        body.insert(body.end(), entry.sid.begin(), entry.sid.end());
    }
    // A higher revision read from the old list is kept; a lower one is raised to 2.
    Bytes out = {std::max<uint8_t>(list.revision, 2), 0};
    PutWord(out, static_cast<uint16_t>(kListHeaderSize + body.size()));
    PutWord(out, static_cast<uint16_t>(list.entries.size()));
    PutWord(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<AccessEntry> GrantEntries(ObjectKind kind, AccessLevel level, const Bytes& account) {
    const bool full = level == AccessLevel::Full;
    const uint8_t inherit = kObjectInherit | kContainerInherit;
    switch (kind) {
    case ObjectKind::Printer:
        if (!full) return {Entry(kPrinterUse, 0, account)};
        // Full access to a printer takes two entries: one for the printer itself, and an
        // inherit-only one that has no effect on the printer but passes the document rights to the
        // objects below it.
        return {Entry(kPrinterFull, 0, account), Entry(kDocumentFull, kObjectInherit | kInheritOnly, account)};
    case ObjectKind::RegistryKey:
        return {Entry(full ? kKeyFull : kKeyRead, inherit, account)};
    case ObjectKind::Service:
        return {Entry(full ? kServiceFull : kServiceRead, inherit, account)};
    case ObjectKind::FileOrFolder:
    case ObjectKind::Share:
        break;
    }
    return {Entry(full ? kFileFull : kFileRead, inherit, account)};
}

AccessList WithGrant(const AccessList& list, ObjectKind kind, AccessLevel level, const Bytes& account) {
    AccessList result = list;
    result.present = true;
    // Type and flags are not looked at, so the account's deny and inherited entries go as well.
    // Entries kept raw stay, since their identifier was never read.
    std::erase_if(result.entries, [&](const AccessEntry& e) { return e.raw.empty() && e.sid == account; });
    // Searched after the removal, which invalidates iterators. Explicit A and inherited B with a
    // grant for C become A, C, B; without inherited entries the grant goes to the end.
    const auto firstInherited = std::find_if(result.entries.begin(), result.entries.end(),
                                             [](const AccessEntry& e) { return (e.flags & kInheritedEntry) != 0; });
    const std::vector<AccessEntry> added = GrantEntries(kind, level, account);
    result.entries.insert(firstInherited, added.begin(), added.end());
    return result;
}

// Each step starts from the previous result, so a later grant for the same account replaces an
// earlier one. With read and full both set, the full step removes the read entry just added.
AccessList WithGrants(const AccessList& list, ObjectKind kind, const std::vector<AccountGrant>& grants) {
    AccessList result = list;
    for (const AccountGrant& grant : grants) {
        if (grant.read) result = WithGrant(result, kind, AccessLevel::Read, grant.account);
        if (grant.full) result = WithGrant(result, kind, AccessLevel::Full, grant.account);
    }
    return result;
}

// "hklm\Software" and "HKEY_LOCAL_MACHINE\Software" both become "MACHINE\Software": only the root
// is upper-cased and translated, the rest keeps its case. An unknown root keeps its "HKEY_"
// prefix, because the prefix is stripped only for the comparison.
std::string RegistrySecurityName(const std::string& key) {
    struct RootSpelling {
        const char* spelling;
        const char* root;
    };
    static const RootSpelling kRoots[] = {
        {"LOCAL_MACHINE", "MACHINE"}, {"HKLM", "MACHINE"},          {"MACHINE", "MACHINE"},
        {"USERS", "USERS"},           {"HKU", "USERS"},              {"CURRENT_USER", "CURRENT_USER"},
        {"HKCU", "CURRENT_USER"},     {"USER", "CURRENT_USER"},      {"CURRENT_CONFIG", "CONFIG"},
        {"HKCC", "CONFIG"},           {"CONFIG", "CONFIG"},          {"CLASSES_ROOT", "CLASSES_ROOT"},
        {"HKCR", "CLASSES_ROOT"},     {"CLASSES", "CLASSES_ROOT"},
    };
    const size_t slash = key.find('\\');
    std::string first = Upper(key.substr(0, slash));
    const std::string rest = slash == std::string::npos ? std::string() : key.substr(slash);
    const std::string bare = first.rfind("HKEY_", 0) == 0 ? first.substr(5) : first;
    for (const RootSpelling& root : kRoots)
        if (bare == root.spelling) return root.root + rest;
    return first + rest;
}

std::string SharePath(const std::string& path) {
    std::string result = Upper(path);
    if (result.size() == 2 && result[1] == ':') return result + "\\";
    // The length test spares a drive root: "D:\" has three characters and keeps its backslash,
    // while "D:\DATA\" becomes "D:\DATA".
    if (result.size() > 3 && result.back() == '\\') result.pop_back();
    return result;
}

bool IsPrinterSharePath(const std::string& path) {
    return path.find('\\') == std::string::npos && path.find(':') == std::string::npos;
}

} // namespace security
