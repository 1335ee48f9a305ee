// The property file for the package's own custom actions, and the secrets kept out of the trace.
#include "services/msi_property_file.h"
#include "base/string_list.h"

#include "script/variables.h"
#include "test_support.h"

#include <aclapi.h>
#include <gtest/gtest.h>

namespace {

using namespace kvt::test;

// Builds one expected record of the property file: a name line, a value line and a "$ex" line,
// each ended by CR LF. The tests join several of these, so a missing, extra or reordered record
// fails the comparison.
std::string Triple(const std::string& name, const std::string& value) { return name + "\r\n" + value + "\r\n$ex\r\n"; }

PropertyFileInputs Inputs() {
    PropertyFileInputs in;
    in.dataFolder = "C:\\SETUP\\data\\";
    in.mediaFolder = "D:\\MEDIA\\";
    in.mediaPackagePath = "\\SETUP\\";
    // The path check is replaced by one that knows a single path, so the expected text does not
    // depend on the disk the test runs on.
    in.pathExists = [](const std::string& path) { return path == "C:\\Here\\file.txt"; };
    return in;
}

TEST(PropertyFileTest, FoldersThenChangesThenVariablesWithoutStandardNames) {
    // Gives $PROBEDIR$ in the change list something to expand to. The value is stored with single
    // backslashes, and it arrives that way.
    SetVariable("PROBEDIR", "C:\\Probe", "test");
    PropertyFileInputs in = Inputs();
    // Names and values alternate. LONE has no value after it and leaves no record. The doubled
    // backslash before bin is halved after expansion, which gives C:\Probe\bin.
    in.changeList = {"AHEADER01", "TRUE", "PHEADER01_1", "$PROBEDIR$\\\\bin", "LONE"};
    // allusers, ProductCode and Msilogging are dropped as standard names, whatever their case. In
    // SHARE the leading pair of backslashes stays because it marks a network path, while the later
    // pair becomes one: \\server\share.
    in.variables = {"TARGETDIR", "C:\\\\Program Files\\\\Probe", "allusers", "1", "ProductCode", "{X}",
                    "Msilogging", "v", "SHARE", "\\\\server\\\\share"};
    EXPECT_EQ(FormatPropertyFile(in), Triple("SourceDir", "C:\\SETUP\\data\\") + Triple("MEDIAPACKAGEPATH", "\\SETUP\\") +
                                          Triple("AHEADER01", "TRUE") + Triple("PHEADER01_1", "C:\\Probe\\bin") +
                                          Triple("TARGETDIR", "C:\\Program Files\\Probe") +
                                          Triple("SHARE", "\\\\server\\share"));
}

TEST(PropertyFileTest, PatchRunsNameTheMediaFolder) {
    PropertyFileInputs in = Inputs();
    in.isPatch = true;
    // With removal also set, the missing path in P still comes out unchanged: the swap for the
    // data folder is not made on a patch run.
    in.removal = true;
    in.changeList = {"P", "C:\\Gone\\file.txt"};
    EXPECT_EQ(FormatPropertyFile(in), Triple("SourceDir", "D:\\MEDIA\\") + Triple("SRCDIREX", "D:\\MEDIA\\") +
                                          Triple("P", "C:\\Gone\\file.txt"));
}

TEST(PropertyFileTest, RemovalsPutTheDataFolderInPlaceOfPathsThatAreGone) {
    PropertyFileInputs in = Inputs();
    in.removal = true;
    // GONE is swapped because its path fails the check, and HERE is kept because it passes. PLAIN
    // fails the check too, but it does not look like a path with a drive, so it stays as it is.
    in.changeList = {"GONE", "C:\\Gone\\file.txt", "HERE", "C:\\Here\\file.txt", "PLAIN", "no drive"};
    EXPECT_EQ(FormatPropertyFile(in), Triple("SourceDir", "C:\\SETUP\\data\\") + Triple("MEDIAPACKAGEPATH", "\\SETUP\\") +
                                          Triple("GONE", "C:\\SETUP\\data\\") + Triple("HERE", "C:\\Here\\file.txt") +
                                          Triple("PLAIN", "no drive"));
}

TEST(PropertyFileTest, StandardNamesAreFoundInAnyLetterCase) {
    // Pins the size of the name table, so an entry lost or added by accident shows up here.
    EXPECT_EQ(StandardMsiProperties().size(), 199u);
    for (const char* name : {"ALLUSERS", "allusers", "MsiLogging", "MSILOGGING", "SourceDir", "SOURCEDIRPRODUCT"})
        EXPECT_TRUE(IsStandardMsiProperty(name)) << name;
    // SOURCE is only the beginning of SourceDir, so whole names must be compared. TARGETDIR has to
    // stay outside the table, or it would no longer reach the property file.
    for (const char* name : {"TARGETDIR", "SOURCE", "PROBEGREETING"}) EXPECT_FALSE(IsStandardMsiProperty(name)) << name;
}

TEST(PrivateFileTest, ReplacesAPlantedFileByAFreshOneOnlyTheAccountCanReach) {
    TempFolder folder("kvtprop");
    const std::string path = folder / "{PRODUCT}";
    // The old content is longer than the new, so writing over it without cutting it off would
    // leave a tail that the read below finds.
    WriteFileBytes(path, "planted content that is longer than the new one");
    // A read-only file cannot simply be opened for writing, so the old file has to be dealt with
    // first.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(WritePrivateFile(path, "A\r\nB\r\n$ex\r\n"));
    EXPECT_EQ(ReadFileBytes(path), "A\r\nB\r\n$ex\r\n");

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor),
              ERROR_SUCCESS);
    // A null DACL would grant everyone full access, so it must be ruled out before the entries are
    // counted.
    ASSERT_NE(dacl, nullptr);
    // The account and the system, nobody else (no inherited entries for Everyone or Users).
    EXPECT_EQ(dacl->AceCount, 2);
    // dacl points into the descriptor's memory, so this comes after its last use and frees both.
    LocalFree(descriptor);
}

TEST(PrivateFileTest, AFolderInTheWayIsNeverWrittenThrough) {
    TempFolder folder("kvtprop");
    const std::string path = folder / "{PRODUCT}";
    CreateDirectoryA(path.c_str(), nullptr);
    EXPECT_FALSE(WritePrivateFile(path, "secret"));
}

// Only property files are removed, and only those no run holds open.
TEST(PrivateFileTest, StalePropertyFilesGoAndEverythingElseStays) {
    TempFolder folder("kvtstale");
    const std::string guid = "{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
    // Name and content must both fit. The first case has a GUID in braces and text starting with
    // SourceDir. Each other case breaks one condition: foreign content, an extension after the
    // GUID, braces around something else, or no content.
    struct Case {
        std::string name, content;
        bool removed;
    } cases[] = {
        {guid, "SourceDir\r\nC:\\data\\\r\n$ex\r\nDBPASSWORD\r\nx\r\n$ex\r\n", true},
        {"{1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}", "someone else's file", false},
        {"{2A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}.txt", "SourceDir\r\n", false},
        {"{not-a-guid}", "SourceDir\r\n", false},
        {"{3A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}", "", false},
    };
    for (const Case& c : cases) WriteFileBytes(folder / c.name, c.content);
    const std::string held = folder / "{4A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
    script::UniqueHandle holder = WriteHeldPrivateFile(held, "SourceDir\r\nC:\\\r\n$ex\r\n");
    ASSERT_TRUE(holder);
    // A reader as the package's actions open it gets in beside the holder.
    script::UniqueHandle reader(CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader);
    // Closed before the sweep, so that only the holder's handle stands between the file and its
    // deletion.
    reader.reset();
    // A folder whose name would fit a property file; the sweep has to pass over it.
    CreateDirectoryA((folder / "{5A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}").c_str(), nullptr);

    RemoveStalePropertyFiles(folder.path());
    for (const Case& c : cases) EXPECT_EQ(PathExists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(PathExists(held)) << "a run under way keeps its file";
    EXPECT_TRUE(PathExists(folder / "{5A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}"));
    // The second sweep removes the same file once the handle is closed, which shows that the open
    // handle, and not its name or content, had kept it.
    holder.reset();
    RemoveStalePropertyFiles(folder.path());
    EXPECT_FALSE(PathExists(held));
}

TEST(SecretMaskTest, HidesPasswordsAndThePackagesHiddenProperties) {
    // DBPASSWORD and SqlPwd are caught by their names, APIKEY by the semicolon list, which ignores
    // case. The mask has eight stars for one letter as for six, so it does not give away the
    // length. LONE has no value and stays.
    EXPECT_EQ(MaskSecretPairs("TARGETDIR,C:\\P,DBPASSWORD,s3cret,SqlPwd,x,APIKEY,k,LONE", "apikey; OTHER"),
              "TARGETDIR,C:\\P,DBPASSWORD,********,SqlPwd,********,APIKEY,********,LONE");
    EXPECT_FALSE(IsSecretName("PASS", ""));
    EXPECT_TRUE(IsSecretName("User_Password", ""));
}

// The engine's command line reaches the trace inside CMDLINE: a password preset there is masked too.
TEST(SecretMaskTest, CommandLinePresetsOfSecretNamesAreMasked) {
    // Quotes around a value go with it, but quotes around a whole argument stay. Words starting
    // with a slash or a dash, and words without an equals sign, are left alone. The first equals
    // sign ends the name, so PASSWD==x has the value "=x", all of it masked.
    struct Case {
        std::string line, masked;
    } cases[] = {
        {"/S MYPASSWORD=hunter2 TARGETDIR=C:\\P", "/S MYPASSWORD=******** TARGETDIR=C:\\P"},
        {"MyPwd=\"two words\" /log \"C:\\a b\\t.log\"", "MyPwd=******** /log \"C:\\a b\\t.log\""},
        {"\"DBPASSWORD=two words\"  APIKEY=k", "\"DBPASSWORD=********\"  APIKEY=********"},
        {"/PASSWORD=x -PWD=y PASSWORDHINT", "/PASSWORD=x -PWD=y PASSWORDHINT"},
        {"PLAIN=a=b PASSWD==x", "PLAIN=a=b PASSWD=********"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecretArguments(c.line, "apikey"), c.masked) << c.line;
    // CMDLINE is no secret name itself, so its value is searched as a command line. The A=B in
    // TITLE comes through untouched.
    EXPECT_EQ(MaskSecretPairs(JoinCommaText({"CMDLINE", "/S MYPASSWORD=hunter2", "TITLE", "A=B"}), ""),
              JoinCommaText({"CMDLINE", "/S MYPASSWORD=********", "TITLE", "A=B"}));
}

} // namespace
