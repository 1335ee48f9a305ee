// Plug-in statements with the test plug-in library: first inside the test program (boxes, the folder
// dialog and web media caught by the links), then in the real engine under Wine through a built setup.
#include "executor_fixture.h"
#include "script_builder.h"
#include "setup_fixture.h"

#include "base/engine_error.h"
#include "base/message_table.h"
#include "script/compiled_script.h"
#include "script/run_state.h"
#include "services/engine_cache.h"
#include "statements/statements_plugins.h"
#include "ui/application.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;

// The statement name the tests use for plug-ins. It has to be registered, through PluginCommands
// inside the test program or a "plugin" line in a built script.
const char* const kKind = "Test Plugin";

std::string PluginLibrary() { return BinaryDir() + "tests\\kvt_test_plugin.dll"; }
std::string PluginBytes() { return ReadFileBytes(PluginLibrary()); }

// The first field is the text handed to the library, the second the library's location. By default
// this is the copy that SetUp puts in the support folder.
Stmt Plugin(const std::string& parameters, const std::string& location = "plug.dll") {
    return {kKind, {parameters, location}};
}
Stmt Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }

class PluginStatementTest : public ExecutorFixture {
protected:
    // The base class goes first, since the lines after it use its folder and startup data. The
    // links are reset before the test's own are set, because a later reset would drop them again.
    void SetUp() override {
        ExecutorFixture::SetUp();
        ui::InitApplication();
        ResetPluginLinks();
        // Stands in for the folder dialog. Each call records its title and uses up one prepared
        // answer; with none left it returns false, as if the user had cancelled.
        PluginLinks().browseForFolder = [this](const std::string& title, std::string& chosen, HWND) {
            browseTitles.push_back(title);
            if (browseAnswers.empty()) return false;
            chosen = browseAnswers.front();
            browseAnswers.pop_front();
            return true;
        };
        RunLinks().taskbarProgressState = [this](bool show, bool error) { taskbar.push_back({show, error}); };
        ScriptData().PluginCommands.Add(kKind);
        WriteFileBytes(Startup().SupportFolder + "plug.dll", PluginBytes());
        Startup().DataDir = folder / "data\\";
        // Both folders start out equal, so a test can tell later which of them a statement has
        // moved.
        EngineCache().MediaFolder = Startup().DataDir;
    }
    void TearDown() override {
        // The links hold lambdas that capture this fixture, so they are reset before it is torn
        // down.
        ResetPluginLinks();
        ExecutorFixture::TearDown();
    }

    // A folder holding the library as media block "Block1" wants it, with the marker of this product
    // directly in it or in its "data" folder.
    std::string SourceFolder(const std::string& name, bool markerInData = false) {
        // The returned root ends with a backslash, which the callers rely on when they join or
        // compare paths. With markerInData the block and the marker both move into "data".
        // Otherwise root and data are the same folder, and the second CreateDirectoryA fails
        // harmlessly because it already exists.
        const std::string root = folder / (name + "\\");
        const std::string data = markerInData ? root + "data\\" : root;
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA(data.c_str(), nullptr);
        CreateDirectoryA((data + "Block1").c_str(), nullptr);
        WriteFileBytes(data + "Block1\\plug.dll", PluginBytes());
        // The marker is an empty file named after the product code; its presence counts, not its
        // content.
        WriteFileBytes(data + ScriptData().ProductCode, "");
        return root;
    }

    std::deque<std::string> browseAnswers;
    std::vector<std::string> browseTitles;
    std::vector<std::pair<bool, bool>> taskbar;
};

TEST_F(PluginStatementTest, LibraryComesFromTheSupportFolderByFileNameOrIsReportedMissing) {
    struct Case {
        std::string location;
        bool found;
    };
    // The second location names a folder that the test doesn't create, yet the library is found,
    // because its file name alone is looked up in the support folder.
    const Case cases[] = {{"plug.dll", true}, {"C:\\some\\folder\\plug.dll", true}, {"missing.dll", false}};
    for (const Case& c : cases) {
        // The boxes and taskbar calls of the case before would otherwise be counted again.
        boxes.clear();
        taskbar.clear();
        const uint32_t code = Run({Plugin("echo NEW 1", c.location), Set("AFTER", "1")}, {}, {"NEW", "AFTER"});
        EXPECT_EQ(code, 0u) << c.location;
        EXPECT_EQ(GetVariable("AFTER"), "1") << c.location << ": the next statement runs";
        EXPECT_EQ(GetVariable("NEW"), c.found ? "1" : "") << c.location;
        if (c.found) {
            EXPECT_TRUE(boxes.empty()) << c.location;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.location;
        EXPECT_EQ(boxes[0].text,
                  "Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins "
                  "are installed.\r\rAction skipped");
        EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONHAND));
        // Each pair is show and error: the state is switched on without the error flag for the
        // box, then off again.
        EXPECT_EQ(taskbar, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}})) << "a pause box";
    }
}

// Whatever the library shows belongs to the wizard window on screen, or to none.
TEST_F(PluginStatementTest, LibraryGetsTheWizardWindowAsOwner) {
    const HWND wizard = ui::ApplicationWindow();
    ASSERT_NE(wizard, nullptr);
    for (HWND shown : {HWND(nullptr), wizard}) {
        onStatement = [shown](int index) {
            // The handle is set just before statement 0, the plug-in itself, runs. The library
            // reports the owner it was given as a decimal number, so no window is expected as "0".
            if (index == 0) Executor().DialogWindowHandle = shown;
        };
        Run({Plugin("window")}, {}, {"WINDOW"});
        EXPECT_EQ(GetVariable("WINDOW"), std::to_string(reinterpret_cast<uintptr_t>(shown)));
    }
}

TEST_F(PluginStatementTest, EmptyOutputKeepsTheStoreOrEndsTheRunWithAbortOnError) {
    for (const char* abortOnError : {"FALSE", "TRUE"}) {
        boxes.clear();
        const bool abort = std::string(abortOnError) == "TRUE";
        // The same script is run twice. With "FALSE" the empty output is passed over without a
        // box, KEEP survives and AFTER is set; with "TRUE" a single box is shown and AFTER stays
        // empty, though KEEP is still unchanged.
        Run({Set("ABORTONERROR", abortOnError), Set("KEEP", "k"), Plugin("zero"), Set("AFTER", "1")}, {},
            {"KEEP", "AFTER"});
        EXPECT_EQ(GetVariable("KEEP"), "k");
        EXPECT_EQ(GetVariable("AFTER"), abort ? "" : "1") << abortOnError;
        ASSERT_EQ(boxes.size(), abort ? 1u : 0u) << abortOnError;
        if (abort) {
            EXPECT_NE(boxes[0].text.find("General setup failure"), std::string::npos) << boxes[0].text;
        }
    }
}

// The cancel reaches the library through its callback, which then stops; its output still counts, but
// the cancel and the failure recorded for it stay.
TEST_F(PluginStatementTest, CancelTellsTheLibraryToStop) {
    onStatement = [](int index) {
        // Set just before statement 1, the plug-in, starts, so the library meets the cancel while
        // it is working.
        if (index == 1) SetVariable("QORN_IsCancelled", "TRUE", "Test");
    };
    Run({Set("ABORTONERROR", "FALSE"), Plugin("slow 50"), Set("AFTER", "1")}, {}, {"STOPPED", "AFTER"});
    EXPECT_EQ(GetVariable("STOPPED"), "TRUE");
    // The failure is recorded even though ABORTONERROR is "FALSE"; that setting just lets the run
    // go on to AFTER.
    EXPECT_EQ(GetVariable("ABORTEDONERROR"), "TRUE");
    EXPECT_EQ(GetVariable("QORN_IsCancelled"), "TRUE");
    EXPECT_EQ(GetVariable("AFTER"), "1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Setup cancelled");
}

// A library that neither stops nor reports is ended by the watchdog; the output of the plug-in before it
// must not be taken for its own.
TEST_F(PluginStatementTest, StalledLibraryIsEndedAndLeavesTheStoreAsItWas) {
    onStatement = [](int index) {
        // Index 3 is the "hang" plug-in, after the three statements before it.
        if (index == 3) SetVariable("QORN_IsCancelled", "TRUE", "Test");
    };
    // LATER is set between the two plug-ins on purpose. The output of the first was made before
    // LATER had its value, so loading it a second time would undo "2" and show the mistake.
    Run({Set("ABORTONERROR", "FALSE"), Plugin("echo OLD 1"), Set("LATER", "2"), Plugin("hang"), Set("AFTER", "1")},
        {}, {"OLD", "LATER", "AFTER"});
    EXPECT_EQ(GetVariable("OLD"), "1");
    EXPECT_EQ(GetVariable("LATER"), "2") << "the earlier plug-in's output was loaded again";
    EXPECT_EQ(GetVariable("AFTER"), "1");
}

// Web media: the block is fetched first and holds the library; a library still missing is reported without
// asking for sources, and a fetch that fails under ABORTONERROR ends the run before the library runs.
TEST_F(PluginStatementTest, WebMediaBlockIsFetchedFirst) {
    // This mode makes the statement fetch its block through prepareMediaBlock before it looks for
    // the library.
    ScriptData().MediaMode = 2;
    const std::string source = SourceFolder("web");
    struct Case {
        const char* name;
        bool holdsLibrary, fetchFails;
        const char* abortOnError;
        const char* newValue;
        const char* box;
        bool nextRuns;
    };
    const Case cases[] = {
        {"fetched", true, false, "TRUE", "1", nullptr, true},
        {"library not in the block", false, false, "FALSE", "", "Unable to load plug-in library", true},
        {"fetch failed, going on", true, true, "FALSE", "1", "Download failed", true},
        {"fetch failed, ending the run", true, true, "TRUE", "", "Download failed", false},
    };
    for (const Case& c : cases) {
        boxes.clear();
        std::vector<std::string> fetched;
        RunLinks().prepareMediaBlock = [&](const std::string& block) {
            fetched.push_back(block);
            // The media folder is moved before the throw. That is why the third case shows the
            // download error and still gets NEW: the library is there, and ABORTONERROR is
            // "FALSE".
            EngineCache().MediaFolder = c.holdsLibrary ? source : folder / "empty\\";
            if (c.fetchFails) throw EngineError("Download failed");
        };
        // The variables keep their values between cases, so a leftover "1" could hide a statement
        // that didn't run.
        SetVariable("NEW", "", "Test");
        SetVariable("AFTER", "", "Test");
        Run({Set("ABORTONERROR", c.abortOnError), InMediaBlock(Plugin("echo NEW 1", "\\plug.dll"), "Block1"),
             Set("AFTER", "1")},
            {}, {"NEW", "AFTER"});
        // The block is asked for exactly once, whether the fetch works or not.
        EXPECT_EQ(fetched, (std::vector<std::string>{"Block1"})) << c.name;
        EXPECT_EQ(GetVariable("NEW"), c.newValue) << c.name;
        EXPECT_EQ(GetVariable("AFTER"), c.nextRuns ? "1" : "") << c.name;
        EXPECT_TRUE(browseTitles.empty()) << c.name;
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << c.name;
        if (c.box) {
            EXPECT_NE(boxes[0].text.find(c.box), std::string::npos) << c.name << ": " << boxes[0].text;
        }
    }
}

class InstalledSourcesTest : public PluginStatementTest {
protected:
    void SetUp() override {
        PluginStatementTest::SetUp();
        ScriptData().MediaMode = 3;
        // The registry outlasts a test, so the key is removed before as well as after. An entry
        // left by a broken-off run would otherwise count as a known source.
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    }
    void TearDown() override {
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
        PluginStatementTest::TearDown();
    }
    void RegisterUninstall(const std::string& folder) {
        HKEY key = nullptr;
        // The assertion returns from this helper alone, not from the calling test, and needs a
        // function that returns void.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The folder isn't registered as such: it has to be taken out of a quoted program path
        // that is followed by an argument.
        const std::string command = "\"" + folder + "uninstall.exe\" /remove";
        // The size of a REG_SZ value includes the terminating zero, hence the + 1.
        RegSetValueExA(key, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1));
        RegCloseKey(key);
    }
    // ALLUSERS is "FALSE" to go with a registration under the current user. The plug-in is
    // statement 2, the index that hooks in these tests refer to.
    uint32_t RunInBlock(const std::string& abortOnError = "FALSE") {
        return Run({Set("ALLUSERS", "FALSE"), Set("ABORTONERROR", abortOnError),
                    InMediaBlock(Plugin("echo NEW 1", "\\plug.dll"), "Block1"), Set("AFTER", "1")},
                   {}, {"NEW", "AFTER"});
    }
    static constexpr const char* kKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Flow Test";
};

TEST_F(InstalledSourcesTest, UninstallRegistrationThenSourcesOptionThenDataFolderDecide) {
    struct Case {
        const char* name;
        bool registered, patchSources, markerInDataDir;
        const char* winner;  // "registered", "patch" or "data"
    };
    // Each case adds one source to those of the case before, and the added one has to win: the
    // option beats the registration, and a marked data folder beats both.
    const Case cases[] = {
        {"registration", true, false, false, "registered"},
        {"sources option over registration", true, true, false, "patch"},
        {"data folder with the marker over both", true, true, true, "data"},
    };
    for (const Case& c : cases) {
        // All three folders hold the library, so NEW alone wouldn't tell them apart. The paths
        // left in DataDir and MediaFolder show which one was used.
        const std::string registered = SourceFolder(std::string("registered_") + c.name);
        const std::string patch = SourceFolder(std::string("patch_") + c.name);
        const std::string data = SourceFolder(std::string("data_") + c.name);
        // Just the marker is removed and the library stays. A data folder without the marker must
        // not be chosen, even though it could serve the plug-in.
        if (!c.markerInDataDir) DeleteFileA((data + ScriptData().ProductCode).c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
        if (c.registered) RegisterUninstall(registered);
        // The option is given without its trailing backslash, while the winner is compared with
        // it, so the statement has to add it.
        Startup().PatchSourcesDir = c.patchSources ? patch.substr(0, patch.size() - 1) : "";
        Startup().DataDir = data;
        // The run start points the media folder at the data folder; here it points elsewhere.
        onStatement = [this](int index) {
            // Done right before the plug-in, so that the right media folder at the end can come
            // only from the search for sources.
            if (index == 2) EngineCache().MediaFolder = folder / "nowhere\\";
        };
        SetVariable("NEW", "", "Test");
        RunInBlock();
        const std::string winner = c.winner == std::string("registered") ? registered
                                   : c.winner == std::string("patch")    ? patch
                                                                         : data;
        EXPECT_EQ(GetVariable("NEW"), "1") << c.name;
        EXPECT_EQ(Startup().DataDir, winner) << c.name;
        EXPECT_EQ(EngineCache().MediaFolder, winner) << c.name;
        EXPECT_TRUE(browseTitles.empty()) << c.name;
    }
}

// Without any known source folder the data folder is kept and the user is asked; a folder whose "data"
// folder holds the marker becomes the data folder.
TEST_F(InstalledSourcesTest, NoKnownSourcesAsksTheUserWithoutEmptyingTheDataFolder) {
    const std::string chosen = SourceFolder("chosen", true);
    const std::string wrong = folder / "wrong\\";
    CreateDirectoryA(wrong.c_str(), nullptr);
    // The first answer is a folder without the marker, which leads to a second question. The
    // second is given without a trailing backslash and holds the marker in its "data" folder.
    browseAnswers = {wrong, chosen.substr(0, chosen.size() - 1)};
    const std::string dataBefore = Startup().DataDir;
    RunInBlock();
    // One title for each of the two questions, both with the same text.
    EXPECT_EQ(browseTitles, (std::vector<std::string>(2, "Please locate your original setup sources to continue operation")));
    EXPECT_EQ(Startup().DataDir, chosen + "data\\");
    EXPECT_EQ(EngineCache().MediaFolder, chosen + "data\\");
    EXPECT_EQ(GetVariable("NEW"), "1");
    EXPECT_NE(dataBefore, "");
}

// With no source folder known, the search must not turn the paths relative: the data folder would be lost
// for the rest of the run, and a library lying in the working folder would be loaded.
TEST_F(InstalledSourcesTest, UnknownSourcesNeitherEmptyTheDataFolderNorUseTheWorkingFolder) {
    // This folder holds the marker and Block1\plug.dll, so any path that became relative would
    // find a complete source here and set NEW.
    const std::string working = SourceFolder("working");
    const std::string dataBefore = Startup().DataDir;
    {
        // The working folder is changed for this block alone and is back before the checks.
        ScopedCurrentFolder inWorking(working);
        RunInBlock();
    }
    // No answer was prepared, so the single question counts as cancelled and isn't repeated.
    EXPECT_EQ(browseTitles.size(), 1u);
    EXPECT_EQ(GetVariable("NEW"), "") << "a library of the working folder was loaded";
    EXPECT_EQ(Startup().DataDir, dataBefore);
    EXPECT_EQ(GetVariable("AFTER"), "1");
}

TEST_F(InstalledSourcesTest, SourcesNotFound) {
    struct Case {
        const char* name;
        bool silent;
        const char* abortOnError;
        size_t browsed;
        const char* box;  // the one box shown, or nothing
        bool nextRuns;
    };
    // Whether the user is asked depends on SILENT, and whether the run goes on depends on
    // ABORTONERROR. A cancelled question leads to the box about the missing library if the run
    // goes on, or to the box about the sources if it ends. The silent run ends with neither a
    // question nor a box.
    const Case cases[] = {
        {"cancelled, going on", false, "FALSE", 1, "Unable to load plug-in library", true},
        {"cancelled, ending the run", false, "TRUE", 1,
         "Original setup sources required to complete operation, sources not found", false},
        {"silent, ending the run", true, "TRUE", 0, nullptr, false},
    };
    for (const Case& c : cases) {
        boxes.clear();
        browseTitles.clear();
        SetVariable("AFTER", "", "Test");
        const uint32_t code = Run({Set("SILENT", c.silent ? "TRUE" : "FALSE"), Set("ALLUSERS", "FALSE"),
                                   Set("ABORTONERROR", c.abortOnError),
                                   InMediaBlock(Plugin("echo NEW 1", "\\plug.dll"), "Block1"), Set("AFTER", "1")},
                                  {}, {"NEW", "AFTER"});
        EXPECT_EQ(browseTitles.size(), c.browsed) << c.name;
        EXPECT_EQ(GetVariable("AFTER"), c.nextRuns ? "1" : "") << c.name;
        // A run ended for lack of sources returns 11, and one that went on returns 0.
        EXPECT_EQ(code, c.nextRuns ? 0u : 11u) << c.name;
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << c.name;
        if (c.box) {
            EXPECT_NE(boxes[0].text.find(c.box), std::string::npos) << c.name << ": " << boxes[0].text;
        }
    }
}

// The real engine under Wine with the library in its support archive.
class PluginEngineTest : public ::testing::Test {
protected:
    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};

    // Runs the statements in a built setup; a failing check ends the run with 2000 + its index, a run whose
    // checks all held with 1000.
    uint32_t RunChecked(std::vector<Stmt> statements, const std::vector<Stmt>& checks,
                        const std::string& arguments = "/S") {
        // Each check becomes three statements: a condition that holds when something is wrong, the
        // exit code for it, and the end of the condition. If the third check fails, the engine
        // returns 2002, so the code alone names the check.
        for (size_t i = 0; i < checks.size(); ++i) {
            statements.push_back(checks[i]);
            statements.push_back(ExitWith(std::to_string(2000 + i)));
            statements.push_back({"End", {}});
        }
        // Reached when no check has ended the run. The value differs from 0 and from the 11 of an
        // aborted run, so neither can pass for success.
        statements.push_back(ExitWith("1000"));
        SetupSpec spec;
        spec.script = std::string("product\n  code {4D2E8C3B-69F5-4A1C-8B7E-2F3A4B5C6D7E}\n  title Plugin Product\n") +
                      "plugin " + kKind + "\n" + ScriptText(statements);
        // Both libraries are put in the support archive, so a statement can pick one by its file
        // name.
        spec.support = {{"plug.dll", PluginBytes()},
                        {"noexport.dll", ReadFileBytes(BinaryDir() + "tests\\kvt_test_plugin_noexport.dll")}};
        // Waits for the engine to end and returns its exit code, so it can't serve a test that has
        // to answer a box meanwhile.
        return RunEngine(BuildSetup(setup, spec), arguments, temp.path()).process.exitCode;
    }
};

// Checks that end the run: the variable differs from value, or is defined.
Stmt Differs(const std::string& name, const std::string& value) { return IfStmt(name, "0", value, true); }
Stmt Defined(const std::string& name) { return IfStmt(name, "5", ""); }

TEST_F(PluginEngineTest, OutputReplacesTheWholeStore) {
    // "echo" hands back the store with NEW added, so KEEP and the product title are still there.
    EXPECT_EQ(RunChecked({Set("KEEP", "k"), Plugin("echo NEW 1"), Declare("NEW")},
                         {Differs("NEW", "1"), Differs("KEEP", "k"), Differs("TITLE", "Plugin Product")}),
              1000u);
    // "single" returns ONLY and nothing else, and the other variables are gone afterwards: output
    // replaces the store and isn't merged into it.
    EXPECT_EQ(RunChecked({Set("KEEP", "k"), Plugin("single ONLY x"), Declare("ONLY")},
                         {Differs("ONLY", "x"), Defined("KEEP"), Defined("TITLE")}),
              1000u);
    // The parameter text goes over as stored: the library hands back its references with "%" for "$".
    EXPECT_EQ(RunChecked({Plugin("raw P $TITLE$"), Declare("P")}, {Differs("P", "%TITLE%")}), 1000u);
}

TEST_F(PluginEngineTest, FailingLibrariesLeaveTheStoreAndTheRunGoesOn) {
    // Each failure gets its own setup and engine process, so a crash in one can't affect the next.
    // The checks are the same for all: KEEP is unchanged, AFTER shows that the run went on, and
    // the declared NEVER and NEW are still empty.
    for (const Stmt& failing : {Plugin("fail"), Plugin("echo NEW 1", "noexport.dll"), Plugin("crash1"),
                                Plugin("crash2"), Plugin("overflow"), Plugin("huge")}) {
        EXPECT_EQ(RunChecked({Set("KEEP", "k"), failing, Set("AFTER", "1"), Declare("NEVER"), Declare("NEW")},
                             {Differs("KEEP", "k"), Differs("AFTER", "1"), Differs("NEVER", ""), Differs("NEW", "")}),
                  1000u)
            << failing.fields[0] << " " << failing.fields[1];
    }
}

TEST_F(PluginEngineTest, ProgressOutputLengthAndUnloading) {
    // The values left behind are those of the last of three steps: progress 30 and the text "step
    // 3", within limits of 1 and 100.
    EXPECT_EQ(RunChecked({Set("ABORTONERROR", "FALSE"), Plugin("slow 3"), Declare("QORN_thProgress"), Declare("QORN_thProgressText"),
                          Declare("QORN_thMax"), Declare("QORN_thMin")},
                         {Differs("QORN_thProgress", "30"), Differs("QORN_thProgressText", "step 3"),
                                              Differs("QORN_thMax", "100"), Differs("QORN_thMin", "1")}),
              1000u);
    // NZ has to be exactly "AB", so a single character taken over from behind the output would
    // fail the check.
    EXPECT_EQ(RunChecked({Plugin("nozero"), Declare("NZ")}, {Differs("NZ", "AB")}), 1000u);
    // The library counts its calls. Had it stayed loaded, the second call would give 2; 1 both
    // times shows that it was unloaded in between. FIRST keeps the first count, which the second
    // call overwrites.
    EXPECT_EQ(RunChecked({Plugin("count"), Set("FIRST", "$CALLS$"), Plugin("count"), Declare("CALLS")},
                         {Differs("FIRST", "1"), Differs("CALLS", "1")}),
              1000u);
}

TEST_F(PluginEngineTest, MissingLibraryInAMediaBlockEndsASilentRunWithoutAPrompt) {
    // No check is needed: going on would return 1000, and a prompt would keep the engine waiting,
    // so 11 shows that the run ended by itself.
    EXPECT_EQ(RunChecked({Set("ABORTONERROR", "TRUE"), InMediaBlock(Plugin("echo NEW 1", "\\plug.dll"), "Block1")}, {}),
              11u);
}

// A message box of the engine process: its text, after which OK is pressed.
std::string AnswerMessageBox(DWORD processId, DWORD timeoutMs) {
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindVisibleBox(processId)) != nullptr; }, "the engine showed a message box",
              timeoutMs);
    // Returned in place of the text, so that the caller's comparison fails with a readable value
    // and no message goes to a null window.
    if (!box) return "(no box)";
    char text[1024] = {};
    // Read before OK is pressed, since the box and its text are gone afterwards.
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    // Posted, not sent, so the test doesn't wait for the other process to handle it.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return text;
}

// Not silent: the box about the missing library is shown, and once it is answered the run goes on.
TEST_F(PluginEngineTest, MissingLibraryShowsItsBoxAndTheRunGoesOn) {
    // Built by hand because the engine has to keep running while the test answers its box;
    // RunChecked would wait for an end that never comes.
    SetupSpec spec;
    spec.script = std::string("product\n  code {4D2E8C3B-69F5-4A1C-8B7E-2F3A4B5C6D7E}\n  title Plugin Product\n") +
                  "plugin " + kKind + "\n" + ScriptText({Plugin("echo NEW 1", "missing.dll"), ExitWith("1000")});
    const std::string exe = BuildSetup(setup, spec);
    // The empty arguments leave out the "/S" that RunChecked passes by default, so the box
    // appears.
    StartedProcess engine(QuoteArgument(exe), "", TempDirEnvironment(temp.path()));
    ASSERT_TRUE(engine.started()) << engine.startError();
    EXPECT_EQ(AnswerMessageBox(engine.id(), kHangCeilingMs),
              "Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins "
              "are installed.\r\rAction skipped");
    const ProcessResult result = engine.Wait(kHangCeilingMs);
    EXPECT_FALSE(result.timedOut);
    // The code is set by the statement after the plug-in, so 1000 proves that the run went on once
    // the box was answered.
    EXPECT_EQ(result.exitCode, 1000u);
}

} // namespace
