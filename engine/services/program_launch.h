// Starting other programs for the script: through the shell as the current user, as another account, or,
// from an elevated setup on Vista and later, as the ordinary desktop user with the shell's own token.
// Every routine answers with the program's exit code or a negative code of its own; none shows a message.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace launch {

// Results of the routines besides a program's own exit code.
inline constexpr int kStartFailedShell = -1;     // the shell could not start it; a logon or token function is missing
inline constexpr int kShellProcessClosed = -7;   // the desktop shell's process could not be opened
inline constexpr int kShellTokenClosed = -8;     // its token could not be opened
inline constexpr int kTokenNotDuplicated = -9;   // its token could not be duplicated
inline constexpr int kStartFailed = -11;         // the process could not be created
// What GetExitCodeProcess reports while the program still runs.
inline constexpr int kStillRunning = 259;

// Integrity levels: the last sub-authority of a token's mandatory label.
inline constexpr DWORD kHighIntegrity = 0x3000;
inline constexpr DWORD kMediumIntegrity = 0x2000;

// Asked between the wait steps; true ends the wait early (the program keeps running) and the routine
// answers with the exit code at that moment.
using StopRequest = std::function<bool()>;

// Shell execution with "open", then the file's default verb; SW_SHOW or SW_HIDE. -1 when both fail.
// With wait, the process is waited on in 1000 ms steps (on the main thread, with window messages and
// synchronised calls handled between them). A file the shell hands to an already running program (no
// process of its own) answers 0. Without wait, and when startedProcess is given, the started process's
// handle is handed over there (the caller closes it), so the caller can wait for its end later.
int ShellExecuteAndWait(const std::string& file, const std::string& parameters, const std::string& directory,
                        bool show, bool wait, const StopRequest& stop = {}, HANDLE* startedProcess = nullptr);

// The command line as the current user in a new console, or, for a user on Windows NT, as that account.
// The password is wiped (overwritten, then emptied) as soon as the start has used it.
int RunProcess(const std::string& domain, const std::string& user, std::string& password,
               const std::string& commandLine, const std::string& environment, bool wait, int showMode,
               const StopRequest& stop = {});
int RunAsLogonUser(const std::string& domain, const std::string& user, std::string& password,
                   const std::string& commandLine, const std::string& environment, bool wait, int showMode,
                   const StopRequest& stop = {});
// As the desktop user (the shell's own token, its administrator privileges removed) when the engine runs
// elevated and the shell at medium level; otherwise as the current user. A system without the token
// functions fails with -1: the program never ran, which must not read as its success.
int RunAsDesktopUser(const std::string& commandLine, const std::string& environment, bool wait, int showMode,
                     const StopRequest& stop = {});

// The show state of a show mode 0..4; any other mode gives the normal state.
WORD ShowStateOfMode(int showMode);

bool GetProcessIntegrityLevel(DWORD processId, DWORD& level);
// Enables SeDebugPrivilege in the engine's token; wasEnabled tells the state before, for the restore.
bool EnableDebugPrivilege(bool& wasEnabled);
void RestoreDebugPrivilege(bool wasEnabled);
// Removes the privileges of an elevated administrator from a token (errors ignored).
void RemoveElevatedPrivileges(HANDLE token);
bool DuplicatePrimaryToken(HANDLE token, HANDLE& newToken);

// Overwrites a text in place before it is emptied, so a secret leaves no copy in freed memory.
void WipeText(std::string& text);

// The system calls behind the routines that are looked up at run time or that a test must replace:
// advapi32's token and logon starts (null where the system lacks them), the desktop shell's window and
// the integrity levels. The defaults are the system's own.
struct LaunchSystem {
    using DuplicateTokenExFn = BOOL(WINAPI*)(HANDLE, DWORD, LPSECURITY_ATTRIBUTES, int, int, PHANDLE);
    using CreateProcessWithTokenWFn = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                                     LPSTARTUPINFOW, LPPROCESS_INFORMATION);
    using CreateProcessWithLogonWFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD,
                                                     LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
    DuplicateTokenExFn duplicateTokenEx = nullptr;
    CreateProcessWithTokenWFn createProcessWithTokenW = nullptr;
    CreateProcessWithLogonWFn createProcessWithLogonW = nullptr;
    // The process of the desktop window (class "Progman"); 0 when there is none.
    std::function<DWORD()> shellProcessId;
    std::function<bool(DWORD processId, DWORD& level)> integrityLevel;
};
LaunchSystem& LaunchLinks();
void ResetLaunchLinks();

} // namespace launch
