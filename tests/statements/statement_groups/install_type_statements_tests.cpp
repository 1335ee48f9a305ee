// The install-type statements: what each kind records for the package, run by the executor.
#include "executor_fixture.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "services/msi_package_edits.h"

namespace {

using namespace kvt::test;

const std::string kHeader = "AB12CD34";
// Builds the name of the n-th recorded value: P(3) is "PAB12CD34_3". The switch uses the same
// header after an "A", without a number.
const std::string P(int n) { return "P" + kHeader + "_" + std::to_string(n); }

// One statement and the values it should record. The name becomes part of the test's name, so it
// has to be unique and made of letters and digits.
struct KindCase {
    const char* name;
    Stmt statement;
    std::vector<std::string> recorded;  // name and value lines after the switch "TRUE"
};

class InstallTypeTest : public ExecutorFixture, public ::testing::WithParamInterface<KindCase> {
protected:
    // Runs the statement as statement 0 with a command header and returns what the run recorded after the
    // run-start pass (the switch "FALSE").
    std::vector<std::string> RunRecording(const Stmt& statement) {
        // One header for each of the two statements that Run gets below; statement 0 records under
        // kHeader.
        ScriptData().CommandHeaders.Add(kHeader);
        ScriptData().CommandHeaders.Add("0");
        std::vector<std::string> recorded;
        onStatement = [&](int index) {
            // The hook is called before a statement runs, so at index 1 statement 0 is complete
            // and its changes are copied while the run is still going on. The second statement is
            // there to give this index; without it the result would stay empty.
            if (index == 1) recorded = Executor().ChangeList.Lines();
        };
        Run({statement, {"Set Variable", {"DONE", "1"}}}, {{"TARGETDIR", "C:\\Target"}});
        return recorded;
    }
};

TEST_P(InstallTypeTest, RecordsItsSwitchAndValues) {
    // The edits are global and would otherwise still hold the pairs of the case run before.
    PackageEdits() = PackageEditGlobals{};
    // Names and values alternate: the switch is recorded as "FALSE" at the run start and as "TRUE"
    // by the statement, followed by the values of the case.
    std::vector<std::string> expected = {"A" + kHeader, "FALSE", "A" + kHeader, "TRUE"};
    expected.insert(expected.end(), GetParam().recorded.begin(), GetParam().recorded.end());
    EXPECT_EQ(RunRecording(GetParam().statement), expected);
    // The same pairs went to the package's list.
    ASSERT_EQ(PackageEdits().Recorded.size() * 2, expected.size());
    for (size_t i = 0; i < PackageEdits().Recorded.size(); ++i) {
        EXPECT_EQ(PackageEdits().Recorded[i].first, expected[2 * i]);
        EXPECT_EQ(PackageEdits().Recorded[i].second, expected[2 * i + 1]);
    }
    // boxes[0] is evaluated only when the check fails, that is when there is a box to show.
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
}

// Field numbers count from 1, so {9, "x|T"} fills index 8; fields not named stay empty. A number
// must lie between 1 and count, as nothing checks it here.
std::vector<std::string> Fields(int count, std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> fields(static_cast<size_t>(count));
    for (const auto& [n, value] : set) fields[static_cast<size_t>(n - 1)] = value;
    return fields;
}

// Numbers follow the recorded value, not the field it came from: a shortcut's third field becomes
// P(1) and its first P(2). Write Registry records just the values holding a "$" under their own
// position, so "plain" leaves a gap at P(2), and the doubled backslash after the reference becomes
// one. A case with an empty list still records its switch. In Install Service the "~" separators
// turn into $NULL$, and field 6 comes last as P(9).
INSTANTIATE_TEST_SUITE_P(Kinds, InstallTypeTest, ::testing::Values(
    KindCase{"WriteRegistryOnlyValuesWithReferences",
             {"Write Registry", {"HKLM", "Software\\P", "$TARGETDIR$\\\\bin", "plain", "x$"}},
             {P(1), "C:\\Target\\bin", P(3), "x$"}},
    KindCase{"WriteRegistryPlainValues", {"Write Registry", {"HKLM", "Software\\P", "a", "b", "c"}}, {}},
    KindCase{"CreateFileType", {"Create File Type", {"Probe doc", "$TARGETDIR$\\p.exe", "Open", "ico", "prb"}},
             {P(1), "Probe doc", P(2), "C:\\Target\\p.exe", P(3), "Open", P(4), "ico", P(5), "prb"}},
    KindCase{"AdvertisedFileType", {"Advertised File Type", {"Probe.Doc", "x", "Probe document"}}, {}},
    KindCase{"CreateFolder", {"Create Folder", {"$TARGETDIR$\\data"}}, {P(1), "C:\\Target\\data"}},
    KindCase{"CreateShortcut",
             {"Create Shortcut", Fields(9, {{1, "$TARGETDIR$\\p.exe"}, {2, "Probe"}, {3, "ProbeMenu"}, {4, "Runs it"},
                                            {5, "args"}, {6, "$TARGETDIR$"}, {9, "x|T"}})},
             {P(1), "ProbeMenu", P(2), "C:\\Target\\p.exe", P(3), "args", P(4), "C:\\Target"}},
    KindCase{"AdvertisedShortcut",
             {"Advertised Shortcut", Fields(6, {{1, "t"}, {2, "N"}, {3, "F"}, {4, "D"}, {5, "a"}, {6, "w"}})},
             {P(1), "F", P(2), "t", P(3), "a", P(4), "w"}},
    KindCase{"CopyMoveLocalFiles", {"Copy/Move Local Files", {"a.txt", "ignored", "$TARGETDIR$"}},
             {P(1), "a.txt", P(2), "C:\\Target"}},
    KindCase{"DeleteFiles", {"Delete Files", {"$TARGETDIR$\\old.txt", "", "TRUE"}}, {P(1), "C:\\Target\\old.txt"}},
    KindCase{"EditIniFile", {"Edit INI File", {"f.ini", "2", "3", "Section", "Key", "Value"}},
             {P(1), "f.ini", P(2), "Section", P(3), "Key", P(4), "Value"}},
    KindCase{"SetEnvironment", {"Set Environment", {"PROBEPATH", "$TARGETDIR$"}}, {P(1), "C:\\Target"}},
    KindCase{"InstallFiles", {"Install Files", {"", "", "$TARGETDIR$"}}, {P(1), "C:\\Target"}},
    KindCase{"InstallAssembly", {"Install Assembly", {"", "", "asm.dll"}}, {P(1), "asm.dll"}},
    KindCase{"ControlService", {"Control Service", {"ProbeSvc", "start"}}, {P(1), "ProbeSvc", P(2), "start"}},
    KindCase{"CreateOdbcDsn", {"Create ODBC DSN", {"dsn"}}, {}},
    KindCase{"InstallOdbcDriver", {"Install ODBC Driver", {"", "", "", "drv.dll"}}, {P(1), "drv.dll"}},
    KindCase{"InstallService",
             {"Install Service", Fields(15, {{2, "svc.exe"}, {4, "Display"}, {5, "Describes"}, {6, "LocalSystem"},
                                             {9, "Deps"}, {10, "a~b~c"}, {13, "13"}, {14, "14"}, {15, "15"}})},
             {P(1), "svc.exe", P(2), "Display", P(3), "Describes", P(4), "Deps", P(5), "a$NULL$b$NULL$c", P(6), "13",
              P(7), "14", P(8), "15", P(9), "LocalSystem"}}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

using InstallTypeSideListsTest = InstallTypeTest;

// The alias lets plain tests reuse RunRecording. They have no parameter, so GetParam must not be
// called in them.
TEST_F(InstallTypeSideListsTest, ShortcutsCollectTheirNamePairAndPinRequest) {
    // Both lists are global and may hold entries of earlier tests.
    ScriptGlobals().ShortcutUpdates.Clear();
    ScriptGlobals().PinRequests.Clear();
    RunRecording({"Create Shortcut", Fields(9, {{1, "$TARGETDIR$\\p.exe"}, {2, "My Application"}, {3, "$TARGETDIR$\\Menu"},
                                                {4, "Runs it"}, {9, "ignored|T"}})});
    // The name line joins a short and a long form: "My Application" loses its blank, is cut to
    // "MyApp" and gets "~1". The description follows as a line of its own.
    EXPECT_EQ(ScriptGlobals().ShortcutUpdates.Lines(),
              (std::vector<std::string>{P(1), "MyApp~1|My Application", "Runs it"}));
    // A request joins the .lnk path, the flags and the target. The flags are what follows the bar
    // in field 9, so "ignored|T" gives "T".
    EXPECT_EQ(ScriptGlobals().PinRequests.Lines(),
              std::vector<std::string>{"C:\\Target\\Menu\\My Application.lnk|T|C:\\Target\\p.exe"});
}

TEST_F(InstallTypeSideListsTest, AShortcutWithoutPinFlagsAsksForNoPin) {
    ScriptGlobals().PinRequests.Clear();
    // Nothing follows the bar here, so no flags remain and no request is made.
    RunRecording({"Create Shortcut", Fields(9, {{2, "App"}, {9, "only|"}})});
    EXPECT_EQ(ScriptGlobals().PinRequests.Count(), 0u);
}

TEST_F(InstallTypeSideListsTest, AdvertisedFileTypesCollectTheirProgIdTriple) {
    ScriptGlobals().ProgIdUpdates.Clear();
    RunRecording({"Advertised File Type", {"Probe.Doc", "x", "Probe $TARGETDIR$"}});
    // The first field is entered twice and the description once with its reference resolved; the
    // second field, "x", doesn't appear.
    EXPECT_EQ(ScriptGlobals().ProgIdUpdates.Lines(),
              (std::vector<std::string>{"Probe.Doc", "Probe.Doc", "Probe C:\\Target"}));
}

using InstallTypeHeaderTest = ExecutorFixture;

TEST_F(InstallTypeHeaderTest, AStatementWithoutCommandHeaderIsARunTimeError) {
    PackageEdits() = PackageEditGlobals{};
    // No command header was added, so the statement has nothing to name its values with. The run
    // shows the error, and not even the switch is recorded.
    Run({{"Create Folder", {"C:\\x"}}, {"Set Variable", {"DONE", "1"}}});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Unable to obtain command headers. Please rebuild your project."), std::string::npos);
    EXPECT_TRUE(PackageEdits().Recorded.empty());
}

} // namespace
