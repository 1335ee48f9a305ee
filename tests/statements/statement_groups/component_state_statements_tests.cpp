// The component statements and the installer state statements, run by the executor.
#include "executor_fixture.h"

#include "script/components.h"
#include "script/instance_data.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "services/msi_api.h"
#include "services/msi_package_edits.h"
#include "statements/installer_state_links.h"

namespace {

using namespace kvt::test;

Stmt Define(const std::string& name, bool selected) {
    return {"Define Component", {name, selected ? "TRUE" : "FALSE", name + " description"}};
}
// For the Set statements the value is the new setting, for the Get statements it is the name of
// the variable that receives the answer. Delete Component is given an empty one.
Stmt On(const std::string& kind, const std::string& name, const std::string& value = "") { return {kind, {name, value}}; }

// The component lists have to be read while the script is still running, so RunKeeping copies them
// into the members here from a hook on a last, added statement. The tests compare these copies,
// and read plain variables with GetVariable.
class ComponentStatementsTest : public ExecutorFixture {
protected:
    // Runs the statements and keeps the lists and variables as they were before the run's end.
    void RunKeeping(std::vector<Stmt> statements) {
        statements.push_back({"Set Variable", {"DONE", "1"}});
        // Indexes count from 0: with three statements of the test, the added one is the fourth and
        // has index 3. The hook ignores the others.
        const int last = static_cast<int>(statements.size()) - 1;
        onStatement = [this, last](int index) {
            if (index != last) return;
            sizes.clear();
            // A flat list in which each component's name is followed by its size as text.
            const StringList& list = Components().ComponentSizes;
            for (int i = 0; i < list.Count(); ++i) sizes.push_back(list[i]);
            locked = Components().LockedComponents.Lines();
            hidden = Components().HiddenComponents.Lines();
            deleted = Components().DeletedComponents.Lines();
            // Asked for in each run, though only the test of the saved selections looks at it.
            stateA = GetComponentState("Alpha");
        };
        Run(statements);
    }

    std::vector<std::string> sizes, locked, hidden, deleted;
    bool stateA = false;
};

TEST_F(ComponentStatementsTest, SpacesAndStatesAreReadAndSet) {
    // "12abc" is no number and must leave Alpha at 1000, just as -5 leaves Beta at 500. A size for
    // Missing must not create a component of that name.
    RunKeeping({Define("Alpha", true), Define("Beta", false), On("Set Component Space", "Alpha", "1000"),
                On("Set Component Space", "Beta", "500"), On("Set Component Space", "Alpha", "12abc"),
                // A negative size is refused: the component keeps its size.
                On("Set Component Space", "Beta", "-5"), On("Set Component Space", "Missing", "7"),
                On("Get Component Space", "Alpha", "SPACEA"), On("Get Component Space", "", "TOTAL"),
                On("Get Component Space", "Missing", "SPACEM"), On("Get Component State", "Alpha", "STATEA"),
                On("Get Component State", "Beta", "STATEB"), On("Get Component State", "Missing", "STATEM"),
                On("Set Component State", "Beta", "TRUE"), On("Get Component State", "Beta", "STATEB2")});
    EXPECT_EQ(GetVariable("SPACEA"), "1000");
    // An empty name asks for the total. Only selected components count: Beta's 500 is left out,
    // because Beta is switched on only after this question.
    EXPECT_EQ(GetVariable("TOTAL"), "1000");
    EXPECT_EQ(GetVariable("SPACEM"), "0");
    EXPECT_EQ(GetVariable("STATEA"), "TRUE");
    EXPECT_EQ(GetVariable("STATEB"), "FALSE");
    EXPECT_EQ(GetVariable("STATEM"), "FALSE");
    EXPECT_EQ(GetVariable("STATEB2"), "TRUE");
    // The predefined component leads the list although the script does not define it, and Missing
    // has no entry.
    EXPECT_EQ(sizes, (std::vector<std::string>{kPredefinedComponent, "0", "Alpha", "1000", "Beta", "500"}));
}

TEST_F(ComponentStatementsTest, ChoiceVisibilityAndDeletionListEachNameOnce) {
    // Names are compared without regard to case: "alpha" adds no second entry to the locked list,
    // and "ALPHA" with TRUE takes Alpha off the hidden list again. Unknown names enter none of the
    // lists.
    RunKeeping({Define("Alpha", true), Define("Beta", true), On("Set Component Choice", "Alpha", "FALSE"),
                On("Set Component Choice", "alpha", "FALSE"), On("Set Component Choice", "Beta", "TRUE"),
                On("Set Component Choice", "Missing", "FALSE"), On("Set Component Visibility", "Beta", "FALSE"),
                On("Set Component Visibility", "Alpha", "FALSE"), On("Set Component Visibility", "ALPHA", "TRUE"),
                On("Delete Component", "Alpha"), On("Delete Component", "Alpha"), On("Delete Component", "Missing")});
    EXPECT_EQ(locked, std::vector<std::string>{"Alpha"});
    EXPECT_EQ(hidden, std::vector<std::string>{"Beta"});
    EXPECT_EQ(deleted, std::vector<std::string>{"Alpha"});
}

TEST_F(ComponentStatementsTest, SavedSelectionsComeBack) {
    const std::string file = folder / "selection.dat";
    // Alpha is saved as selected and then switched off, so the TRUE found at the end can only come
    // from loading the file. The missing file loaded afterwards must not disturb that.
    RunKeeping({Define("Alpha", true), {"Save Feature Selections", {file}}, On("Set Component State", "Alpha", "FALSE"),
                {"Load Feature Selections", {file}}, {"Load Feature Selections", {folder / "missing.dat"}}});
    EXPECT_TRUE(PathExists(file));
    EXPECT_TRUE(stateA);
}

struct PlatformCase {
    std::vector<std::string> fields;
    const char* platform;
};

class Set64BitModeTest : public ExecutorFixture, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(Set64BitModeTest, TheLastExactTrueWins) {
    InstanceGlobals().TargetPlatform = "Win32";
    // The first statement moves the platform away from Win32, so the case that expects Win32 shows
    // a real change back.
    Run({{"Set 64 Bit Mode", {"TRUE", "", "TRUE"}}, {"Set 64 Bit Mode", GetParam().fields}});
    EXPECT_EQ(InstanceGlobals().TargetPlatform, GetParam().platform);
    InstanceGlobals().TargetPlatform = "Win32";
}

// The fields stand for Win32, ia64 and x64 in this order, and a later TRUE beats an earlier one.
// The lower-case "true" does not count, so that case ends like the empty one, at the x64 set by
// the statement before.
INSTANTIATE_TEST_SUITE_P(Fields, Set64BitModeTest,
    ::testing::Values(PlatformCase{{"", "TRUE", "TRUE"}, "x64"}, PlatformCase{{"", "TRUE", ""}, "ia64"},
                      PlatformCase{{"TRUE", "", ""}, "Win32"}, PlatformCase{{"true", "", ""}, "x64"},
                      PlatformCase{{"", "", ""}, "x64"}));

using InstallerStateTest = ExecutorFixture;

// 5 is INSTALLSTATE_DEFAULT, an installed product, and -1 is INSTALLSTATE_UNKNOWN.
int WINAPI OnlyProbeInstalled(LPCSTR product) { return std::string(product) == "{00000000-0000-0000-0000-00000000BEEF}" ? 5 : -1; }

TEST_F(InstallerStateTest, IsMsiSetupInstalledAsksTheInstaller) {
    MsiCalls().QueryProductState = OnlyProbeInstalled;
    // The code goes through a variable to show that the field is expanded before the installer is
    // asked.
    Run({{"Set Variable", {"CODE", "{00000000-0000-0000-0000-00000000BEEF}"}},
         {"Is MSI Setup Installed", {"$CODE$", "FOUND"}},
         {"Is MSI Setup Installed", {"not a code", "MISSING"}}});
    ResetMsiCalls();
    EXPECT_EQ(GetVariable("FOUND"), "TRUE");
    EXPECT_EQ(GetVariable("MISSING"), "FALSE");
}

TEST_F(InstallerStateTest, TransformInstanceGivesEachInstanceItsOwnCodes) {
    std::vector<std::pair<std::string, std::string>> codes;
    // Notes the codes in force at each bootstrap, so the list shows what the transforms changed
    // and how many of them took effect.
    RunLinks().bootstrapInstance = [&](const std::string&, StringList&, bool) {
        codes.emplace_back(ScriptData().ProductCode, ScriptData().RevisionCode);
    };
    PackageEdits() = PackageEditGlobals{};
    // The first transform comes before NEWINSTANCE is set and must do nothing. The variable then
    // stays true, so both later transforms count.
    Run({{"Transform Instance", {}}, {"Set Variable", {"NEWINSTANCE", "TRUE"}}, {"Transform Instance", {}},
         {"Transform Instance", {}}});
    // The run's own bootstrap, then one per transform while NEWINSTANCE is true.
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_NE(codes[1].first, codes[2].first);
    EXPECT_NE(codes[1].second, codes[2].second);
    EXPECT_NE(codes[1].first, codes[1].second);
    // A code in registry form has 38 characters: 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(codes[2].first.size(), 38u);
    EXPECT_TRUE(PackageEdits().NewInstance);
    PackageEdits() = PackageEditGlobals{};
}

TEST_F(InstallerStateTest, TransformInstanceLeavesASetupThatShipsAPatchAlone) {
    int bootstraps = 0;
    RunLinks().bootstrapInstance = [&](const std::string&, StringList&, bool) { ++bootstraps; };
    // The patch file in the support folder is what holds the transform back; NEWINSTANCE is true
    // and would otherwise ask for new codes.
    WriteFileBytes(Startup().SupportFolder + "setup.msp", "patch");
    const std::string before = ScriptData().ProductCode;
    Run({{"Set Variable", {"NEWINSTANCE", "TRUE"}}, {"Transform Instance", {}}});
    EXPECT_EQ(ScriptData().ProductCode, before);
    // The one bootstrap is the run's own; the transform must add none.
    EXPECT_EQ(bootstraps, 1);
}

TEST_F(InstallerStateTest, RemoveAssembliesFallsBackToTheOlderToolOnFailure) {
    std::vector<std::string> tools;
    AssemblyLinks().extractAssemblyCacheTool = [] { return std::string("C:\\support\\gacutil.exe"); };
    // Answers 1, a failure, for both tools, so the statement has to try the second one and then
    // stop. Nothing is started, so neither path has to exist.
    AssemblyLinks().uninstallGacAssemblies = [&](const std::string&, const std::string& tool) {
        tools.push_back(tool);
        return 1;
    };
    Run({{"Remove Assemblies", {}}});
    ResetAssemblyLinks();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0], "C:\\support\\gacutil.exe");
    // Looks for the end of the path only, since the Windows folder in front of it depends on the
    // system.
    EXPECT_NE(tools[1].find("\\Microsoft.NET\\Framework\\v1.1.4322\\gacutil.exe"), std::string::npos);
}

} // namespace
