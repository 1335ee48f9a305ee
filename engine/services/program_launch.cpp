/*
 * Starts other programs by one of four routes and turns the outcome into an int: the program's
 * exit code, or a negative code when the start itself fails. RunProcess hands a named account on
 * Windows NT to RunAsLogonUser, and RunAsDesktopUser falls back to RunProcess unless the engine is
 * elevated and the shell is not. A route that has obtained a process handle ends in
 * ExitCodeAfterWait, which alone decides how long to block. The functions that may be absent from
 * a system come from one shared table, LaunchLinks, filled at first use and open to replacement.
 */
#include "services/program_launch.h"
#include "base/system_libraries.h"

#include "services/launch_text.h"
#include "base/os_identity.h"
#include "base/trace_log.h"
#include "base/win_handles.h"
#include "script/worker_thread.h"

#include <shellapi.h>

#include <vector>

namespace launch {

namespace {

using script::UniqueHandle;

constexpr DWORD kWaitStepMs = 1000;
constexpr DWORD kLogonWithProfile = 1;
// A removed privilege is gone from the token for good, whereas a disabled one could be enabled
// again by the program that receives the token.
constexpr DWORD kPrivilegeRemoved = 0x00000004;  // SE_PRIVILEGE_REMOVED
constexpr int kTokenIntegrityLevel = 25;          // TokenIntegrityLevel
constexpr int kSecurityImpersonation = 2;
constexpr int kTokenPrimary = 1;

const char* const kElevatedPrivileges[] = {
    "SeCreateGlobalPrivilege",      "SeBackupPrivilege",           "SeCreatePagefilePrivilege",
    "SeCreateSymbolicLinkPrivilege", "SeDebugPrivilege",           "SeImpersonatePrivilege",
    "SeIncreaseBasePriorityPrivilege", "SeIncreaseQuotaPrivilege", "SeLoadDriverPrivilege",
    "SeManageVolumePrivilege",      "SeProfileSingleProcessPrivilege", "SeRemoteShutdownPrivilege",
    "SeRestorePrivilege",           "SeSecurityPrivilege",         "SeSystemEnvironmentPrivilege",
    "SeSystemProfilePrivilege",     "SeSystemtimePrivilege",       "SeTakeOwnershipPrivilege",
};

// The exit code once the program has ended, or at once without wait, or when stop asks to leave early.
int ExitCodeAfterWait(HANDLE process, bool wait, const StopRequest& stop) {
    if (wait) {
        // The stop request is asked only after a step has passed without the process ending, so
        // leaving early can take up to one step. An empty stop means waiting until the end.
        while (!script::WaitRunningSynchronize(process, kWaitStepMs))
            if (stop && stop()) break;
    }
    DWORD code = 0;
    // A process that has not ended yet yields 259 here, which is the normal answer without wait.
    // The cast keeps the bits, so a crash code such as 0xC0000005 comes back as -1073741819;
    // negative results are therefore not limited to this unit's own codes.
    if (!GetExitCodeProcess(process, &code)) return kStartFailedShell;
    return static_cast<int>(code);
}

std::vector<wchar_t> WideBuffer(const std::string& text) {
    // One byte never yields more than one wide character, so the text's byte count plus a
    // terminator is enough room. "abc" gives four elements, and an empty text gives one, the
    // terminator alone.
    std::vector<wchar_t> buffer(text.size() + 1, L'\0');
    if (!text.empty())
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), buffer.data(),
                            static_cast<int>(text.size()));
    // Double-byte text fills fewer elements than it has bytes, so the tail is cut right behind the
    // first terminator. OrNull relies on this when it takes a size of 1 for an empty text.
    buffer.resize(wcslen(buffer.data()) + 1);
    return buffer;
}

// Overwrites a secret so no copy of it stays in freed memory.
void Wipe(std::vector<wchar_t>& secret) {
    // Writing through volatile keeps the compiler from dropping stores to memory that is about to
    // be released.
    volatile wchar_t* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
}

const wchar_t* OrNull(const std::vector<wchar_t>& text) { return text.size() > 1 ? text.data() : nullptr; }

// With null, CreateProcessA lets the new program inherit the engine's environment. A block that is
// passed holds ANSI text, which is why the starts, wide ones included, do not set
// CREATE_UNICODE_ENVIRONMENT.
void* BlockOrNull(std::string& block) { return block.empty() ? nullptr : &block[0]; }

STARTUPINFOW WideStartup(int showMode) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the system ignores wShowWindow.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = ShowStateOfMode(showMode);
    return startup;
}

int Failed(const char* what, int code) {
    // The error is read before anything else, because building and writing the log line may change
    // it, and is set again afterwards so that the caller can still query the reason for the
    // failure.
    const DWORD error = GetLastError();
    TraceLog(std::string("Program launch: ") + what + " (system error " + std::to_string(error) + ")");
    SetLastError(error);
    return code;
}

LaunchSystem DefaultSystem() {
    LaunchSystem system;
    // A module that is already loaded is used as it is; loading is needed only when nothing in the
    // process has brought it in yet.
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    if (!advapi) advapi = LoadSystemLibrary("advapi32.dll");
    system.duplicateTokenEx = script::LookUpFunction<LaunchSystem::DuplicateTokenExFn>(advapi, "DuplicateTokenEx");
    system.createProcessWithTokenW =
        script::LookUpFunction<LaunchSystem::CreateProcessWithTokenWFn>(advapi, "CreateProcessWithTokenW");
    system.createProcessWithLogonW =
        script::LookUpFunction<LaunchSystem::CreateProcessWithLogonWFn>(advapi, "CreateProcessWithLogonW");
    system.shellProcessId = [] {
        DWORD processId = 0;
        // Without such a window the id stays 0, which RunAsDesktopUser takes as "no shell" and
        // answers with a start as the current user.
        if (HWND shell = FindWindowA("Progman", nullptr)) GetWindowThreadProcessId(shell, &processId);
        return processId;
    };
    system.integrityLevel = [](DWORD processId, DWORD& level) { return GetProcessIntegrityLevel(processId, level); };
    return system;
}

// Sets the attributes of SeDebugPrivilege in the engine's own token: SE_PRIVILEGE_ENABLED turns it
// on, 0 turns it off. With previous given, the state before the change is stored there for a later
// restore.
bool AdjustOwnDebugPrivilege(DWORD attributes, TOKEN_PRIVILEGES* previous, DWORD previousSize) {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.receive())) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid)) return false;
    privileges.Privileges[0].Attributes = attributes;
    DWORD returned = 0;
    // AdjustTokenPrivileges also reports success when the token does not hold the privilege and
    // tells this only through the last error, ERROR_NOT_ALL_ASSIGNED. Hence the last error is
    // cleared first and must still be ERROR_SUCCESS afterwards.
    SetLastError(ERROR_SUCCESS);
    if (!AdjustTokenPrivileges(token.get(), FALSE, &privileges, previousSize, previous, previous ? &returned : nullptr))
        return false;
    return GetLastError() == ERROR_SUCCESS;
}

} // namespace

void WipeText(std::string& text) {
    // The bytes are overwritten while the text still has its length; clear() alone would only
    // reset the length and leave the characters in the buffer.
    volatile char* p = text.empty() ? nullptr : &text[0];
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

LaunchSystem& LaunchLinks() {
    // The table is built on the first call. Callers get a reference to the one instance, so a
    // function replaced there takes effect in later starts.
    static LaunchSystem system = DefaultSystem();
    return system;
}

void ResetLaunchLinks() { LaunchLinks() = DefaultSystem(); }

WORD ShowStateOfMode(int showMode) {
    switch (showMode) {
    case 0: return SW_SHOW;
    case 1: return SW_HIDE;
    case 2: return SW_SHOWMAXIMIZED;
    case 3: return SW_SHOWMINIMIZED;
    case 4: return SW_SHOWMINNOACTIVE;
    default: return SW_SHOWNORMAL;
    }
}

int ShellExecuteAndWait(const std::string& file, const std::string& parameters, const std::string& directory,
                        bool show, bool wait, const StopRequest& stop) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS makes the shell return a process handle, without which there would be nothing
    // to wait on or query. FLAG_NO_UI keeps the shell from showing its own error box.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = show ? SW_SHOW : SW_HIDE;
    if (!ShellExecuteExA(&info)) {
        // A null verb asks for the file type's default action, which helps with types that
        // register no "open". If this fails too, the logged error is that of the second attempt.
        info.lpVerb = nullptr;
        if (!ShellExecuteExA(&info)) return Failed(("cannot start " + file).c_str(), kStartFailedShell);
    }
    // Handed to a program that was already running: the shell accepted it, there is nothing to wait for.
    if (!info.hProcess) return 0;
    UniqueHandle process(info.hProcess);
    return ExitCodeAfterWait(process.get(), wait, stop);
}

int RunProcess(const std::string& domain, const std::string& user, std::string& password,
               const std::string& commandLine, const std::string& environment, bool wait, int showMode,
               const StopRequest& stop) {
    // Windows 95 and its successors have no logon start, so there a given user is ignored and the
    // program runs as the current user.
    if (!user.empty() && IsWindowsNT())
        return RunAsLogonUser(domain, user, password, commandLine, environment, wait, showMode, stop);
    // No logon takes place on this path, so the password is not needed and is wiped before
    // anything can fail.
    WipeText(password);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = ShowStateOfMode(showMode);
    std::string block = BuildEnvironmentBlock(environment);
    // The start function takes a writable, terminated command line, hence the copy. As no
    // application name is passed, the program is the first part of this line, and a path with
    // spaces needs quotes.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, BlockOrNull(block),
                        nullptr, &startup, &started))
        return Failed("cannot create the process", kStartFailed);
    // Both handles belong to the engine and are closed on return; closing them does not end the
    // program.
    UniqueHandle process(started.hProcess), thread(started.hThread);
    return ExitCodeAfterWait(process.get(), wait, stop);
}

int RunAsLogonUser(const std::string& domain, const std::string& user, std::string& password,
                   const std::string& commandLine, const std::string& environment, bool wait, int showMode,
                   const StopRequest& stop) {
    const auto createWithLogon = LaunchLinks().createProcessWithLogonW;
    // The wide copy has to be made before the caller's text is wiped. From then on it is the copy
    // held here that needs wiping.
    std::vector<wchar_t> widePassword = WideBuffer(password);
    WipeText(password);
    // Covers the returns before the start, such as the missing function below. It is declared
    // after the buffer it refers to, so it is destroyed first, while the buffer still exists.
    struct WipeAtEnd {
        std::vector<wchar_t>& secret;
        ~WipeAtEnd() { Wipe(secret); }
    } wipe{widePassword};
    if (!createWithLogon) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return Failed("the system cannot start a program as another user", kStartFailedShell);
    }
    std::vector<wchar_t> wideUser = WideBuffer(user), wideDomain = WideBuffer(domain);
    std::vector<wchar_t> wideLine = WideBuffer(commandLine);
    std::string block = BuildEnvironmentBlock(environment);
    STARTUPINFOW startup = WideStartup(showMode);
    PROCESS_INFORMATION started{};
    const BOOL ok = createWithLogon(wideUser.data(), OrNull(wideDomain), widePassword.data(), kLogonWithProfile,
                                    nullptr, wideLine.data(), CREATE_NEW_CONSOLE, BlockOrNull(block), nullptr,
                                    &startup, &started);
    const DWORD error = GetLastError();
    // Wiped right after the start and not left to the destructor, because the wait below may last
    // as long as the program runs. The last error is kept across it for Failed.
    Wipe(widePassword);
    SetLastError(error);
    if (!ok) return Failed("cannot create the process as another user", kStartFailed);
    UniqueHandle process(started.hProcess), thread(started.hThread);
    return ExitCodeAfterWait(process.get(), wait, stop);
}

int RunAsDesktopUser(const std::string& commandLine, const std::string& environment, bool wait, int showMode,
                     const StopRequest& stop) {
    auto asCurrentUser = [&] {
        std::string noPassword;
        return RunProcess("", "", noPassword, commandLine, environment, wait, showMode, stop);
    };
    // Integrity levels came with Vista (major version 6); before it there is no split between an
    // elevated and an ordinary token to bridge.
    if (CurrentOs().major <= 5) return asCurrentUser();
    LaunchSystem& system = LaunchLinks();
    DWORD ownLevel = 0, shellLevel = 0, shellProcessId = 0;
    if (system.shellProcessId) shellProcessId = system.shellProcessId();
    const bool shellKnown = shellProcessId && system.integrityLevel(shellProcessId, shellLevel);
    const bool ownKnown = system.integrityLevel(GetCurrentProcessId(), ownLevel);
    // The levels must match exactly. An engine at 0x3000 with a shell at 0x2000 goes on to the
    // shell's token; with both at 0x3000, or the engine itself at 0x2000, the current user already
    // is the right one.
    if (!shellKnown || !ownKnown || ownLevel != kHighIntegrity || shellLevel != kMediumIntegrity)
        return asCurrentUser();
    if (!system.duplicateTokenEx || !system.createProcessWithTokenW) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return Failed("the system cannot start a program with another token", kStartFailedShell);
    }
    bool debugWasEnabled = true;
    if (!EnableDebugPrivilege(debugWasEnabled)) return asCurrentUser();
    // Turns the privilege off again on every return from here on, if it was off before. With wait,
    // that happens only after the wait is over.
    struct DebugPrivilegeRestore {
        bool wasEnabled;
        ~DebugPrivilegeRestore() { RestoreDebugPrivilege(wasEnabled); }
    } restore{debugWasEnabled};

    UniqueHandle shellProcess(OpenProcess(PROCESS_ALL_ACCESS, FALSE, shellProcessId));
    if (!shellProcess) return Failed("cannot open the desktop shell", kShellProcessClosed);
    UniqueHandle shellToken;
    if (!OpenProcessToken(shellProcess.get(), TOKEN_DUPLICATE | TOKEN_QUERY, shellToken.receive()))
        return Failed("cannot open the desktop shell's token", kShellTokenClosed);
    HANDLE duplicate = nullptr;
    if (!DuplicatePrimaryToken(shellToken.get(), duplicate))
        return Failed("cannot duplicate the desktop shell's token", kTokenNotDuplicated);
    UniqueHandle userToken(duplicate);
    // This must precede the start, since the new process receives the token as it is at that
    // moment.
    RemoveElevatedPrivileges(userToken.get());

    std::vector<wchar_t> wideLine = WideBuffer(commandLine);
    std::string block = BuildEnvironmentBlock(environment);
    STARTUPINFOW startup = WideStartup(showMode);
    PROCESS_INFORMATION started{};
    // The logon flags are 0, so this start does not load a profile, unlike the one with a
    // password.
    if (!system.createProcessWithTokenW(userToken.get(), 0, nullptr, wideLine.data(), CREATE_NEW_CONSOLE,
                                        BlockOrNull(block), nullptr, &startup, &started))
        return Failed("cannot create the process as the desktop user", kStartFailed);
    UniqueHandle process(started.hProcess), thread(started.hThread);
    return ExitCodeAfterWait(process.get(), wait, stop);
}

// Leaves level untouched when it answers false, so a caller must check the result before using the
// level.
bool GetProcessIntegrityLevel(DWORD processId, DWORD& level) {
    if (CurrentOs().major < 6) return false;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    if (!process) return false;
    UniqueHandle token;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, token.receive())) return false;
    DWORD size = 0;
    const auto infoClass = static_cast<TOKEN_INFORMATION_CLASS>(kTokenIntegrityLevel);
    // This call is expected to fail; it only reports the size, which varies with the length of the
    // identifier.
    GetTokenInformation(token.get(), infoClass, nullptr, 0, &size);
    if (size < sizeof(SID_AND_ATTRIBUTES)) return false;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), infoClass, buffer.data(), size, &size)) return false;
    // The identifier lies inside the buffer, so the pointer is good only as long as the buffer
    // lives.
    const PSID sid = reinterpret_cast<const SID_AND_ATTRIBUTES*>(buffer.data())->Sid;
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    if (count == 0) return false;
    // The label has the form S-1-16-level, so the last part is the level: S-1-16-8192 gives 0x2000
    // (medium), S-1-16-12288 gives 0x3000 (high).
    level = *GetSidSubAuthority(sid, count - 1);
    return true;
}

bool EnableDebugPrivilege(bool& wasEnabled) {
    // Room for one entry is enough, as a single privilege is adjusted. If it was off, one entry
    // without the enabled bit comes back and wasEnabled becomes false; if it was on, the count is
    // 0 and wasEnabled becomes true.
    TOKEN_PRIVILEGES previous{};
    if (!AdjustOwnDebugPrivilege(SE_PRIVILEGE_ENABLED, &previous, sizeof previous)) return false;
    // Only a privilege that changed is listed in the previous state.
    wasEnabled = previous.PrivilegeCount == 0 || (previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    return true;
}

void RestoreDebugPrivilege(bool wasEnabled) {
    // Attributes of 0 disable the privilege without removing it, so a later start can enable it
    // again.
    if (!wasEnabled) AdjustOwnDebugPrivilege(0, nullptr, 0);
}

void RemoveElevatedPrivileges(HANDLE token) {
    for (const char* name : kElevatedPrivileges) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        // A name this system does not know is skipped, and the remaining ones are still processed.
        if (!LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) continue;
        privileges.Privileges[0].Attributes = kPrivilegeRemoved;
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
}

bool DuplicatePrimaryToken(HANDLE token, HANDLE& newToken) {
    const auto duplicate = LaunchLinks().duplicateTokenEx;
    newToken = nullptr;
    if (!duplicate) return false;
    // CreateProcessWithTokenW needs a primary token, which is what kTokenPrimary asks for. On
    // success the caller owns the new handle and must close it; on failure newToken stays null.
    return duplicate(token, MAXIMUM_ALLOWED, nullptr, kSecurityImpersonation, kTokenPrimary, &newToken) != FALSE;
}

} // namespace launch
