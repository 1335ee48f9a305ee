// The access-list rules without the system: identifiers, the binary list, the entries of a grant per kind
// of object, the list after a series of grants, and the object names of registry keys and shares.
#include "services/access_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace security;

// Checks the access-list code on values in memory. Identifiers go from text to Sid to bytes and
// back, and whole lists from AccessList to bytes and back. GrantEntries gives the entries for one
// account and kind of object, while WithGrants puts such entries into an existing list. The last
// tests cover the text rules for registry and share names. Account is the shortcut from text to
// bytes for building entries; it dereferences the parse result unchecked, so it must be given only
// text that ParseSidText accepts.
Bytes Account(const std::string& text) { return SidBytes(*ParseSidText(text)); }

TEST(SidText, ParsesIdentifiersAndLeavesNamesAlone) {
    struct Case {
        const char* text;
        bool isSid;
        const char* canonical;
    };
    // The canonical text is compared only for rows that parse, so refused rows leave it empty. A
    // lower-case s is accepted and comes back as a capital S. The refused rows include a ninth
    // sub-authority, the value 2^32, missing numbers and a first number other than 1.
    const Case cases[] = {
        {"S-1-1-0", true, "S-1-1-0"},
        {"s-1-5-11", true, "S-1-5-11"},
        {"S-1-5-21-1004336348-1177238915-682003330-512", true, "S-1-5-21-1004336348-1177238915-682003330-512"},
        {"S-1-5-1-2-3-4-5-6-7-8", true, "S-1-5-1-2-3-4-5-6-7-8"},  // eight sub-authorities: the most
        {"S-1-5-1-2-3-4-5-6-7-8-9", false, ""},
        {"S-1-5-4294967296", false, ""},  // a sub-authority past 32 bits
        {"S-1-", false, ""},
        {"S-1-x", false, ""},
        {"S-2-5-11", false, ""},
        {"S-1-5-", false, ""},
        {"Administrators", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        const std::optional<Sid> sid = ParseSidText(c.text);
        EXPECT_EQ(sid.has_value(), c.isSid) << c.text;
        if (sid) {
            // The text is made from the binary form, so one comparison covers both conversions.
            EXPECT_EQ(SidText(SidBytes(*sid)), c.canonical);
        }
    }
}

TEST(SidText, WellKnownAccountsHaveTheirBinaryForm) {
    // Twelve bytes: revision 1, a count of one sub-authority, the authority 1 in six bytes with
    // the highest first, then the sub-authority 0 in four bytes.
    EXPECT_EQ(SidBytes(kEveryone), (Bytes{1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(SidText(SidBytes(kAuthenticatedUsers)), "S-1-5-11");
}

TEST(AccessListBytes, RoundTripKeepsEntriesOfEveryType) {
    AccessList list{.present = true, .revision = 2, .entries = {}};
    list.entries.push_back({.type = 0, .flags = 3, .mask = 0x1200A9, .sid = Account("S-1-1-0"), .raw = {}});
    list.entries.push_back({.type = 1, .flags = 0x10, .mask = 0x10000, .sid = Account("S-1-5-32-544"), .raw = {}});
    // An object entry (type 5) is kept as raw bytes.
    Bytes object = {5, 0, 0x18, 0, 0xFF, 0x01, 0x0F, 0x00, 0, 0, 0, 0};
    const Bytes everyone = SidBytes(kEveryone);
    // The 12 bytes above and the 12 of this identifier make 24, the 0x18 that the entry declares
    // as its size. With another identifier length the size byte would have to change too.
    object.insert(object.end(), everyone.begin(), everyone.end());
    // The mask and sid fields stay empty because an entry of this type is written from its raw
    // bytes alone.
    list.entries.push_back({.type = 5, .flags = 0, .mask = 0, .sid = {}, .raw = object});

    const Bytes bytes = AccessListBytes(list);
    const std::optional<AccessList> read = ParseAccessList(bytes.data(), bytes.size());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries.size(), 3u);
    EXPECT_EQ(read->entries[0].mask, 0x1200A9u);
    EXPECT_EQ(read->entries[1].type, 1);
    EXPECT_EQ(read->entries[1].flags, 0x10);
    EXPECT_EQ(SidText(read->entries[1].sid), "S-1-5-32-544");
    EXPECT_EQ(read->entries[2].raw, object);
    // Writing the parsed list again must give the same bytes, which shows that no entry was lost,
    // changed or moved.
    EXPECT_EQ(AccessListBytes(*read), bytes);
}

TEST(AccessListBytes, MalformedListsAreRefused) {
    // The list takes 28 bytes: 8 for its header, 8 for the entry's header and mask, and 12 for the
    // identifier. The offsets changed below follow from this layout.
    const Bytes good = AccessListBytes({.present = true, .revision = 2,
                                        .entries = {{.type = 0, .flags = 0, .mask = 1, .sid = SidBytes(kEveryone), .raw = {}}}});
    const auto refused = [](Bytes bytes) { return !ParseAccessList(bytes.data(), bytes.size()); };
    // The untouched list has to pass, or the refusals below would prove nothing about the changed
    // bytes.
    EXPECT_FALSE(refused(good));
    EXPECT_TRUE(refused(Bytes(good.begin(), good.begin() + 6)));       // header cut
    EXPECT_TRUE(refused(Bytes(good.begin(), good.end() - 1)));         // declared size past the end
    Bytes moreEntries = good;
    // Offset 4 holds the entry count. It goes from 1 to 2 while the bytes still end after the
    // first entry.
    moreEntries[4] = 2;                                                // a second entry that is not there
    EXPECT_TRUE(refused(moreEntries));
    Bytes shortEntry = good;
    // The entry starts at offset 8 and its size is two bytes further on; it was 20 before this
    // change.
    shortEntry[8 + 2] = 4;                                             // entry shorter than its header
    EXPECT_TRUE(refused(shortEntry));
    Bytes badSid = good;
    // Offset 17 holds the identifier's count of sub-authorities. With 15 of them it would need 8 +
    // 15 * 4 = 68 bytes, but the entry has room for 12.
    badSid[8 + 8 + 1] = 15;                                            // identifier longer than its entry
    EXPECT_TRUE(refused(badSid));
}

TEST(GrantEntries, EachKindGetsItsOwnRights) {
    struct Case {
        ObjectKind kind;
        AccessLevel level;
        std::vector<std::pair<uint32_t, uint8_t>> entries;  // mask, flags
    };
    // Full access to a printer is the one row with two entries, which differ in both mask and
    // flags. Entries are compared by position, so their order in a row matters.
    const Case cases[] = {
        {ObjectKind::FileOrFolder, AccessLevel::Read, {{0x001200A9, 3}}},
        {ObjectKind::FileOrFolder, AccessLevel::Full, {{0x001F01FF, 3}}},
        {ObjectKind::Share, AccessLevel::Read, {{0x001200A9, 3}}},
        {ObjectKind::Share, AccessLevel::Full, {{0x001F01FF, 3}}},
        {ObjectKind::RegistryKey, AccessLevel::Read, {{0x00020019, 3}}},
        {ObjectKind::RegistryKey, AccessLevel::Full, {{0x000F003F, 3}}},
        {ObjectKind::Service, AccessLevel::Read, {{0x0002018D, 3}}},
        {ObjectKind::Service, AccessLevel::Full, {{0x000F01FF, 3}}},
        {ObjectKind::Printer, AccessLevel::Read, {{0x00020008, 0}}},
        {ObjectKind::Printer, AccessLevel::Full, {{0x000F000C, 0}, {0x000F0010, 9}}},
    };
    const Bytes everyone = SidBytes(kEveryone);
    for (const Case& c : cases) {
        const std::vector<AccessEntry> entries = GrantEntries(c.kind, c.level, everyone);
        // A differing count ends the test here, because the loop below uses one index for both
        // vectors.
        ASSERT_EQ(entries.size(), c.entries.size()) << static_cast<int>(c.kind);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].type, kAllowEntry);
            EXPECT_EQ(entries[i].mask, c.entries[i].first) << static_cast<int>(c.kind) << " entry " << i;
            EXPECT_EQ(entries[i].flags, c.entries[i].second) << static_cast<int>(c.kind) << " entry " << i;
            EXPECT_EQ(entries[i].sid, everyone);
        }
    }
}

TEST(WithGrants, ReplacesTheAccountsEntriesAndKeepsTheRest) {
    const Bytes admins = Account("S-1-5-32-544"), users = Account("S-1-5-32-545"), everyone = SidBytes(kEveryone);
    AccessList list{.present = true, .revision = 2, .entries = {}};
    list.entries.push_back({.type = 0, .flags = 0, .mask = 0x1F01FF, .sid = admins, .raw = {}});
    list.entries.push_back({.type = 1, .flags = 0, .mask = 0x10000, .sid = everyone, .raw = {}});          // explicit deny
    list.entries.push_back({.type = 0, .flags = 0x13, .mask = 0x1200A9, .sid = users, .raw = {}});         // inherited

    // Read and full for the same account leave only the full entry, before the inherited one.
    const AccessList result = WithGrants(list, ObjectKind::FileOrFolder, {{.account = everyone, .read = true, .full = true}});
    ASSERT_TRUE(result.present);
    // Three old entries, less the deny for Everyone, plus the new allow entry. Had the deny
    // stayed, it would still take rights from the account that was just granted full access.
    ASSERT_EQ(result.entries.size(), 3u);
    EXPECT_EQ(result.entries[0].sid, admins);
    EXPECT_EQ(result.entries[1].sid, everyone);
    EXPECT_EQ(result.entries[1].type, kAllowEntry);
    EXPECT_EQ(result.entries[1].mask, 0x1F01FFu);
    EXPECT_EQ(result.entries[2].sid, users);

    // Several accounts in one go, each with its own entry.
    const AccessList two = WithGrants(list, ObjectKind::RegistryKey,
                                      {{.account = users, .read = true, .full = false},
                                       {.account = admins, .read = false, .full = true}});
    ASSERT_EQ(two.entries.size(), 3u);  // the deny stays; both accounts' old entries replaced
    // This call starts from the original list again, so the deny for Everyone is still there and
    // stays first. The old entry of users is replaced although it was inherited, and the new
    // entries follow in the order of the grants.
    EXPECT_EQ(two.entries[0].type, 1);
    EXPECT_EQ(two.entries[1].sid, users);
    EXPECT_EQ(two.entries[1].mask, 0x20019u);
    EXPECT_EQ(two.entries[2].sid, admins);
    EXPECT_EQ(two.entries[2].mask, 0xF003Fu);
}

TEST(WithGrants, ANullListBecomesAListWithOnlyTheGrant) {
    // A default AccessList is not present, which Windows treats as open to everybody. The grant
    // therefore narrows access to the single entry it adds.
    const AccessList result =
        WithGrants(AccessList{}, ObjectKind::Service, {{.account = SidBytes(kEveryone), .read = true, .full = false}});
    ASSERT_TRUE(result.present);
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].mask, 0x2018Du);
}

TEST(RegistrySecurityName, RootSpellingsBecomeTheSecurityCallsRoots) {
    // Roots match in any letter case, and HKEY_ may stand before a short name, as in hkey_hklm.
    // USER means the current user, but USERS is a root of its own. An unknown root is only put in
    // capitals, and the path after the root keeps its case.
    const std::pair<const char*, const char*> cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Kvt", "MACHINE\\Software\\Kvt"},
        {"HKLM\\Software", "MACHINE\\Software"},
        {"hkey_hklm\\A", "MACHINE\\A"},
        {"machine\\A", "MACHINE\\A"},
        {"HKEY_USERS\\.DEFAULT", "USERS\\.DEFAULT"},
        {"HKU\\S-1-5-18", "USERS\\S-1-5-18"},
        {"HKEY_CURRENT_USER\\Software", "CURRENT_USER\\Software"},
        {"HKCU\\Software", "CURRENT_USER\\Software"},
        {"USER\\x", "CURRENT_USER\\x"},
        {"HKEY_CURRENT_CONFIG\\System", "CONFIG\\System"},
        {"HKCC", "CONFIG"},
        {"CONFIG\\x", "CONFIG\\x"},
        {"HKEY_CLASSES_ROOT\\.txt", "CLASSES_ROOT\\.txt"},
        {"HKCR\\CLSID", "CLASSES_ROOT\\CLSID"},
        {"Classes\\x", "CLASSES_ROOT\\x"},
        {"other\\Path\\Keeps", "OTHER\\Path\\Keeps"},
        {"HKEY_SOMETHING\\x", "HKEY_SOMETHING\\x"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(RegistrySecurityName(key), name) << key;
}

TEST(SharePath, DrivesFoldersAndPrinters) {
    // Paths come out in capitals. A bare drive gains its backslash and a drive root keeps it,
    // while a folder or server path loses a trailing one.
    const std::pair<const char*, const char*> paths[] = {
        {"d:", "D:\\"},          {"c:\\", "C:\\"},   {"c:\\data\\", "C:\\DATA"},
        {"c:\\Data\\Sub", "C:\\DATA\\SUB"}, {"\\\\server\\x\\", "\\\\SERVER\\X"},
    };
    for (const auto& [path, shared] : paths) EXPECT_EQ(SharePath(path), shared) << path;
    // The printer name has neither a colon nor a backslash; each of the two refused paths has one
    // of them.
    EXPECT_TRUE(IsPrinterSharePath("LaserJet 5"));
    EXPECT_FALSE(IsPrinterSharePath("d:"));
    EXPECT_FALSE(IsPrinterSharePath("folder\\sub"));
}

} // namespace
