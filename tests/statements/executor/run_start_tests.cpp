// Run start and run end inside the test program: the language choice, the nothing-to-install stop, the
// command-line presets, the restart statements through the executor's restart link and the RunOnce
// entry that resumes a setup.
#include "executor_fixture.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "base/trace_log.h"
#include "base/message_table.h"
#include "base/path_utils.h"

#include <algorithm>

namespace {

using namespace kvt::test;
using Indexes = std::vector<int>;

// The smallest script that leaves a trace: visited holds index 0 when statements ran and stays
// empty when the run stopped before them.
const std::vector<Stmt> kOneNote = {{"Comment", {"only"}}};

// The flag tells a missing entry from an empty one, since both return an empty text. It is cleared
// first, so a key that cannot be opened counts as not found.
std::string ReadRunOnce(HKEY root, const std::string& name, bool* found) {
    *found = false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kRunOnceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char value[1024] = {};
    DWORD size = sizeof value - 1;
    *found = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return value;
}

// Holds what the run passed to the language link, so that the tests can check it after Run
// returns. A preselected value of -1 means that the link was not called.
class RunStartTest : public ExecutorFixture {
protected:
    std::vector<std::string> offered;
    int preselected = -1;
    bool shown = false;

    // Puts the translation files into the support folder and replaces the form with a link that
    // records its arguments and answers at once. The modal result plays the button pressed; a
    // choose of 0 or more also changes the selection, while -1 leaves the preselected one.
    void OfferLanguages(const std::vector<std::string>& extensions, int modalResult, int choose = -1) {
        WriteFileBytes(Startup().SupportFolder + "Flow Test.mtx", "matrix");
        // A complete set, so that the language chosen also loads.
        WriteFileBytes(Startup().SupportFolder + "translations.Map", "map");
        WriteFileBytes(Startup().SupportFolder + "translations.Original", "original");
        for (const std::string& extension : extensions)
            WriteFileBytes(Startup().SupportFolder + "translations." + extension, "lines");
        // The lambda runs later, inside Run, when this function has already returned; the result
        // and the choice are therefore captured by value.
        RunLinks().chooseLanguage = [this, modalResult, choose](const std::vector<std::string>& languages, int& selected,
                                                              bool show) {
            offered = languages;
            preselected = selected;
            shown = show;
            if (choose >= 0) selected = choose;
            return modalResult;
        };
    }
};

TEST_F(RunStartTest, LanguageFormOffersTheTranslationsAndPreselectsTheDefault) {
    ScriptData().AskLanguage = true;
    ScriptData().DefaultLanguage = "French";
    OfferLanguages({"French", "Map", "Original", "shared"}, IDOK);
    Run(kOneNote);
    // Map, Original and shared are translation files by name but not languages to choose from, so
    // French alone remains, at index 0.
    EXPECT_EQ(offered, (std::vector<std::string>{"French"}));
    EXPECT_EQ(preselected, 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(GetVariable("LANGUAGE"), "French");
    EXPECT_EQ(visited, (Indexes{0}));
}

TEST_F(RunStartTest, LanguageChosenInTheFormBecomesLanguage) {
    ScriptData().AskLanguage = true;
    ScriptData().DefaultLanguage = "German";
    OfferLanguages({"German", "Italian"}, IDOK);
    // Replaces the link just installed, keeping the files. It finds Italian by name, so the test
    // does not depend on the order in which the languages are offered.
    RunLinks().chooseLanguage = [this](const std::vector<std::string>& languages, int& selected, bool) {
        offered = languages;
        preselected = selected;
        selected = static_cast<int>(std::find(languages.begin(), languages.end(), "Italian") - languages.begin());
        return IDOK;
    };
    Run(kOneNote);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[static_cast<size_t>(preselected)], "German");
    EXPECT_EQ(GetVariable("LANGUAGE"), "Italian");
}

// The form answers IDCANCEL although French is preselected; the run must end with 0 and not fall
// back to the default.
TEST_F(RunStartTest, CancelInTheLanguageFormEndsTheRunBeforeAnyStatement) {
    ScriptData().AskLanguage = true;
    ScriptData().DefaultLanguage = "French";
    OfferLanguages({"French"}, IDCANCEL);
    EXPECT_EQ(Run(kOneNote), 0u);
    EXPECT_TRUE(visited.empty());
}

// The link is still called in a silent run, but with show set to false, and the preselection it
// leaves untouched becomes LANGUAGE.
TEST_F(RunStartTest, SilentRunTakesThePreselectedLanguageWithoutShowingTheForm) {
    Startup().SilentMode = true;
    ScriptData().AskLanguage = true;
    ScriptData().DefaultLanguage = "French";
    OfferLanguages({"French"}, IDOK);
    Run(kOneNote);
    EXPECT_FALSE(shown);
    EXPECT_EQ(GetVariable("LANGUAGE"), "French");
}

// AskLanguage is not set, so the link must not be called and offered stays empty, even with two
// languages to choose from.
TEST_F(RunStartTest, WithoutAFormTheDefaultTranslationIsTheLanguage) {
    ScriptData().DefaultLanguage = "French";
    OfferLanguages({"French", "German"}, IDOK);
    Run(kOneNote);
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(GetVariable("LANGUAGE"), "French");
}

TEST_F(RunStartTest, NoPackageAndNoPatchMeansNothingRuns) {
    // The fixture provides a package by default; without it the run ends with 0 before the first
    // statement. A patch file alone is then enough to make the same script run.
    DeleteFileA(package.c_str());
    EXPECT_EQ(Run(kOneNote), 0u);
    EXPECT_TRUE(visited.empty());
    WriteFileBytes(Startup().SupportFolder + "setup.msp", "patch");
    Run(kOneNote);
    EXPECT_EQ(visited, (Indexes{0}));
}

TEST_F(RunStartTest, CommandLinePresetsArriveUpperCasedAndSurviveTheSilentRun) {
    // The executor refreshes ABORT before every statement; only the silent run keeps the given value.
    const std::vector<Stmt> script = {IfStmt("ABORT", "0", "TRUE"), ExitWith("$MYVALUE$"), {"End", {}}, ExitWith("3")};
    Startup().SilentMode = true;
    // Names are given in mixed case but read in upper case: "abort" reaches ABORT, and "MyValue"
    // supplies the 42 for $MYVALUE$.
    EXPECT_EQ(Run(script, {{"abort", "TRUE"}, {"MyValue", "42"}}), 42u);
    EXPECT_EQ(GetVariable("MYVALUE"), "42");
    Startup().SilentMode = false;
    // The startup state outlives a run within one test, so the 42 left by the first run is cleared
    // before the second.
    Startup().ExitCode = 0;
    EXPECT_EQ(Run(script, {{"ABORT", "TRUE"}, {"MYVALUE", "42"}}), 3u);
}

TEST_F(RunStartTest, TerminateWithExitCodeTakesAnIntegerOrZero) {
    const struct {
        const char* field;
        uint32_t code;
    } cases[] = {{"abc", 0u}, {"$X$", 7u}, {"-5", 0xFFFFFFFBu}, {"", 0u}, {"12", 12u}};
    for (const auto& c : cases) {
        // A preset 99 shows that the statement writes its code even when that code is 0.
        Startup().ExitCode = 99;
        EXPECT_EQ(Run({ExitWith(c.field), ExitWith("1")}, {{"X", "7"}}), c.code) << c.field;
        EXPECT_EQ(visited, (Indexes{0})) << c.field;
    }
}

// The stray Else would normally end the run with 11; here the 5 set beforehand has to remain.
TEST_F(RunStartTest, RunTimeErrorKeepsAnExitCodeAlreadySetAndShowsNoBoxWhenSilent) {
    Startup().ExitCode = 5;
    Startup().SilentMode = true;
    EXPECT_EQ(Run({{"Else", {}}}), 5u);
    EXPECT_TRUE(boxes.empty());
}

// The restart goes through the executor's link, which the fixture records, so the machine running
// the test is not restarted.
TEST_F(RunStartTest, RebootComputerAsksForARestartAndEndsTheRun) {
    EXPECT_EQ(Run({{"Reboot Computer", {}}, ExitWith("4")}), 0u);
    EXPECT_EQ(restarts, (std::vector<UINT>{EWX_REBOOT}));
    EXPECT_EQ(visited, (Indexes{0}));
}

TEST_F(RunStartTest, RebootAndResumeLeavesTheQuotedProgramInRunOnceAndTheNextRunRemovesIt) {
    // A product code of its own: every run start of the fixture's product, in any test program running
    // beside this one, removes that product's resume entry.
    ScriptData().ProductCode = "{E3A17C52-6B0D-4F9E-8C21-5D4B3A2F1E07}";
    // The entry is named after the first eight digits of the product code.
    const std::string name = "E3A17C52";
    struct Case {
        std::string allUsers, sfx, commandLine, expected;
        HKEY root;
    };
    // ALLUSERS picks the registry root. The program is the media file if one is set, otherwise the
    // running program itself. It is always quoted, as its path may hold spaces, and an empty
    // command line adds no trailing blank.
    const Case cases[] = {
        {"FALSE", "", "/S X=1", "\"" + SafeParamStr(0) + "\" /S X=1", HKEY_CURRENT_USER},
        {"TRUE", "C:\\media dir\\setup.exe", "", "\"C:\\media dir\\setup.exe\"", HKEY_LOCAL_MACHINE},
    };
    for (const Case& c : cases) {
        Startup().SfxPath = c.sfx;
        Startup().SetupCmdLine = c.commandLine;
        // The recorder keeps adding to its list, so it is emptied to let each case expect exactly
        // one restart.
        restarts.clear();
        Run({{"Reboot and Resume", {}}, ExitWith("4")}, {{"ALLUSERS", c.allUsers}});
        EXPECT_EQ(restarts, (std::vector<UINT>{EWX_REBOOT}));
        EXPECT_EQ(visited, (Indexes{0}));
        bool found = false;
        EXPECT_EQ(ReadRunOnce(c.root, name, &found), c.expected);
        EXPECT_TRUE(found);
        // A plain run of the same product, not a resume statement, has to clear the entry just
        // written.
        Run(kOneNote);
        ReadRunOnce(c.root, name, &found);
        EXPECT_FALSE(found) << "the run start removes the resume entry";
    }
}

} // namespace

namespace {

using namespace kvt::test;

class LoopTopTest : public ExecutorFixture {};

TEST_F(LoopTopTest, CommandLineValuesTakeEffectFromTheFirstStatement) {
    bool silent = false, hideBrand = false;
    std::string title, logged;
    // The values are copied while the first statement runs, because reading them after Run would
    // not show when they took effect.
    onStatement = [&](int) {
        silent = Startup().SilentMode;
        hideBrand = Caption().HideEngineBrand;
        title = Caption().WizardProductName;
        logged = TraceLogFile;
    };
    // SILENT accepts "true" in lower case, unlike QORNLOGO, whose lower-case form is tried in the
    // second run.
    Run({{"Comment", {"x"}}}, {{"SILENT", "true"}, {"QORNLOGO", "TRUE"}, {"TITLE", "Other Title"}});
    EXPECT_TRUE(silent);
    EXPECT_TRUE(hideBrand);
    EXPECT_EQ(title, "Other Title");
    EXPECT_EQ(logged, "");
    // Silent mode was switched on by the first run and would carry over into the second.
    Startup().SilentMode = false;
    Run({{"Comment", {"x"}}}, {{"QORNLOGO", "true"}});
    EXPECT_FALSE(hideBrand) << "only the exact text TRUE hides the brand";
    EXPECT_FALSE(silent);
}

TEST_F(LoopTopTest, CacheOverrideRunsTheBootstrapAgainAndRemovesTheFoldersItMade) {
    int bootstraps = 0;
    // Counts the calls instead of doing the real bootstrap. The script has two statements, so a
    // repeat for an unchanged cache would raise the count to 3.
    RunLinks().bootstrapInstance = [&](const std::string&, StringList&, bool) { ++bootstraps; };
    // Two levels that do not exist yet: both have to be created for the run and removed after it.
    const std::string requested = folder / "override\\deeper";
    Run({{"Comment", {"a"}}, {"Comment", {"b"}}}, {{"OVERRIDECACHE", requested}});
    EXPECT_EQ(bootstraps, 2) << "once at run start, once for the new cache; not again for the same one";
    EXPECT_EQ(GetVariable("OVERRIDECACHE"), requested + "\\");
    EXPECT_FALSE(PathExists(folder / "override"));

    bootstraps = 0;
    // Windows allows no "|" in a file name, so this folder cannot be made; the override is dropped
    // and the bootstrap is not repeated.
    Run({{"Comment", {"a"}}}, {{"OVERRIDECACHE", folder / "bad|name"}});
    EXPECT_EQ(bootstraps, 1);
    EXPECT_EQ(GetVariable("OVERRIDECACHE"), "");
}

} // namespace
