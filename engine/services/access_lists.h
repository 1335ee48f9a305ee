// The access-control rules of shares, files, folders, registry keys, services and printers, kept apart
// from the system calls: security identifiers and access lists in their binary form, the entries a grant
// writes for each kind of object, the new list made from the old one, and the names the security calls
// and the share calls expect. Everything here is a pure function, so it builds natively and is fuzzed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace security {

using Bytes = std::vector<uint8_t>;

enum class ObjectKind { FileOrFolder, Share, RegistryKey, Service, Printer };
enum class AccessLevel { Read, Full };

// Entry types and flags of the system's access lists.
inline constexpr uint8_t kAllowEntry = 0;
inline constexpr uint8_t kObjectInherit = 0x01;
inline constexpr uint8_t kContainerInherit = 0x02;
inline constexpr uint8_t kInheritOnly = 0x08;
inline constexpr uint8_t kInheritedEntry = 0x10;

// A security identifier "S-1-<authority>-<sub>...": the text form is taken as one when it starts with
// "S-1-" and a digit and carries at most eight sub-authorities; anything else is an account name.
struct Sid {
    uint64_t authority = 0;  // 48 bits
    std::vector<uint32_t> subAuthorities;
};
std::optional<Sid> ParseSidText(const std::string& text);
Bytes SidBytes(const Sid& sid);
// The text form of a binary identifier; empty when the bytes are no identifier.
std::string SidText(const Bytes& sid);
// The length of the identifier at the start of data, or 0 when it is not one that fits.
size_t SidLength(const uint8_t* data, size_t size);

inline const Sid kEveryone{1, {0}};
inline const Sid kAuthenticatedUsers{5, {11}};

// One entry of an access list. Entries of the four plain types (allow, deny, audit, alarm) are read into
// their parts; any other type is kept as its raw bytes and written back unchanged.
struct AccessEntry {
    uint8_t type = kAllowEntry;
    uint8_t flags = 0;
    uint32_t mask = 0;
    Bytes sid;
    Bytes raw;  // the whole entry, for types that are not read into parts
};

// An object's discretionary access list: absent (a null list, which lets everyone in), or a list of
// entries, possibly empty (which lets nobody in but the owner's implicit rights).
struct AccessList {
    bool present = false;
    uint8_t revision = 2;
    std::vector<AccessEntry> entries;
};

// Reads a binary access list; nothing for bytes that are not one (a size or count that runs past the
// end, an entry too short for its type).
std::optional<AccessList> ParseAccessList(const uint8_t* data, size_t size);
// The binary form of a present list (header and entries, sizes counted again).
Bytes AccessListBytes(const AccessList& list);

// The entries a grant of level to the account writes on an object of this kind. Each kind gets its own
// rights: a registry key or a service is never given a file's mask.
std::vector<AccessEntry> GrantEntries(ObjectKind kind, AccessLevel level, const Bytes& account);

// The list with every entry of the account removed and the grant's entries added before the first
// inherited entry, so the explicit entries keep coming first. A null list becomes a present one.
AccessList WithGrant(const AccessList& list, ObjectKind kind, AccessLevel level, const Bytes& account);

// One account's grant request: read, full or both (both ends with the full entry only).
struct AccountGrant {
    Bytes account;
    bool read = false;
    bool full = false;
};
// The final list after every grant in order, built in one go so it can be written once.
AccessList WithGrants(const AccessList& list, ObjectKind kind, const std::vector<AccountGrant>& grants);

// The object name the security calls take for a registry key: the root spelled as they want it
// ("MACHINE", "USERS", "CURRENT_USER", "CONFIG", "CLASSES_ROOT"), then the rest of the path; any other
// first component is passed upper-cased.
std::string RegistrySecurityName(const std::string& key);

// The folder path a new share gets: upper-cased, a bare drive "d:" as "D:\", a trailing backslash
// dropped from anything longer than a drive root.
std::string SharePath(const std::string& path);
// A share path without "\" and ":" names a printer.
bool IsPrinterSharePath(const std::string& path);

} // namespace security
