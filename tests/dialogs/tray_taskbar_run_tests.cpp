// The wizard's tray icon and taskbar button in real runs: the real engine with a compiled script, worked
// from this test through the messages the shell would send (the icon's callback message, the thumbnail
// button's command); and runs of the statement loop in this program with every link the composition root
// installs, where the taskbar object and the shell's icon calls are watched through their seams.
#include "dialog_fixture.h"
#include "executor_fixture.h"
#include "setup_fixture.h"

#include "base/os_identity.h"
#include "dialogs/dialog_runtime.h"
#include "dialogs/shared_resource_form.h"
#include "dialogs/taskbar_list.h"
#include "script/run_state.h"
#include "script/taskbar_state.h"
#include "startup/connect_engine.h"
#include "ui/controls/tray_icon.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace dlgtest;
using namespace kvt::test;

std::string Page(const char* name, const char* caption) {
    return "object " + std::string(name) + ": TPoolTemplate\n  Caption = '" + caption + "'\n"
           "  object NextButton: TButton\n    Left = 280\n    Top = 150\n    Width = 75\n    Height = 25\n"
           "    Caption = 'Next >'\n    Default = True\n    Tag = 1\n  end\n"
           "end\n";
}

std::map<std::string, std::string> Pages(const std::vector<std::pair<const char*, const char*>>& pages) {
    std::map<std::string, std::string> support;
    for (const auto& [name, caption] : pages) {
        support[std::string(name) + ".dfm"] = StoredDialog(Page(name, caption));
        support[std::string(name) + ".dfm.kvtf"] = "";
    }
    return support;
}

struct WindowSearch {
    DWORD process;
    std::string className;
    std::string caption;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process) return TRUE;
    char className[64] = {0};
    GetClassNameA(window, className, sizeof className);
    if (!search->className.empty() && search->className != className) return TRUE;
    if (!search->caption.empty() && WindowText(window) != search->caption) return TRUE;
    search->found.push_back(window);
    return TRUE;
}

// The top-level windows of a process, shown or not, by class and caption (empty: any).
std::vector<HWND> ProcessWindows(DWORD process, const std::string& className, const std::string& caption = "") {
    WindowSearch search{process, className, caption, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// What the shell sends the engine's tray icon when the user clicks it: the icon's callback message with
// the mouse message, to the window the icon was registered with. Only the wizard's icon listens to this
// callback number, so every message window of the engine may be told.
void ClickTrayIcon(DWORD process) {
    for (HWND window : ProcessWindows(process, "TKovaltaMessageWindow")) {
        PostMessageA(window, ui::TrayIcon::kCallbackMessage, 0, WM_LBUTTONDOWN);
        PostMessageA(window, ui::TrayIcon::kCallbackMessage, 0, WM_LBUTTONUP);
    }
}

const char* const kTrayScript =
    "product\n"
    "  title Tray Probe\n"
    "statement Display Dialog\n  field First\n  field PAGE1\n  field TRUE\n  field\n"
    "statement System Tray\n  field TRUE\n  field FALSE\n  field FALSE\n  field FALSE\n"
    "statement Display Dialog\n  field Second\n  field PAGE2\n  field TRUE\n  field\n"
    "statement Write to Text File\n  field $OUT$\n  field $PAGE1$|$PAGE2$\n  field FALSE\n"
    "statement Terminate with Exit Code\n  field 7\n";

TEST(TrayRun, ADialogShownWhileTheWizardSitsInTheTrayAppearsWhenTheIconIsClicked) {
    TempFolder setupFolder("kvttray");
    TempFolder temp("kvttraytemp");
    SetupSpec spec;
    spec.script = kTrayScript;
    spec.support = Pages({{"First", "First page"}, {"Second", "Second page"}});
    const std::string exe = BuildSetup(setupFolder, spec);
    const std::string out = temp / "result.txt";
    EngineRun run;
    std::thread engine([&] { run = RunEngine(exe, QuoteArgument("OUT=" + out), temp.path()); });

    bool firstShownAgain = true;
    [&] {
        HWND first = WaitForPage("First page");
        ASSERT_TRUE(first);
        const DWORD process = ProcessOf(first);
        Click(FindChild(first, "Next >"));
        // Hidden into the tray: the next page's display is put off until the user brings the wizard back.
        ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(first); }, "the first page hid into the tray"));
        ClickTrayIcon(process);
        HWND second = WaitForPage("Second page");
        ASSERT_TRUE(second) << "the put-off dialog did not appear";
        // The wizard comes back with the page the script is at, not the one it left.
        firstShownAgain = IsWindowVisible(first);
        Click(FindChild(second, "Next >"));
    }();
    engine.join();

    EXPECT_FALSE(firstShownAgain);
    EXPECT_EQ(run.process.exitCode, 7u);
    EXPECT_EQ(ReadFileBytes(out), "NEXT|NEXT\r\n");
}

// The icon of the System Tray statement, a page on screen: the wizard is minimised into the notification
// area and comes back by closing it and by a click on the icon.
const char* const kMinimiseScript =
    "product\n"
    "  title Tray Probe\n"
    "statement System Tray\n  field FALSE\n  field TRUE\n  field FALSE\n  field FALSE\n"
    "statement Wizard Loop\n"
    "statement Display Dialog\n  field Welcome\n  field PAGE1\n  field FALSE\n  field\n"
    "statement End\n"
    "statement Write to Text File\n  field $OUT$\n  field $PAGE1$\n  field FALSE\n"
    "statement Terminate with Exit Code\n  field 7\n";

TEST(TrayRun, WithATrayIconTheWizardMinimisesIntoTheTrayAndComesBackByCloseOrClick) {
    TempFolder setupFolder("kvttray");
    TempFolder temp("kvttraytemp");
    SetupSpec setup;
    setup.script = kMinimiseScript;
    setup.support = Pages({{"Welcome", "Tray page of $TITLE$"}});
    const std::string exe = BuildSetup(setupFolder, setup);
    const std::string out = temp / "result.txt";
    EngineRun run;
    std::thread engine([&] { run = RunEngine(exe, QuoteArgument("OUT=" + out), temp.path()); });

    bool hiddenByMinimise = false, backAfterClose = false, hiddenAgain = false, backAfterClick = false;
    auto shownAndRestored = [](HWND page) { return IsWindowVisible(page) && !IsIconic(page); };
    [&] {
        HWND page = WaitForPage("Tray page of Tray Probe");
        ASSERT_TRUE(page);
        PostMessageA(page, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        hiddenByMinimise = WaitUntil([&] { return !IsWindowVisible(page); }, "the minimised page hid");
        PostMessageA(page, WM_CLOSE, 0, 0);
        backAfterClose = WaitUntil([&] { return shownAndRestored(page); }, "the page came back on closing");
        PostMessageA(page, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        hiddenAgain = WaitUntil([&] { return !IsWindowVisible(page); }, "the page minimised again hid");
        ClickTrayIcon(ProcessOf(page));
        backAfterClick =
            WaitUntil([&] { return shownAndRestored(page); }, "the page came back on the tray click");
        SaveScreenshot(page, "wizard-tray-restored");
        Click(FindChild(page, "Next >"));
    }();
    engine.join();

    EXPECT_TRUE(hiddenByMinimise);
    EXPECT_TRUE(backAfterClose);
    EXPECT_TRUE(hiddenAgain);
    EXPECT_TRUE(backAfterClick);
    EXPECT_EQ(run.process.exitCode, 7u);
    EXPECT_EQ(ReadFileBytes(out), "NEXT\r\n");
}

const char* const kOnePageScript =
    "product\n"
    "  title Thumb Probe\n"
    "statement Display Dialog\n  field First\n  field PAGE1\n  field TRUE\n  field\n"
    "statement Write to Text File\n  field $OUT$\n  field $PAGE1$\n  field FALSE\n"
    "statement Terminate with Exit Code\n  field 7\n";

// The taskbar posts the thumbnail button's command to the window the button belongs to.
TEST(TaskbarRun, TheThumbnailButtonsClickOpensTheAboutBoxAndTheWizardGoesOn) {
    TempFolder setupFolder("kvtthumb");
    TempFolder temp("kvtthumbtemp");
    SetupSpec spec;
    spec.script = kOnePageScript;
    spec.support = Pages({{"First", "First page"}});
    const std::string exe = BuildSetup(setupFolder, spec);
    const std::string out = temp / "result.txt";
    EngineRun run;
    std::thread engine([&] { run = RunEngine(exe, QuoteArgument("OUT=" + out), temp.path()); });

    std::string aboutCaption;
    bool aboutOwnedByPage = false, dedicationShown = false;
    [&] {
        HWND first = WaitForPage("First page");
        ASSERT_TRUE(first);
        PostMessageA(first, WM_COMMAND, MAKEWPARAM(dialogs::kAboutThumbButtonId, THBN_CLICKED), 0);
        HWND about = WaitForMessageBox(GetWindowThreadProcessId(first, nullptr));
        ASSERT_TRUE(about) << "no About box";
        aboutCaption = WindowText(about);
        aboutOwnedByPage = GetWindow(about, GW_OWNER) == first;
        Answer(about, IDOK);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(about); }, "the About box closed"));
        // The dedication follows the box, as after the system menu's About item; the wizard waits for it.
        HWND dedication = WaitForPage("Kovalta Wizard");
        ASSERT_TRUE(dedication) << "no dedication after the About box";
        dedicationShown = true;
        PostMessageA(dedication, WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(first) != FALSE; },
                              "the page was enabled after the dedication"));
        Click(FindChild(first, "Next >"));
    }();
    engine.join();

    EXPECT_EQ(aboutCaption, "Kovalta Wizard");
    EXPECT_TRUE(aboutOwnedByPage);
    EXPECT_TRUE(dedicationShown);
    EXPECT_EQ(run.process.exitCode, 7u);
    EXPECT_EQ(ReadFileBytes(out), "NEXT\r\n");
}

// The taskbar object as the wizard uses it, recording what the run hands it (Wine's own object accepts
// every call and shows nothing).
class RecordingTaskbar : public dialogs::TaskbarObject {
public:
    HRESULT SetProgressState(HWND, int) override { return S_OK; }
    HRESULT SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
    HRESULT SetOverlayIcon(HWND, HICON, const std::wstring&) override { return S_OK; }
    HRESULT ThumbBarSetImageList(HWND, HIMAGELIST images) override {
        imageList = images;
        return S_OK;
    }
    HRESULT ThumbBarAddButtons(HWND window, UINT count, THUMBBUTTON*) override {
        buttonWindow = window;
        buttonCount = count;
        ++calls;
        return S_OK;
    }
    std::atomic<int> calls{0};
    HWND buttonWindow = nullptr;
    HIMAGELIST imageList = nullptr;
    UINT buttonCount = 0;
};

// Runs of the statement loop in this program with the real dialogs and the real shell behind every link
// the composition root installs; only the boxes and the restart are caught, as in every executor test.
class WiredRun : public ExecutorFixture {
protected:
    void SetUp() override {
        ExecutorFixture::SetUp();
        const ExecutorLinks caught = RunLinks();
        ConnectEngine();
        RunLinks().messageBox = caught.messageBox;
        RunLinks().restartWindows = caught.restartWindows;
        dialogs::InitDialogs(folder.path());
    }
    void TearDown() override {
        dialogs::FreeDialogs();
        Executor().DialogWindowHandle = nullptr;
        Executor().MinimizedToTray = false;
        ExecutorFixture::TearDown();
    }
    // The statement's dialog, loaded under its index as the start-up does.
    void LoadPage(int statement, const char* name, const char* caption) {
        dialogs::LoadDialog(std::to_string(statement), WriteDialog(folder.path(), name, Page(name, caption)));
    }
};

TEST_F(WiredRun, TheThumbnailButtonGoesToTheShownPageThroughTheTaskbarObject) {
    if (!IsWindows7OrLater()) GTEST_SKIP() << "no thumbnail toolbars before Windows 7";
    RecordingTaskbar taskbar;
    script::TaskbarLinks().taskbar = [&taskbar]() -> script::TaskbarButtonAccess* { return &taskbar; };
    LoadPage(0, "First", "Thumb page");
    HWND page = nullptr;
    Drive([&] { Run({{"Display Dialog", {"First", "PAGE1", "TRUE", ""}}}); },
          [&](DWORD thread) {
              page = WaitForWindow(thread, "Thumb page");
              ASSERT_TRUE(page);
              EXPECT_TRUE(WaitUntil([&] { return taskbar.calls > 0; }, "a thumbnail button was added"));
              Click(FindChild(page, "Next >"));
          });
    EXPECT_EQ(taskbar.calls, 1);
    EXPECT_EQ(taskbar.buttonWindow, page);
    EXPECT_EQ(taskbar.buttonCount, 1u);
    EXPECT_NE(taskbar.imageList, nullptr);
}

TEST_F(WiredRun, NoTrayIconIsLeftWhenTheRunEnds) {
    struct Notified {
        DWORD message;
        UINT id;
    };
    std::vector<Notified> notified;
    ui::TrayIconLinks().notify = [&notified](DWORD message, NOTIFYICONDATAA* data) {
        notified.push_back({message, data->uID});
        return Shell_NotifyIconA(message, data);
    };
    // The icon shown and left for the end of the run to take away.
    Run({{"System Tray", {"FALSE", "TRUE", "FALSE", "FALSE"}}});
    ui::ResetTrayIconLinks();

    ASSERT_FALSE(notified.empty());
    const UINT icon = notified.front().id;
    std::vector<DWORD> messages;
    for (const Notified& n : notified)
        if (n.id == icon) messages.push_back(n.message);
    ASSERT_NE(std::find(messages.begin(), messages.end(), static_cast<DWORD>(NIM_ADD)), messages.end());
    EXPECT_EQ(messages.back(), static_cast<DWORD>(NIM_DELETE)) << "the icon stayed in the notification area";
    EXPECT_EQ(dialogs::ImageListPool(), nullptr) << "the shared form outlived the run";
}

} // namespace
