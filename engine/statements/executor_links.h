// What a run reaches outside the statement loop: the windows it shows, the restart of the machine and
// the units of the engine cache, the dialog runtime, the language form and the translation lists. Each
// link defaults to the real thing (connected in executor_links.cpp); tests replace the ones whose real
// effect they cannot allow (boxes that wait for a user, a restart of the machine) or want to observe.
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
    // The language form: offers `languages` with `selected` preselected, shows it modally unless `show`
    // is false, and returns its modal result (1 OK, 2 Cancel) with `selected` the chosen entry.
    std::function<int(const std::vector<std::string>& languages, int& selected, bool show)> chooseLanguage;
    // Prepares the dialog loaded under `key` and shows it. Modal: waits and returns 2 Cancel, 6 Next, 7
    // Back or 8 (customResult the ending button's Name); not modal: returns the window handle at once; a
    // silent run returns 6 and shows nothing.
    std::function<int64_t(const std::string& key, bool modal, std::string& customResult)> showDialog;
    // The notification-area icon, visible with a tip or hidden, and its balloon (icon 1 information,
    // 2 warning, 3 error, 0 none; the time-out in milliseconds).
    std::function<void(bool visible, const std::string& tip)> trayIcon;
    std::function<void(const std::string& title, const std::string& text, int icon, int timeoutMs)> showBalloon;
    // Loads the translation lists of a language; raises when they cannot be loaded.
    std::function<void(const std::string& language)> loadTranslations;
    // The statement's translated text number k in the current language, or `text` when it has none.
    std::function<std::string(int index, int k, const std::string& text)> localizeStatementText;

    // Engine cache and instance data.
    std::function<bool()> isAdminOnNT;
    std::function<void(const std::string& packagePath, StringList& changeList, bool loadOldData)> bootstrapInstance;
    std::function<std::string(bool allUsers)> engineCacheRoot;
    std::function<bool(const std::string& packagePath)> useCommonEngineCache;
    // Reads an installed copy's instance data file and adds the sizes of its installed components.
    std::function<void(const std::string& datFile)> readInstalledCopy;
    // End-of-run clean-up: the single-instance marker, the open text file, dialogs, lists, tray icon.
    std::function<void(bool singleInstance)> finishScriptRun;
    // Saves the instance data when the run must end without returning (the setup medium was removed).
    std::function<void(const std::string& packagePath, bool installedInThisRun)> saveInstanceDataAtEject;

    // Components and recorded installer properties.
    std::function<void()> clearComponents;
    std::function<void(const std::string& name, const std::string& description, bool selected)> defineComponent;
    std::function<void(const std::string& name, const std::string& value)> recordMsiProperty;

    // The progress display of a dialog on screen, told of a changed PROGRESSTEXT or PROGRESS.
    std::function<void(const std::string& text, int32_t position)> showProgress;
    // Makes a web media block available (with the web-media settings of the last Web Media Block
    // statement); raises when it cannot.
    std::function<void(const std::string& block)> prepareMediaBlock;

    // Registered owner and organization of Windows.
    std::function<void(std::string& owner, std::string& organization)> registeredOwner;
};

ExecutorLinks& RunLinks();
// Every link back to its default.
void ResetRunLinks();

// The language form belongs to the program block above the statements; it installs the form at start-up,
// and the default language link shows it through this call.
using LanguageFormCall = int (*)(const std::vector<std::string>& languages, int selected, std::string& chosen);
void InstallLanguageForm(LanguageFormCall form);
