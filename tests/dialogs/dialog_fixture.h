// Fixtures of the dialog tests: dialog files written from the readable form text into a support folder
// with their rule files, and a driver that works a wizard dialog from a second thread through window
// messages, as a user would, while the test thread waits in the dialog's modal display.
#pragma once

#include "test_support.h"

#include "base/os_identity.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace dlgtest {

// Writes folder + name + ".dfm" from the form text and, unless rules is null, the rule file beside it.
std::string WriteDialog(const std::string& folder, const std::string& name, const std::string& formText,
                        const char* rules = "");

// The visible top-level window of thread `thread` whose caption begins with `caption`.
HWND WaitForWindow(DWORD thread, const std::string& caption, DWORD timeoutMs = kvt::test::kHangCeilingMs);
// A message box (dialog class) owned by the thread; nullptr after the timeout.
HWND WaitForMessageBox(DWORD thread, DWORD timeoutMs = kvt::test::kHangCeilingMs);
// A child window of `parent` whose text is `text`.
HWND FindChild(HWND parent, const std::string& text);
HWND FindChildOfClass(HWND parent, const std::string& className);
std::string WindowText(HWND window);
// A user's click on a button, and the answer to a message box.
void Click(HWND button);
void Answer(HWND box, int button);
// Lets the dialog's thread handle what was posted to it.
void Settle();
// A visible top-level window of another process (the engine under test) whose caption begins with
// `caption`, once its display has settled; nullptr after the timeout.
HWND WaitForPage(const std::string& caption, DWORD timeoutMs = kvt::test::kHangCeilingMs);
// Replaces an edit control's text as typed keys would.
void Type(HWND edit, const std::string& text);

// The system version the engine sees, for one scope: the real identity comes back at its end.
class OsVersionScope {
public:
    OsVersionScope(uint32_t major, uint32_t minor) {
        OsIdentity identity = CurrentOs();
        identity.major = major;
        identity.minor = minor;
        OverrideOsIdentity(identity);
    }
    ~OsVersionScope() { ResetOsIdentity(); }
    OsVersionScope(const OsVersionScope&) = delete;
    OsVersionScope& operator=(const OsVersionScope&) = delete;
};

// Runs `call` on this thread while `script` runs on another with this thread's id; when the call has not
// returned shortly after the script ended, its wait is broken off and the test fails instead of hanging.
void Drive(const std::function<void()>& call, const std::function<void(DWORD thread)>& script);

} // namespace dlgtest
