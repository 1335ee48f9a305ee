// The external user interface: which installer messages become boxes, what the handler answers, the
// action text and position it reports, and how a cancel reaches the installer.
#include "services/msi_run.h"
#include "services/msi_ui_handler.h"

#include "base/message_table.h"
#include "script/script_globals.h"
#include "script/variables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Box {
    HWND owner;
    std::string text, caption;
    UINT style;
};

struct Report {
    std::string text;
    int64_t position, max, min;
};

// The reporting callback is a plain function and cannot reach the fixture, so its record and its
// answer are global and SetUp resets them.
std::vector<Report> reports;
bool keepGoing = true;

bool RecordReport(const std::string& text, int64_t position, int64_t max, int64_t min) {
    reports.push_back({text, position, max, min});
    return keepGoing;
}

// Packs a message as the installer does, with the kind in the top byte and the box style below:
// Kind(2, MB_RETRYCANCEL) is 0x02000005.
constexpr UINT Kind(UINT kind, UINT style = 0) { return (kind << 24) | style; }

class MsiUiHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Also clears MsiQuiet, which the box tests leave switched on.
        MsiUi() = MsiUiGlobals{};
        MsiUi().MsiBoxCaption = "Probe Setup";
        // Not a real window; it is only compared with the owner passed to the box, which the
        // replaced messageBox never opens.
        MsiRun().MsiOwnerWindow = reinterpret_cast<HWND>(0x1234);
        MsiRun().MsiLastMessage.clear();
        MsiRun().MsiFailureBoxes.clear();
        reports.clear();
        keepGoing = true;
        MsiUiLinks().messageBox = [this](HWND owner, const std::string& text, const std::string& caption, UINT style) {
            boxes.push_back({owner, text, caption, style});
            taskbar.push_back("box");
            return answer;
        };
        // Writes into the same list as the box hook, so the order of taskbar changes and box can
        // be checked.
        MsiUiLinks().taskbarState = [this](bool show, bool error) {
            taskbar.push_back(show ? (error ? "error" : "paused") : "restored");
        };
    }
    // The hooks capture the fixture and must be gone before it is destroyed.
    void TearDown() override { ResetMsiUiLinks(); }

    int Send(UINT type, const char* message, bool withContext = true) {
        // The context pointer is the reporting function itself. A null context stands for a
        // handler with nobody to report to.
        return MsiExternalUiHandler(withContext ? reinterpret_cast<void*>(&RecordReport) : nullptr, type, message);
    }

    std::vector<Box> boxes;
    std::vector<std::string> taskbar;
    // IDRETRY is 4, so a box's answer cannot be mistaken for the quiet answers 0 and 1.
    int answer = IDRETRY;
};

// One kind of message with its expected look and answers. Not every error-like kind behaves alike:
// kind 1 leaves the taskbar alone, and kind 7 has the error icon but does not set the last
// message.
struct BoxCase {
    UINT kind;
    const char* prefix;  // nullptr: the message alone
    UINT icon;
    const char* taskbar; // state around the box, nullptr for none
    int quietResult;
    bool lastMessage;
};

class MsiUiBoxTest : public MsiUiHandlerTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MsiUiBoxTest, ShowsTheBoxOrAnswersQuietly) {
    const BoxCase& c = GetParam();
    EXPECT_EQ(Send(Kind(c.kind, MB_RETRYCANCEL), "Disk trouble."), IDRETRY);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(boxes[0].caption, "Probe Setup");
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_RETRYCANCEL) | c.icon);
    EXPECT_EQ(boxes[0].text, c.prefix ? std::string(c.prefix) + "\r\rDisk trouble." : "Disk trouble.");
    // The state is set before the box opens and restored after it closes; without a state the box
    // is the only entry.
    if (c.taskbar) EXPECT_EQ(taskbar, (std::vector<std::string>{c.taskbar, "box", "restored"}));
    else EXPECT_EQ(taskbar, std::vector<std::string>{"box"});
    EXPECT_EQ(MsiRun().MsiLastMessage, c.lastMessage ? "Disk trouble." : "");

    // The same message again, now quiet: the box count must stay at 1, and the answer comes from
    // the table instead of the user.
    MsiUi().MsiQuiet = true;
    EXPECT_EQ(Send(Kind(c.kind, MB_RETRYCANCEL), "Disk trouble."), c.quietResult);
    EXPECT_EQ(boxes.size(), 1u);
    // A failure's text is kept for the trace whether it was shown or answered quietly.
    const bool failure = c.icon == MB_ICONHAND;
    EXPECT_EQ(MsiRun().MsiFailureBoxes,
              failure ? std::vector<std::string>(2, boxes[0].text) : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, MsiUiBoxTest,
    ::testing::Values(BoxCase{0, "Fatal Error", MB_ICONHAND, "error", 0, true},
                      BoxCase{1, "Error", MB_ICONHAND, nullptr, 1, true},
                      BoxCase{2, "Warning", MB_ICONEXCLAMATION, "paused", 1, false},
                      BoxCase{3, nullptr, MB_ICONQUESTION, "paused", 1, false},
                      BoxCase{7, "Out of Disk Space", MB_ICONHAND, "error", 1, false}));

TEST_F(MsiUiHandlerTest, QuietKindsAnswerWithoutBoxes) {
    // 1 is IDOK. 0 tells the installer that the handler did nothing with the message, which is
    // also the answer to a kind that does not exist, such as 200.
    const std::pair<UINT, int> expected[] = {{4, 1}, {6, 0}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {5, 0}, {15, 0}, {200, 0}};
    for (const auto& [kind, result] : expected) EXPECT_EQ(Send(Kind(kind), "x"), result) << kind;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MsiUiHandlerTest, ReportsActionTextAndPositionAfterEveryMessage) {
    // The reset sets a range of 1000 with position 0, the action message supplies the text after
    // the action's name, and the last message adds 300. All three values must be remembered
    // between calls, since each message brings only a part of them.
    Send(Kind(10), "1: 0 2: 1000 3: 0 4: 0");
    Send(Kind(8), "Action 10:20:30: InstallFiles. Copying new files");
    Send(Kind(10), "1: 2 2: 300");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].text, "Copying new files");
    EXPECT_EQ(reports[2].position, 300);
    EXPECT_EQ(reports[2].max, 1000);
    EXPECT_EQ(reports[2].min, 0);
    // Without a context the message is handled, but no fourth report appears.
    Send(Kind(4), "info", false);
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(MsiUiHandlerTest, ACancelMakesEveryAnswerCancelAfterTheBoxCloses) {
    keepGoing = false;
    answer = IDOK;
    // The box is still shown and answered with OK, but the report made afterwards asks to stop,
    // and that outranks the user's answer. The progress message below shows that the cancel does
    // not depend on a box.
    EXPECT_EQ(Send(Kind(2, MB_OK), "Careful"), IDCANCEL);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Send(Kind(10), "1: 2 2: 5"), IDCANCEL);
}

TEST(ReportMsiProgressTest, WritesTheProgressVariablesAndTellsACancel) {
    GlobalVariables().SetValue("QORN_thCancelled", "FALSE");
    EXPECT_TRUE(ReportMsiProgress("Copying", 5, 10, 0));
    EXPECT_EQ(GetVariable("QORN_thProgress"), "5");
    EXPECT_EQ(GetVariable("QORN_thMax"), "10");
    EXPECT_EQ(GetVariable("QORN_thMin"), "0");
    EXPECT_EQ(GetVariable("QORN_thProgressText"), "Copying");
    // Only exactly "FALSE" lets the installer go on.
    GlobalVariables().SetValue("QORN_thCancelled", "false");
    EXPECT_FALSE(ReportMsiProgress("Copying", 6, 10, 0));
    GlobalVariables().SetValue("QORN_thCancelled", "TRUE");
    EXPECT_FALSE(ReportMsiProgress("Copying", 6, 10, 0));
}

} // namespace
