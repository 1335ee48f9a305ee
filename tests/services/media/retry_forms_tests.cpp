// The three retry forms on the display: their texts, the answers their timers give when the user leaves them
// alone, Escape and the close button, and the paused taskbar state while one is up.
#include "dialogs/retry_forms.h"
#include "script/taskbar_state.h"
#include "script/variables.h"
#include "base/message_table.h"
#include "ui/application.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Takes the calls meant for the taskbar button and answers S_OK to each, so the forms run without
// touching a real button.
class RecordingTaskbar : public script::TaskbarButtonAccess {
public:
    HRESULT SetProgressState(HWND, int state) override {
        states.push_back(state);
        return S_OK;
    }
    HRESULT SetOverlayIcon(HWND, HICON, const std::wstring&) override { return S_OK; }
    HRESULT SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
    std::vector<int> states;
};

// Runs `action` on the main thread once the form's message loop is running.
std::function<void()>& PendingAction() {
    // A timer procedure gets no context argument, so the action waits here. There is room for one
    // action at a time.
    static std::function<void()> action;
    return action;
}

void CALLBACK RunPendingAction(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer set with SetTimer repeats until it is killed. It goes first, so that the action runs
    // once even if it lets further messages through.
    KillTimer(nullptr, id);
    if (PendingAction()) PendingAction()();
}

void WhileShown(std::function<void()> action) {
    PendingAction() = std::move(action);
    // Without a window the timer message is delivered by whatever message loop this thread runs
    // next, which is the form's own loop inside Ask. The call must therefore come before Ask.
    SetTimer(nullptr, 0, 300, RunPendingAction);
}

// Matches the exact caption among top-level windows and gives null while no such window exists.
HWND FormWindow(const std::string& caption) { return FindWindowA(nullptr, caption.c_str()); }

// The child window of a form that shows `text`; the first child when text is empty.
HWND ChildWithText(HWND form, const std::string& text) {
    struct Search {
        const std::string& text;
        HWND found = nullptr;
    } search{text};
    EnumChildWindows(
        form,
        [](HWND child, LPARAM context) -> BOOL {
            auto* search = reinterpret_cast<Search*>(context);
            char buffer[256] = {};
            GetWindowTextA(child, buffer, sizeof buffer);
            // TRUE goes on to the next child and FALSE ends the search. Texts are compared as read
            // into the buffer, so one longer than 255 characters would not match.
            if (!search->text.empty() && search->text != buffer) return TRUE;
            search->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Escape as the form's message loop sees it: a key message to one of its controls.
std::function<void()> PressEscape(int caption) {
    // The window is looked up when the action runs, since the form is not yet shown when the
    // action is made. The key is posted, not sent, so that it passes through the message loop,
    // where the form can act on it.
    return [caption] { PostMessageA(ChildWithText(FormWindow(SetupMessages[caption]), ""), WM_KEYDOWN, VK_ESCAPE, 0); };
}

class RetryFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        script::TaskbarLinks().taskbar = [this] { return &taskbar; };
        // Gives the mode a known value, so that a test can see it change to PAUSE and come back.
        SetVariable("PROGRESSMODE", "NORMAL", "test");
    }
    void TearDown() override {
        // The link holds a pointer to this fixture and the pending action may refer to a test's
        // locals, so neither may stay behind.
        script::ResetTaskbarLinks();
        PendingAction() = nullptr;
    }
    RecordingTaskbar taskbar;
};

TEST_F(RetryFormsTest, DownloadFormLeftAloneResumesWithThePausedTaskbarMeanwhile) {
    TkvtProxyEx form;
    // Later than the 300 ms of WhileShown, so the action sees the form before its timer answers.
    form.Timer->SetInterval(700);
    std::string modeWhileShown, caption, label;
    // The values are copied while the form is up and compared after Ask has returned. If no window
    // has the caption, the text stays empty and the comparison fails.
    WhileShown([&] {
        modeWhileShown = GetVariable("PROGRESSMODE");
        char text[256] = {};
        GetWindowTextA(FormWindow(SetupMessages[68]), text, sizeof text);
        caption = text;
        label = form.Resume->Caption();
    });
    EXPECT_EQ(form.Ask(), ui::mrOk);
    EXPECT_TRUE(form.Resume->Checked());
    EXPECT_EQ(caption, SetupMessages[68]);
    EXPECT_EQ(label, SetupMessages[87]);
    EXPECT_EQ(modeWhileShown, "PAUSE");
    EXPECT_EQ(GetVariable("PROGRESSMODE"), "NORMAL");
    // The timer must be stopped once it has answered, or it would keep firing after the form is
    // gone.
    EXPECT_FALSE(form.Timer->Enabled());
}

TEST_F(RetryFormsTest, ExtractFormLeftAloneDownloadsEvenAfterTheUserPickedExtract) {
    TkvtExtract form;
    form.Timer->SetInterval(700);
    // The choice is made at about 300 ms and the form's timer answers at 700 ms, so the timer has
    // to overrule a choice that was made but not confirmed.
    WhileShown([&] { form.Extract->SetChecked(true); });
    EXPECT_EQ(form.Ask(), ui::mrOk);
    EXPECT_TRUE(form.Download->Checked());
    EXPECT_FALSE(form.Extract->Checked());
}

TEST_F(RetryFormsTest, EscapeAndCloseGiveEachFormsCancelResult) {
    struct Case {
        const char* name;
        std::function<int()> ask;
        std::function<void()> act;
        int expected;
    };
    TkvtProxyEx downloadForm;
    TkvtProxy proxyForm;
    TkvtExtract extractForm;
    const auto close = [](int caption) { return [caption] { PostMessageA(FormWindow(SetupMessages[caption]), WM_CLOSE, 0, 0); }; };
    // The proxy form is the one that tells the two apart: Escape means No, while the close button
    // means Cancel. It shares caption 68 with the download form, which works because only one form
    // is up at a time.
    const Case cases[] = {
        {"download, Escape", [&] { return downloadForm.Ask(); }, PressEscape(68), ui::mrCancel},
        {"proxy, Escape", [&] { return proxyForm.Ask(); }, PressEscape(68), ui::mrNo},
        {"extract, Escape", [&] { return extractForm.Ask(); }, PressEscape(76), ui::mrCancel},
        {"download, close", [&] { return downloadForm.Ask(); }, close(68), ui::mrCancel},
        {"proxy, close", [&] { return proxyForm.Ask(); }, close(68), ui::mrCancel},
        {"extract, close", [&] { return extractForm.Ask(); }, close(76), ui::mrCancel},
    };
    // Each form is asked twice, so a result or state left from the Escape case would show up in
    // the close case.
    for (const Case& c : cases) {
        WhileShown(c.act);
        EXPECT_EQ(c.ask(), c.expected) << c.name;
    }
}

TEST_F(RetryFormsTest, ProxyFormHandsBackWhatTheUserTyped) {
    std::string proxy = "old.proxy", port = "8080", user = "u", password = "p";
    WhileShown([] {
        // The form is filled with the caller's values; the user changes the server and presses Yes.
        HWND form = FormWindow(SetupMessages[68]);
        // A failed assertion in here leaves only the action, not the test itself.
        ASSERT_NE(form, nullptr);
        // The server field is recognised by the value it was filled with, so this also checks that
        // the caller's proxy reached the form.
        HWND server = ChildWithText(form, "old.proxy");
        ASSERT_NE(server, nullptr);
        SetWindowTextA(server, "new.proxy");
        PostMessageA(server, WM_KEYDOWN, VK_RETURN, 0);
    });
    // The four strings are passed by reference and serve as both input and output: the edited one
    // must change and the other three come back as they were.
    EXPECT_EQ(AskRetryProxy(proxy, port, user, password), ui::mrYes);
    EXPECT_EQ(proxy, "new.proxy");
    EXPECT_EQ(port, "8080");
    EXPECT_EQ(user, "u");
    EXPECT_EQ(password, "p");
}

} // namespace
