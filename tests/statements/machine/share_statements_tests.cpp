// The share and access-control statements run by the executor in this process, with a recording security
// system in place of the platform's: the platform here only pretends to create shares and to store the
// lists of shares, services and printers, so what the statements ask of it is checked at that seam.
#include "executor_fixture.h"

#include "services/security_system.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;
using namespace security;

// The statements run in this process and every request they make of the security system ends in
// RecordingSecurity, which notes it and answers with values the test has set. A test fills in the
// current list, the known accounts or an error code, runs a script, and compares the recorded
// reads, writes and share calls with what the fields should mean. A recorded write holds its own
// copy of the list. The fixture installs the recorder after the base set-up and removes it before
// the base tear-down.
struct Write {
    std::wstring object;
    ObjectKind kind;
    AccessList list;
};

// Answers from its public fields and stores each share, list and delete request in call order.
// Nothing written flows back into what is read.
class RecordingSecurity : public SecuritySystem {
public:
    uint32_t ReadAccessList(const std::wstring& object, ObjectKind kind, AccessList& list) override {
        reads.push_back(object);
        (void)kind;
        // The list is filled in even when an error is returned, so a caller has to go by the
        // result.
        list = current;
        return readError;
    }
    uint32_t WriteAccessList(const std::wstring& object, ObjectKind kind, const AccessList& list) override {
        writes.push_back({object, kind, list});
        return writeError;
    }
    uint32_t LookupAccount(const std::string& name, Bytes& sid) override {
        const auto found = accounts.find(name);
        // The Win32 code for a name without an account; the caller's SID stays untouched.
        if (found == accounts.end()) return ERROR_NONE_MAPPED;
        sid = found->second;
        return 0;
    }
    uint32_t CurrentUser(Bytes& sid) override {
        sid = currentUser;
        return 0;
    }
    uint32_t AddShare(const ShareRequest& share) override {
        shares.push_back(share);
        return shareError;
    }
    uint32_t DeleteShare(const std::string& name, const std::string& computer) override {
        // Joined with a bar, so an entry shows both arguments: "Data|\\server" with a computer,
        // "Other|" without one.
        deleted.push_back(name + "|" + computer);
        return shareError;
    }

    // Not changed by WriteAccessList: every run in a test starts from the list the test put here.
    AccessList current;
    // Zero means success. Creating and deleting a share use the same code.
    uint32_t readError = 0, writeError = 0, shareError = 0;
    std::map<std::string, Bytes> accounts;
    // A fixed SID, so that the expected entries do not depend on who runs the tests.
    Bytes currentUser = SidBytes(*ParseSidText("S-1-5-21-1-2-3-1000"));
    std::vector<std::wstring> reads;
    std::vector<Write> writes;
    std::vector<ShareRequest> shares;
    std::vector<std::string> deleted;
};

class ShareStatements : public ExecutorFixture {
protected:
    void SetUp() override {
        ExecutorFixture::SetUp();
        InstallSecuritySystem(&fake);
    }
    void TearDown() override {
        // The recorder is a member of the fixture, so its pointer must be withdrawn before the
        // fixture is destroyed.
        InstallSecuritySystem(nullptr);
        ExecutorFixture::TearDown();
    }

    // "Set Access Control" with the fields by number (unlisted ones empty).
    static Stmt AccessControl(const std::map<int, std::string>& fields) {
        // Field n goes to list[n - 1], so numbers must stay within 1 to 16.
        std::vector<std::string> list(16);
        for (const auto& [n, text] : fields) list[static_cast<size_t>(n - 1)] = text;
        return {"Set Access Control", list};
    }

    RecordingSecurity fake;
};

TEST_F(ShareStatements, CreateShareTakesPathComputerNameAndRemark) {
    // The first member is what the script gives; the others are what must reach AddShare.
    struct Case {
        std::string field1;
        std::string path;
        bool printer;
        std::string computer;
    };
    // A drive path is upper-cased and loses a trailing backslash, but a bare drive gains one: "d:"
    // becomes "D:\". Text that is no drive path is taken as a printer and keeps its case.
    // Variables are replaced before the bar and the path are looked at.
    const Case cases[] = {
        {"c:\\Data\\Docs", "C:\\DATA\\DOCS", false, ""},
        {"c:\\Data\\Docs|", "C:\\DATA\\DOCS", false, ""},  // a bar with nothing behind it: this computer
        {"d:", "D:\\", false, ""},
        {"c:\\data\\|FILESERVER", "C:\\DATA", false, "FILESERVER"},
        {"LaserJet 5", "LaserJet 5", true, ""},
        {"$ROOT$\\Docs|$HOST$", "C:\\KVT\\DOCS", false, "HOST7"},
    };
    for (const Case& c : cases) {
        // The recorder lives through the whole loop, so the previous case's request has to go.
        fake.shares.clear();
        Run({{"Set Variable", {"ROOT", "c:\\kvt"}},
             {"Set Variable", {"HOST", "HOST7"}},
             {"Create Share", {c.field1, "Docs$ROOT$", "Remark of $HOST$"}}});
        ASSERT_EQ(fake.shares.size(), 1u) << c.field1;
        EXPECT_EQ(fake.shares[0].path, c.path) << c.field1;
        EXPECT_EQ(fake.shares[0].printer, c.printer) << c.field1;
        EXPECT_EQ(fake.shares[0].computer, c.computer) << c.field1;
        // Only the path is upper-cased; the share name keeps the variable's text as it is.
        EXPECT_EQ(fake.shares[0].name, "Docsc:\\kvt");
        EXPECT_EQ(fake.shares[0].remark, "Remark of HOST7");
    }
}

TEST_F(ShareStatements, FailedShareCallsAreReportedInLastErrorAndTheRunGoesOn) {
    fake.shareError = 50;
    Run({{"Create Share", {"c:\\data", "Data", ""}}, {"Set Variable", {"AFTER", "yes"}}});
    EXPECT_NE(GetVariable("LASTERROR").find("Cannot share \"C:\\DATA\" as \"Data\""), std::string::npos)
        << GetVariable("LASTERROR");
    EXPECT_EQ(GetVariable("AFTER"), "yes");
    EXPECT_TRUE(boxes.empty());

    fake.shareError = 2310;
    Run({{"Delete Share", {"Data|\\\\server"}}});
    // The computer is passed on with its leading backslashes, while the message below names the
    // share alone.
    EXPECT_EQ(fake.deleted, std::vector<std::string>{"Data|\\\\server"});
    EXPECT_NE(GetVariable("LASTERROR").find("Cannot delete the share \"Data\""), std::string::npos);

    fake.shareError = 0;
    Run({{"Delete Share", {"Other"}}});
    EXPECT_EQ(fake.deleted.back(), "Other|");
    // A delete that succeeds leaves no message behind.
    EXPECT_EQ(GetVariable("LASTERROR"), "");
}

TEST_F(ShareStatements, LastTrueObjectKindWinsAndNoKindChangesNothing) {
    const Bytes everyone = SidBytes(kEveryone);
    // Fields 12 and 16 both choose a kind, file and printer, and the later one wins. It also shows
    // that "-1" counts as true.
    Run({AccessControl({{1, "LaserJet"}, {2, "TRUE"}, {7, "TRUE"}, {9, "TRUE"}, {12, "TRUE"}, {16, "-1"}})});
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0].kind, ObjectKind::Printer);
    ASSERT_EQ(fake.writes[0].list.entries.size(), 1u);
    // Read access on a printer: the standard right to read the descriptor, 0x20000, plus the right
    // to use the printer, 0x8.
    EXPECT_EQ(fake.writes[0].list.entries[0].mask, 0x20008u);

    fake.writes.clear();
    // None of the fields 12 to 16 is set, so the object has no kind and its list is neither read
    // nor written.
    Run({AccessControl({{1, "c:\\x"}, {2, "TRUE"}, {7, "TRUE"}, {9, "TRUE"}})});
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_TRUE(fake.reads.size() == 1u);  // only the first run read a list
}

TEST_F(ShareStatements, GrantsOfAllAccountsAreWrittenOnceAsOneList) {
    fake.accounts["Operators"] = SidBytes(*ParseSidText("S-1-5-32-549"));
    fake.current.present = true;
    // The current user starts with a read entry, which the full grant below has to replace and not
    // merely join.
    fake.current.entries = {{.type = 0, .flags = 0, .mask = 0x1200A9, .sid = fake.currentUser, .raw = {}}};
    // Fields 2 to 5 choose four accounts, the last named by field 6. Lower-case "true" is
    // accepted, and with both read and full set, full wins.
    Run({AccessControl({{1, "Spooler"}, {2, "TRUE"}, {3, "true"}, {4, "TRUE"}, {5, "TRUE"}, {6, "Operators"},
                        {7, "TRUE"}, {8, "TRUE"}, {9, "TRUE"}, {15, "TRUE"}})});
    ASSERT_EQ(fake.writes.size(), 1u);
    const AccessList& list = fake.writes[0].list;
    // One old entry and four grants leave four, because the user's two become one.
    ASSERT_EQ(list.entries.size(), 4u);  // the user's old read entry replaced
    // The entries follow the order of the fields that asked for them.
    const char* order[] = {"S-1-1-0", "S-1-5-21-1-2-3-1000", "S-1-5-11", "S-1-5-32-549"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(SidText(list.entries[i].sid), order[i]);
        EXPECT_EQ(list.entries[i].mask, 0xF01FFu);  // a service's full rights, not a file's
    }
    EXPECT_EQ(fake.writes[0].object, L"Spooler");
}

TEST_F(ShareStatements, AccountsByIdentifierAndUnknownNames) {
    // No account is registered in the recorder, so the SID text must be understood without a
    // successful lookup.
    Run({AccessControl({{1, "HKLM\\Software\\Kvt"}, {5, "TRUE"}, {6, "S-1-5-32-545"}, {7, "TRUE"}, {9, "TRUE"},
                        {14, "TRUE"}})});
    ASSERT_EQ(fake.writes.size(), 1u);
    // The script's HKLM becomes MACHINE, the root name the Windows security calls use.
    EXPECT_EQ(fake.writes[0].object, L"MACHINE\\Software\\Kvt");
    EXPECT_EQ(SidText(fake.writes[0].list.entries.at(0).sid), "S-1-5-32-545");
    EXPECT_EQ(fake.writes[0].list.entries.at(0).mask, 0x20019u);

    fake.writes.clear();
    Run({AccessControl({{1, "c:\\x"}, {5, "TRUE"}, {6, "NoSuchAccount"}, {8, "TRUE"}, {9, "TRUE"}, {12, "TRUE"}})});
    // With its only account unknown, the statement must leave the object's list alone.
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_NE(GetVariable("LASTERROR").find("NoSuchAccount"), std::string::npos);
}

TEST_F(ShareStatements, EmptyAndNullListsAreEachWrittenOnce) {
    fake.current.present = true;
    // Fields 10 and 11 ask for an empty and a null list at once; the empty one wins.
    Run({AccessControl({{1, "Docs"}, {9, "FALSE"}, {10, "TRUE"}, {11, "TRUE"}, {13, "TRUE"}})});
    ASSERT_EQ(fake.writes.size(), 1u);  // never a null list on the way to the empty one
    EXPECT_TRUE(fake.writes[0].list.present);
    EXPECT_TRUE(fake.writes[0].list.entries.empty());
    EXPECT_EQ(fake.writes[0].kind, ObjectKind::Share);

    fake.writes.clear();
    Run({AccessControl({{1, "Docs"}, {11, "TRUE"}, {13, "TRUE"}})});
    ASSERT_EQ(fake.writes.size(), 1u);
    // Field 11 alone asks for the null list, which is marked by present being false.
    EXPECT_FALSE(fake.writes[0].list.present);
}

TEST_F(ShareStatements, FailedReadsAndWritesAreReported) {
    fake.readError = ERROR_FILE_NOT_FOUND;
    Run({AccessControl({{1, "c:\\missing"}, {2, "TRUE"}, {7, "TRUE"}, {9, "TRUE"}, {12, "TRUE"}})});
    // After a failed read the old entries are unknown, and writing would throw them away.
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_NE(GetVariable("LASTERROR").find("Cannot read the access list of \"c:\\missing\""), std::string::npos);

    // Cleared so that the second run gets past the read and fails in the write alone.
    fake.readError = 0;
    fake.writeError = ERROR_ACCESS_DENIED;
    Run({AccessControl({{1, "c:\\locked"}, {10, "TRUE"}, {12, "TRUE"}})});
    // The path is reported as typed, without the upper-casing that Create Share applies.
    EXPECT_NE(GetVariable("LASTERROR").find("Cannot write the access list of \"c:\\locked\""), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
