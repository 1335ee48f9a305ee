#include "script/process_actions.h"

#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/text_compare.h"
#include "base/win_handles.h"

#include <tlhelp32.h>

namespace script {

namespace {

ShutdownActionLinks DefaultShutdownLinks() {
    ShutdownActionLinks links;
    links.exitWindows = [](UINT flags) { return ExitWindowsEx(flags, 0); };
    return links;
}

} // namespace

ShutdownActionLinks& ShutdownLinks() {
    static ShutdownActionLinks links = DefaultShutdownLinks();
    return links;
}

void ResetShutdownLinks() { ShutdownLinks() = DefaultShutdownLinks(); }

bool IsProcessRunning(const std::string& exeName) {
    // A process being created or torn down can be listed without a name; no name matches it.
    if (exeName.empty()) return false;
    // The snapshot calls are missing from NT 4: looked up at run time; without them no process is found.
    using SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
    using WalkFn = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto createSnapshot = LookUpFunction<SnapshotFn>(kernel, "CreateToolhelp32Snapshot");
    auto first = LookUpFunction<WalkFn>(kernel, "Process32First");
    auto next = LookUpFunction<WalkFn>(kernel, "Process32Next");
    if (!createSnapshot || !first || !next) return false;
    HANDLE raw = createSnapshot(TH32CS_SNAPPROCESS, 0);
    if (raw == INVALID_HANDLE_VALUE) return false;
    UniqueHandle snapshot(raw);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = first(snapshot.get(), &entry); more; more = next(snapshot.get(), &entry)) {
        // Windows 9x lists full paths, NT bare names: compare the name part.
        if (SameTextAscii(ExtractFileName(entry.szExeFile), exeName)) return true;
    }
    return false;
}

int GetServiceState(const std::string& computer, const std::string& service) {
    SC_HANDLE manager = OpenSCManagerA(computer.empty() ? nullptr : computer.c_str(), nullptr, SC_MANAGER_CONNECT);
    if (!manager) return -1;
    int state = -1;
    if (SC_HANDLE handle = OpenServiceA(manager, service.c_str(), SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(handle, &status)) state = static_cast<int>(status.dwCurrentState);
        CloseServiceHandle(handle);
    }
    CloseServiceHandle(manager);
    return state;
}

namespace {

struct WindowSearch {
    const std::string& classPart;
    const std::string& titlePart;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM search) {
    auto& wanted = *reinterpret_cast<WindowSearch*>(search);
    char className[260] = {}, title[260] = {};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    const bool classMatches =
        wanted.classPart.empty() || std::string(className).find(wanted.classPart) != std::string::npos;
    const bool titleMatches =
        wanted.titlePart.empty() || std::string(title).find(wanted.titlePart) != std::string::npos;
    if (!classMatches || !titleMatches) return TRUE;
    wanted.found = window;
    return FALSE;
}

} // namespace

bool CloseMatchingWindow(const std::string& classPart, const std::string& titlePart, bool close) {
    if (classPart.empty() && titlePart.empty()) return false;
    // The system takes its list of top-level windows at once: walking it with GetWindow instead stops
    // early whenever another program closes the window the walk stands on, and the match is missed.
    WindowSearch search{classPart, titlePart};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    if (close) {
        PostMessageA(search.found, WM_CANCELMODE, 0, 0);
        PostMessageA(search.found, WM_CLOSE, 0, 0);
    }
    return true;
}

bool ShutdownWindows(UINT flags) {
    if (IsWindowsNT()) {
        UniqueHandle token;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.receive())) {
            TOKEN_PRIVILEGES privileges{};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
                AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
        }
    }
    return ShutdownLinks().exitWindows(flags) != FALSE;
}

} // namespace script
