// What a run reaches outside the statement loop through a link: the windows it shows, the restart of the
// machine, the language form of the program block and the media blocks. Each link but the language form
// defaults to the real thing, and tests replace the ones whose real effect they cannot allow (boxes that
// wait for a user, a restart of the machine) or want to observe. The language form lives in the program
// block above; its composition root (ConnectEngine) installs it. What the floors below offer without such
// an effect the run calls directly.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class StatementRun;
class StringList;

struct ExecutorLinks {
    // MessageBoxA. Returns the button chosen.
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT style)> messageBox;
    // Puts the taskbar button into its error (or paused) state around an error box, and back.
    std::function<void(bool showState, bool error)> taskbarProgressState;
    // ExitWindowsEx(flags) with the shutdown privilege enabled on NT (through the operating-system layer,
    // whose own exit link tests may replace instead). Tests must never restart the machine.
    std::function<void(UINT flags)> restartWindows;
    // The language choice: offers `languages` with `selected` preselected, shows the language form modally
    // unless `show` is false, and returns its modal result (1 OK, 2 Cancel) with `selected` the chosen entry.
    std::function<int(const std::vector<std::string>& languages, int& selected, bool show)> chooseLanguage;
    // The program block's language form itself: its modal result and the chosen language's name.
    std::function<int(const std::vector<std::string>& languages, int selected, std::string& chosen)> languageForm;
    // Prepares the dialog loaded under `key` and shows it. Modal: waits and returns 2 Cancel, 6 Next, 7
    // Back or 8 (customResult the ending button's Name); not modal: returns the window handle at once; a
    // silent run returns 6 and shows nothing.
    std::function<int64_t(const std::string& key, bool modal, std::string& customResult)> showDialog;
    // The notification-area icon, visible with a tip or hidden, and its balloon (icon 1 information,
    // 2 warning, 3 error, 0 none; the time-out in milliseconds).
    std::function<void(bool visible, const std::string& tip)> trayIcon;
    std::function<void(const std::string& title, const std::string& text, int icon, int timeoutMs)> showBalloon;

    // A new instance of the product: fresh codes written into the package's copy.
    std::function<void(const std::string& packagePath, StringList& changeList, bool loadOldData)> bootstrapInstance;

    // The progress display of a dialog on screen, told of a changed PROGRESSTEXT or PROGRESS.
    std::function<void(const std::string& text, int32_t position)> showProgress;
    // Makes a web media block available (with the web-media settings of the last Web Media Block
    // statement); raises when it cannot.
    std::function<void(const std::string& block)> prepareMediaBlock;
};

ExecutorLinks& RunLinks();
// Every link back to its default.
void ResetRunLinks();

