/*
 * Turns readable form text into dialog files and works the wizard's windows through their handles.
 * Each search fills a small struct, hands its address to a Windows enumeration as LPARAM, and the
 * callback returns TRUE to go on or FALSE once it has stored a match. The waits repeat such a
 * search until a window appears or the time is up. Drive joins the parts: it starts the script on
 * a second thread and runs the blocking call on the caller's own thread.
 */
#include "dialog_fixture.h"

#include "ui/form_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace dlgtest {

using namespace kvt::test;

// The folder must end in a backslash, since the parts are simply joined. The text is parsed,
// written as a binary form stream and wrapped in a resource header; the rule file's name is the
// whole dialog name plus .kvtf.
std::string WriteDialog(const std::string& folder, const std::string& name, const std::string& formText, const char* rules) {
    const std::string path = folder + name + ".dfm";
    WriteFileBytes(path, ui::WrapFormResource("TPOOLTEMPLATE", ui::WriteFormStream(ui::ParseFormText(formText))));
    if (rules) WriteFileBytes(path + ".kvtf", rules);
    return path;
}

namespace {

struct WindowSearch {
    std::string caption;
    bool messageBox = false;
    HWND found = nullptr;
};

// The window class decides first, so a message box is not returned in a search for a page or the
// other way round. The caption is matched as a prefix, so an empty one fits any message box.
BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    char className[64] = {0};
    GetClassNameA(window, className, sizeof className);
    const bool isBox = lstrcmpA(className, "#32770") == 0;
    if (search->messageBox != isBox) return TRUE;
    if (WindowText(window).rfind(search->caption, 0) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

HWND WaitFor(DWORD thread, WindowSearch search, DWORD timeoutMs) {
    WaitUntil(
        [&] {
            // Reset on each round, so that a handle found earlier cannot outlive its window and be
            // returned.
            search.found = nullptr;
            EnumThreadWindows(thread, MatchWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        "a window appeared", timeoutMs);
    return search.found;
}

struct ChildSearch {
    std::string text;
    std::string className;
    HWND found = nullptr;
};

BOOL CALLBACK MatchChild(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ChildSearch*>(param);
    char className[64] = {0};
    GetClassNameA(window, className, sizeof className);
    // A search goes by class, ignoring case, when a class name is given, and otherwise by the
    // exact text.
    if (search->className.empty() ? WindowText(window) != search->text : lstrcmpiA(className, search->className.c_str()) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

std::string WindowText(HWND window) {
    // WM_GETTEXT itself: GetWindowText does not ask the controls of another program.
    char buffer[512] = {0};
    DWORD_PTR length = 0;
    // The time limit and SMTO_ABORTIFHUNG keep a blocked window from stopping the test. The buffer
    // starts zeroed, so a failed call yields an empty string.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &length);
    return buffer;
}

HWND WaitForWindow(DWORD thread, const std::string& caption, DWORD timeoutMs) {
    return WaitFor(thread, WindowSearch{caption, false, nullptr}, timeoutMs);
}

HWND WaitForMessageBox(DWORD thread, DWORD timeoutMs) { return WaitFor(thread, WindowSearch{"", true, nullptr}, timeoutMs); }

HWND FindChild(HWND parent, const std::string& text) {
    ChildSearch search{text, "", nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindChildOfClass(HWND parent, const std::string& className) {
    ChildSearch search{"", className, nullptr};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Posted and not sent: a click that opens a modal box would otherwise hold the driver until that
// box closed, and it is the driver that has to answer it.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void Answer(HWND box, int button) { PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(button), 0); }

void Settle() { Sleep(300); }

namespace {

struct PageSearch {
    std::string caption;
    HWND found = nullptr;
};

BOOL CALLBACK MatchPage(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<PageSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Windows of the test process are skipped, so a page shown by the test itself cannot be taken
    // for the engine's.
    if (process == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    if (WindowText(window).rfind(search->caption, 0) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

HWND WaitForPage(const std::string& caption, DWORD timeoutMs) {
    PageSearch search{caption, nullptr};
    const bool shown = WaitUntil(
        [&] {
            search.found = nullptr;
            EnumWindows(MatchPage, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        "a page appeared", timeoutMs);
    if (!shown) return nullptr;
    // The page is shown before its display has settled: let it.
    Settle();
    return search.found;
}

void Type(HWND edit, const std::string& text) {
    // Selects the whole text, so the first character typed replaces it.
    PostMessageA(edit, EM_SETSEL, 0, -1);
    for (char c : text) PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
    Settle();
}

void Drive(const std::function<void()>& call, const std::function<void(DWORD thread)>& script) {
    const DWORD thread = GetCurrentThreadId();
    std::atomic<bool> done{false};
    // The thread starts before the call below, so a script has to wait for its window before it
    // uses it.
    std::thread driver([&] {
        script(thread);
        // A scenario that did not end the display ends the wait, so that a failed test never hangs (the
        // ceiling only catches that: a loaded machine may take long to close the display).
        if (!WaitUntil([&] { return done.load(); }, "the display ended")) {
            ADD_FAILURE() << "the display did not end; the wait was broken off";
            PostThreadMessageA(thread, WM_QUIT, 0, 0);
        }
    });
    call();
    // Must be set before the join, as the driver waits for it after its script has ended.
    done = true;
    driver.join();
    // A quit message posted to break a wait must not end the next test's waits.
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

} // namespace dlgtest
