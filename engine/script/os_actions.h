// The engine's actions on the machine that statements and services share: the wait step of every long
// statement, file-system redirection and registry views on 64-bit Windows, raw registry reads, the
// 64-bit key deletion, the taskbar state, process, service and window tests, shutdown, COM server
// registration, GUID texts and the removable-media test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace script {

class TWorkerThread;

// The taskbar button of the wizard as the taskbar object offers it.
class TaskbarButtonAccess {
public:
    virtual ~TaskbarButtonAccess() = default;
    virtual HRESULT SetProgressState(HWND window, int state) = 0;
    virtual HRESULT SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) = 0;
    virtual HRESULT SetOverlayIcon(HWND window, HICON icon, const std::wstring& description) = 0;
};

// Taskbar progress states.
constexpr int kTaskbarIndeterminate = 1;
constexpr int kTaskbarNormal = 2;
constexpr int kTaskbarError = 4;
constexpr int kTaskbarPaused = 8;

// What these actions need from the rest of the run: the silent flag, the script variables, the wizard
// dialog on screen, the product's platform, the taskbar object and the overlay icon. The silent flag, the
// variables, the dialog window and the platform default to the run's own; the taskbar object and the
// overlay icon default to "none" until the units that own them connect them. Tests replace any of them.
struct OsActionLinks {
    std::function<bool()> silentMode;
    std::function<std::string(const std::string& name)> readVariable;
    std::function<void(const std::string& name, const std::string& value)> writeVariable;
    std::function<HWND()> dialogWindow;
    // TargetPlatform of the installation; "Win32" marks a 32-bit product.
    std::function<std::string()> targetPlatform;
    // The taskbar object, created on first use; null when it cannot be created.
    std::function<TaskbarButtonAccess*()> taskbar;
    // Image 0 of the shared overlay image list.
    std::function<HICON()> overlayIcon;
    // ExitWindowsEx(flags, 0). Tests replace it: they must never end the session.
    std::function<BOOL(UINT flags)> exitWindows;
};
OsActionLinks& Links();
// Puts every link back to its default.
void ResetLinks();

// Process-wide state of the actions.
struct OsActionGlobals {
    void* RedirectionCookie = nullptr;
    bool RedirectionDisabled = false;
    std::string SavedProgressMode;
    bool ProgressModeSaved = false;
};
OsActionGlobals& ActionGlobals();

// Waiting: one step of a wait loop for a worker (thread may be null). Main thread only.
void WaitStep(TWorkerThread* thread);

// The system's redirection calls, looked up in kernel32 at run time (null where the system lacks them).
struct RedirectionFunctions {
    BOOL(WINAPI* disable)(PVOID* oldValue) = nullptr;
    BOOL(WINAPI* revert)(PVOID oldValue) = nullptr;
};
RedirectionFunctions& Redirection();

// File-system redirection (worker threads use Force, statements on the main thread the tracked form).
void DisableWow64Redirection(bool force);
void RevertWow64Redirection(bool force);
// Registry view of the statements: the product's platform on 64-bit Windows, or the 32-bit view.
void SelectPlatformRegistryView();
void ResetPlatformRegistryView();

// Registry.
// 1-based position of the last occurrence of c in text; 0 when there is none.
size_t LastDelimiterPos(char c, const std::string& text);
// Reads "key\value" of root in the engine's own view; true only when the value has expectedType.
bool ReadRegistryValueRaw(HKEY root, const std::string& keyAndValue, DWORD expectedType, std::string& data);
// The strings of a REG_MULTI_SZ value, each ended by a zero byte.
bool ReadRegistryMultiString(HKEY root, const std::string& keyAndValue, std::string& text);
bool ReadRegistryBinary(HKEY root, const std::string& keyAndValue, std::string& data);
// Deletes a key without sub-keys in the 64-bit view (where the system has views).
bool DeleteRegistryKey64(HKEY root, const std::string& path);

// Taskbar (Windows 7 and later).
void SetTaskbarOverlay(bool show);
void SetTaskbarProgressState(bool flag, bool error);

// Processes, services, windows, shutdown.
bool IsProcessRunning(const std::string& exeName);
// The service's current state (1 stopped ... 4 running), or -1.
int GetServiceState(const std::string& computer, const std::string& service);
bool CloseMatchingWindow(const std::string& classPart, const std::string& titlePart, bool close);
bool ShutdownWindows(UINT flags);

// COM registration of a type library (".TLB"), local server (".EXE") or DLL (anything else).
bool RegisterComServer(const std::string& file, bool registerServer);

// Texts and GUIDs.
void SplitAtSubstring(const std::string& text, const std::string& separator, std::string& head,
                      std::string& tail);
std::string NewGuidText();
// The packed 32-character form Windows Installer uses in registry keys; empty for a malformed GUID.
std::string PackGuid(const std::string& guid);

// True when the setup medium (the drive of EXEDIR) is not a fixed drive and EXEDIR is gone.
bool IsMediaEjected();

} // namespace script
