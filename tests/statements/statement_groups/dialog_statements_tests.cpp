// The dialog and message statements in the executor: the wizard result and direction, the message box's
// styles and answers, balloon time-outs, the tray flags, and what a silent run leaves.
#include "executor_fixture.h"

#include "base/startup_state.h"
#include "script/run_state.h"

namespace {

using namespace kvt::test;

using DialogStatementsTest = ExecutorFixture;

// Runs short statement lists through the fixture's executor with the message box, balloon, tray
// and taskbar links replaced by recording lambdas, then compares the recordings with the script
// variables and executor state left behind. Answers travel the other way: a message box lambda
// returns a button id and dialogResults supplies dialog answers in order, and the statements turn
// both into variables. Links and the onStatement hook have to be in place before Run. Box builds a
// message box statement whose title and text contain $T$, so a test can also see that they are
// expanded.
Stmt Box(const std::string& icon, const std::string& buttons, const std::string& result = "ANSWER") {
    return {"MessageBox", {"Title $T$", "Text $T$", icon, buttons, result}};
}

TEST_F(DialogStatementsTest, MessageBoxCodesGiveTheStyleAndTheAnswerIsStored) {
    // The answer need not fit the buttons: the last two rows return IDYES and IDABORT from an OK
    // box, so the stored name must follow the returned id alone. Codes 7 and 9 match no icon or
    // button set and leave plain MB_OK, which is zero.
    const struct {
        const char* icon;
        const char* buttons;
        UINT style;
        int answer;
        const char* stored;
    } cases[] = {
        {"0", "1", MB_ICONINFORMATION | MB_OK, IDOK, "OK"},
        {"1", "4", MB_ICONQUESTION | MB_YESNO, IDNO, "NO"},
        {"2", "5", MB_ICONEXCLAMATION | MB_YESNOCANCEL, IDCANCEL, "CANCEL"},
        {"3", "0", MB_ICONHAND | MB_ABORTRETRYIGNORE, IDIGNORE, "IGNORE"},
        {"0", "2", MB_ICONINFORMATION | MB_OKCANCEL, IDOK, "OK"},
        {"1", "3", MB_ICONQUESTION | MB_RETRYCANCEL, IDRETRY, "RETRY"},
        {"7", "9", MB_OK, IDYES, "YES"},
        {"3", "1", MB_ICONHAND | MB_OK, IDABORT, "ABORT"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<bool, bool>> states;
        // Both links are installed anew in each pass because they capture that pass's states and c
        // by reference.
        RunLinks().taskbarProgressState = [&](bool show, bool error) { states.emplace_back(show, error); };
        RunLinks().messageBox = [&](HWND, const std::string& text, const std::string& caption, UINT style) {
            boxes.push_back({text, caption, style});
            return c.answer;
        };
        // boxes belongs to the fixture and outlives the pass; without this the second case would
        // find two entries.
        boxes.clear();
        Run({{"Set Variable", {"T", "x"}}, Box(c.icon, c.buttons)});
        ASSERT_EQ(boxes.size(), 1u) << c.icon << c.buttons;
        EXPECT_EQ(boxes[0].style, c.style) << c.icon << c.buttons;
        EXPECT_EQ(boxes[0].caption, "Title x");
        EXPECT_EQ(boxes[0].text, "Text x");
        EXPECT_EQ(GetVariable("ANSWER"), c.stored) << c.icon << c.buttons;
        // Only the hand icon with a lone OK button is an error; every other box pauses the taskbar.
        const bool error = c.style == MB_ICONHAND;
        // MB_OK is zero, so the row {3, 1} has exactly the style MB_ICONHAND and expects the error
        // state, while {3, 0} adds the abort-retry-ignore bits and does not. The closing {false,
        // false} expects the state to be removed once the box is answered.
        EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{{true, error}, {false, false}})) << c.icon << c.buttons;
    }
}

TEST_F(DialogStatementsTest, MessageBoxWithoutAnOwnerWindowIsShownAgainWithoutOne) {
    std::vector<HWND> owners;
    // The hook runs ahead of the statement, so the box finds an owner handle already set. The
    // value 0x1234 is only recorded and compared, never used as a window.
    onStatement = [](int) { Executor().DialogWindowHandle = reinterpret_cast<HWND>(0x1234); };
    RunLinks().messageBox = [&](HWND owner, const std::string&, const std::string&, UINT) {
        owners.push_back(owner);
        // Zero is how the Windows message box call reports failure. Returning it whenever there is
        // an owner forces the second call with a null owner, and that call's IDOK becomes the
        // stored answer.
        return owner ? 0 : IDOK;
    };
    Run({Box("0", "1")});
    EXPECT_EQ(owners, (std::vector<HWND>{reinterpret_cast<HWND>(0x1234), nullptr}));
    EXPECT_EQ(GetVariable("ANSWER"), "OK");
}

TEST_F(DialogStatementsTest, MessageBoxCodeThatIsNoNumberEndsTheRun) {
    Run({Box("x", "1"), {"Set Variable", {"AFTER", "ran"}}});
    EXPECT_FALSE(VariableExists("AFTER"));
    EXPECT_FALSE(VariableExists("ANSWER"));
}

TEST_F(DialogStatementsTest, BalloonTimeOutIsClampedAndAnUnknownIconKeepsTheLastOne) {
    std::vector<std::pair<int, int>> balloons;
    RunLinks().showBalloon = [&](const std::string&, const std::string&, int icon, int timeoutMs) {
        balloons.emplace_back(icon, timeoutMs);
    };
    // Icon codes 0 to 2 arrive as 1 to 3, and 9 repeats the 2 of the balloon before it, so the
    // order of these statements matters. Seconds become milliseconds between 10000 and 30000: 5
    // rises to the lower limit, 45 falls to the upper one, 20 passes through, and x, being no
    // number, gives the lower limit.
    Run({{"MessageBalloon", {"t", "m", "1", "5"}},
         {"MessageBalloon", {"t", "m", "9", "45"}},
         {"MessageBalloon", {"t", "m", "2", "x"}},
         {"MessageBalloon", {"t", "m", "0", "20"}}});
    EXPECT_EQ(balloons, (std::vector<std::pair<int, int>>{{2, 10000}, {2, 30000}, {3, 10000}, {1, 20000}}));
}

TEST_F(DialogStatementsTest, TrayFlagsCountOnlyWhenExactlyTrue) {
    std::vector<bool> icon;
    RunLinks().trayIcon = [&](bool visible, const std::string&) { icon.push_back(visible); };
    Run({{"System Tray", {"true", "-1", "", ""}}});
    EXPECT_TRUE(icon.empty());
    EXPECT_FALSE(Executor().MinimizedToTray);
    Run({{"System Tray", {"TRUE", "", "", ""}}});
    EXPECT_EQ(icon, std::vector<bool>{true});
    EXPECT_TRUE(Executor().MinimizedToTray);
    icon.clear();
    // The run before this one left MinimizedToTray true, so the false expected below has to come
    // from this statement. With the fourth flag also TRUE the icon is shown and then taken away
    // within the same statement.
    Run({{"System Tray", {"TRUE", "", "", "TRUE"}}});
    EXPECT_EQ(icon, (std::vector<bool>{true, false}));
    EXPECT_FALSE(Executor().MinimizedToTray);
}

TEST_F(DialogStatementsTest, SilentRunShowsNoBoxStoresNothingAndKeepsTheWindowHandleZero) {
    Startup().SilentMode = true;
    std::vector<bool> balloons;
    RunLinks().showBalloon = [&](const std::string&, const std::string&, int, int) { balloons.push_back(true); };
    // The real dialog runtime answers a silent display itself.
    ResetRunLinks();
    // Installed after ResetRunLinks so that this recorder is the link in force during the run.
    RunLinks().messageBox = [&](HWND, const std::string& text, const std::string& caption, UINT style) {
        boxes.push_back({text, caption, style});
        return IDOK;
    };
    Run({Box("0", "1"), {"MessageBalloon", {"t", "m", "0", "10"}},
         {"Display Dialog", {"Welcome", "SHOWN", "FALSE", ""}},
         {"Display Dialog", {"Welcome", "MODAL", "TRUE", ""}}});
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(VariableExists("ANSWER"));
    // A display that does not wait stores NOTMODAL and one that waits stores NEXT, as if the user
    // had gone on, so a script that branches on the result still moves forward.
    EXPECT_EQ(GetVariable("SHOWN"), "NOTMODAL");
    EXPECT_EQ(GetVariable("MODAL"), "NEXT");
    EXPECT_EQ(GetVariable("WINDOWHANDLE"), "0");
    EXPECT_EQ(Executor().DialogWindowHandle, nullptr);
}

TEST_F(DialogStatementsTest, HideDialogTakesTheDialogAwayAndLeavesItForTheNextDisplayToRelease) {
    struct State {
        std::string windowHandle, current, pending;
        bool ownerWindow;
        bool operator==(const State& other) const {
            return windowHandle == other.windowHandle && current == other.current && pending == other.pending &&
                   ownerWindow == other.ownerWindow;
        }
    };
    std::vector<State> states;
    // Takes a snapshot before each statement, so entry i shows the effect of statement i - 1. The
    // effect of the last statement is never seen, which is why the list ends with a Comment.
    onStatement = [&](int) {
        const ExecutorGlobals& executor = Executor();
        states.push_back({GetVariable("WINDOWHANDLE"), executor.CurrentDialogKey, executor.PendingDialogKey,
                          executor.DialogWindowHandle != nullptr});
    };
    Run({{"Hide Dialog", {}},                            // nothing on screen yet
         {"Display Dialog", {"One", "", "FALSE", ""}},  // shown without waiting: the fixture's window is 6
         {"Hide Dialog", {}},
         {"Comment", {}},
         {"Display Dialog", {"Two", "", "FALSE", ""}},  // releases the hidden one
         {"Comment", {}}});
    // The dialog keys are the zero-based positions of the Display Dialog statements: One is
    // statement 1 and Two is statement 4. Adding or moving a statement changes these keys as well
    // as the number of rows.
    const std::vector<State> expected = {
        {"0", "", "", false},       // before the first Hide Dialog
        {"0", "", "", false},       // nothing was hidden: no key becomes pending
        {"6", "1", "", true},       // the dialog on screen
        {"0", "", "1", false},      // hidden: its key waits for release
        {"0", "", "1", false},
        {"6", "4", "", true},       // the next display released it
    };
    // Fatal on a mismatch, because the loop below indexes states by the size of expected.
    ASSERT_EQ(states.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(states[i] == expected[i]) << "before statement " << i << ": WINDOWHANDLE " << states[i].windowHandle
                                              << ", current " << states[i].current << ", pending " << states[i].pending;
}

TEST_F(DialogStatementsTest, DisplayDialogStoresTheResultAndSteersTheWizard) {
    // The answers are used in order: One gets NEXT, Two gets BACK, One gets NEXT again and Two
    // gets Finish2. R2 therefore holds BACK for a while before FINISH2 replaces it.
    dialogResults = {"NEXT", "BACK", "NEXT", "Finish2"};
    Run({{"Wizard Loop", {}},
         {"Display Dialog", {"One", "R1", "FALSE", ""}},
         {"Display Dialog", {"Two", "R2", "FALSE", ""}},
         {"End", {}}});
    // BACK returns to the first page; a custom button keeps the direction, here out of the loop.
    EXPECT_EQ(shownDialogs, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(GetVariable("R1"), "NEXT");
    EXPECT_EQ(GetVariable("R2"), "FINISH2");
}

TEST_F(DialogStatementsTest, CustomButtonNameIsStoredInUpperCase) {
    dialogResults = {"Finish2"};
    Run({{"Display Dialog", {"One", "R", "TRUE", ""}}});
    EXPECT_EQ(GetVariable("R"), "FINISH2");
}

TEST_F(DialogStatementsTest, ConditionVariableDecidesWhetherTheDialogIsShown) {
    const struct {
        const char* value;  // nullptr: undefined
        const char* invert;
        bool shown;
    } cases[] = {{"TRUE", "FALSE", true}, {"FALSE", "FALSE", false}, {"TRUE", "TRUE", false}, {nullptr, "TRUE", true}};
    for (const auto& c : cases) {
        shownDialogs.clear();
        std::map<std::string, std::string> presets;
        if (c.value) presets["SHOWIT"] = c.value;
        // The sixth field inverts the condition: TRUE with inversion hides the dialog, while an
        // undefined variable counts as not true and with inversion shows it. For the undefined
        // case the name goes into the third argument instead of the presets.
        Run({{"Display Dialog", {"One", "R", "TRUE", "$SHOWIT$", "", c.invert}}}, presets, c.value ? std::vector<std::string>{} : std::vector<std::string>{"SHOWIT"});
        EXPECT_EQ(shownDialogs.size(), c.shown ? 1u : 0u) << (c.value ? c.value : "undefined") << " " << c.invert;
    }
}

} // namespace
