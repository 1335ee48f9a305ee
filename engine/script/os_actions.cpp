/*
 * Carries out system-level steps for the script engine: waiting, WOW64 redirection, registry
 * access, taskbar display, process, service and window queries, shutdown, COM registration and
 * GUID text. What it needs from the rest of the engine goes largely through the replaceable
 * functions behind Links(), while ActionGlobals() holds what must survive between paired calls,
 * such as the redirection cookie and the saved progress mode. Functions that some Windows versions
 * lack are looked up at run time, and their absence leads to a plain failure, a fallback or no
 * action. Failures are mostly reported by return value.
 */
#include "script/os_actions.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/system_queries.h"
#include "base/win_handles.h"
#include "script/worker_thread.h"
#include "script/instance_data.h"
#include "base/os_identity.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "ui/application.h"

#include <objbase.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <cstdio>
#include <vector>

namespace script {

namespace {

// How long a silent wait without a worker sleeps at most: long enough not to spin the processor,
// short enough that the caller's poll loop notices its flag promptly.
constexpr DWORD kIdleWaitMs = 10;

// Each function fetches its value when called, so a later change of the silent mode or target
// platform is seen at once. The default taskbar is null, which makes both taskbar functions return
// early until a real one is linked.
OsActionLinks DefaultLinks() {
    OsActionLinks links;
    links.silentMode = [] { return Startup().SilentMode; };
    links.readVariable = [](const std::string& name) { return GetVariable(name); };
    links.writeVariable = [](const std::string& name, const std::string& value) {
        GlobalVariables().SetValue(name, value);
    };
    links.dialogWindow = [] { return Executor().DialogWindowHandle; };
    links.targetPlatform = [] { return InstanceGlobals().TargetPlatform; };
    links.taskbar = []() -> TaskbarButtonAccess* { return nullptr; };
    links.overlayIcon = []() -> HICON { return nullptr; };
    links.exitWindows = [](UINT flags) { return ExitWindowsEx(flags, 0); };
    return links;
}

// The functions are missing on systems without WOW64, so they are looked up instead of imported;
// callers test each pointer before use.
RedirectionFunctions SystemRedirectionFunctions() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    RedirectionFunctions functions;
    functions.disable = LookUpFunction<decltype(functions.disable)>(kernel, "Wow64DisableWow64FsRedirection");
    functions.revert = LookUpFunction<decltype(functions.revert)>(kernel, "Wow64RevertWow64FsRedirection");
    return functions;
}

// Compares exactly, including case; every other platform text counts as not Win32.
bool IsWin32Product() { return Links().targetPlatform() == "Win32"; }

bool IsWindows7OrLater() {
    const OsIdentity& os = CurrentOs();
    // Windows 7 reports version 6.1: 6.0 fails both tests, and 10.0 passes the first one.
    return os.isNT && (os.major > 6 || (os.major == 6 && os.minor >= 1));
}

// Splits "path\name" at its last backslash; false when there is none.
bool SplitAtLastBackslash(const std::string& text, std::string& head, std::string& tail) {
    // The position is one past the backslash, 0 for none. For "A\BC" it is 2, which gives "A" and
    // "BC"; a trailing backslash gives an empty tail.
    size_t pos = LastDelimiterPos('\\', text);
    if (pos == 0) return false;
    head = text.substr(0, pos - 1);
    tail = text.substr(pos);
    return true;
}

// Independent of the locale: bytes outside a to z, accented letters included, pass unchanged.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(const std::string& left, const std::string& right) {
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (AsciiUpper(left[i]) != AsciiUpper(right[i])) return false;
    return true;
}

std::wstring ToWide(const std::string& text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures. The length is passed explicitly, so neither call counts or
    // writes a terminating zero.
    int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string UpperExtension(const std::string& file) {
    // The folder is cut off first, so a dot in it is not mistaken for an extension:
    // "C:\app.v1\server" gives an empty text, "C:\app.v1\Srv.Dll" gives ".DLL".
    std::string name = ExtractFileName(file);
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : extension) c = AsciiUpper(c);
    return extension;
}

// Everything the registration changes around the call is put back on every path.
class ComRegistrationScope {
public:
    explicit ComRegistrationScope(const std::string& folder) {
        // S_FALSE, meaning OLE was already initialised on this thread, also counts as success and
        // needs its own OleUninitialize. A failed call must not be balanced.
        oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));
        char current[MAX_PATH * 2] = {};
        DWORD length = GetCurrentDirectoryA(sizeof current, current);
        // When the buffer is too small the call returns the size it needs, so only a smaller
        // length proves that the buffer holds a path.
        if (length > 0 && length < sizeof current) savedFolder_ = current;
        if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
    }
    ~ComRegistrationScope() {
        if (!savedFolder_.empty()) SetCurrentDirectoryA(savedFolder_.c_str());
        if (oleInitialized_) OleUninitialize();
    }
    // A copy would uninitialise OLE and restore the folder a second time.
    ComRegistrationScope(const ComRegistrationScope&) = delete;
    ComRegistrationScope& operator=(const ComRegistrationScope&) = delete;

private:
    bool oleInitialized_ = false;
    std::string savedFolder_;
};

// Loads the library for both directions, because removing it needs the GUID, version, locale and
// system kind that only its attributes supply.
bool RegisterTypeLibraryFile(const std::string& file, bool registerServer) {
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    std::wstring widePath = ToWide(file);
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLib(widePath.c_str(), &library)) || !library) return false;
    TLIBATTR* attributes = nullptr;
    bool ok = false;
    if (SUCCEEDED(library->GetLibAttr(&attributes)) && attributes) {
        if (registerServer) {
            BSTR helpFile = nullptr;
            std::wstring helpFolder;
            // Index -1 asks for the documentation of the library itself rather than of one of its
            // types.
            if (SUCCEEDED(library->GetDocumentation(-1, nullptr, nullptr, nullptr, &helpFile)) && helpFile) {
                std::wstring help(helpFile, SysStringLen(helpFile));
                // Keeps everything up to the last backslash or colon, so "C:\Docs\lib.hlp" gives
                // "C:\Docs\". A bare file name leaves the folder empty, and null is passed for it.
                size_t slash = help.find_last_of(L"\\:");
                if (slash != std::wstring::npos) helpFolder = help.substr(0, slash + 1);
                SysFreeString(helpFile);
            }
            // RegisterTypeLib takes pointers to writable text, so both strings are copied into
            // buffers that end with a zero.
            std::vector<wchar_t> pathBuffer(widePath.begin(), widePath.end());
            pathBuffer.push_back(L'\0');
            std::vector<wchar_t> helpBuffer(helpFolder.begin(), helpFolder.end());
            helpBuffer.push_back(L'\0');
            ok = SUCCEEDED(RegisterTypeLib(library, pathBuffer.data(), helpFolder.empty() ? nullptr : helpBuffer.data()));
        } else {
            using UnRegisterFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
            LoadedLibrary oleaut("OLEAUT32.DLL");
            auto unregister = LookUpFunction<UnRegisterFn>(oleaut.get(), "UnRegisterTypeLib");
            ok = unregister && SUCCEEDED(unregister(attributes->guid, attributes->wMajorVerNum,
                                                    attributes->wMinorVerNum, attributes->lcid,
                                                    attributes->syskind));
        }
        // The attributes belong to the library and have to be given back before the library itself
        // is released.
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    return ok;
}

// The result tells whether the server process could be started; its exit code is not read.
bool RegisterLocalServer(const std::string& file, bool registerServer) {
    // The path is quoted so a server in a folder with blanks starts at all, and the registration is
    // awaited so the statement after it finds the server registered.
    std::string commandLine = "\"" + file + "\"" + (registerServer ? " /regserver" : " /unregserver");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    // The server may broadcast a message while it registers: the wait answers sent messages meanwhile.
    WaitRunningSynchronize(processHandle.get());
    return true;
}

bool RegisterDllServer(const std::string& file, bool registerServer) {
    LoadedLibrary library(file.c_str());
    using EntryFn = HRESULT(STDAPICALLTYPE*)();
    // The library object has to outlive the call through entry, whose code lies in the loaded
    // module. Only S_OK counts as success, not other success codes such as S_FALSE.
    auto entry = LookUpFunction<EntryFn>(library.get(), registerServer ? "DllRegisterServer" : "DllUnregisterServer");
    return entry && entry() == S_OK;
}

} // namespace

// Returns the live table, so assigning to one of its members changes what all functions here call
// from then on, until ResetLinks restores every default.
OsActionLinks& Links() {
    static OsActionLinks links = DefaultLinks();
    return links;
}

void ResetLinks() { Links() = DefaultLinks(); }

OsActionGlobals& ActionGlobals() {
    static OsActionGlobals globals;
    return globals;
}

// One step of a caller's wait loop. With a user interface it handles messages and returns at once,
// so the caller has to keep looping; in silent mode it blocks until the given worker ends, or for
// at most 10 ms when there is none.
void WaitStep(TWorkerThread* thread) {
    if (!Links().silentMode()) {
        ui::HandleMessage();
        return;
    }
    if (thread && thread->Handle()) {
        thread->WaitFor();
        return;
    }
    // The caller polls a flag: sleep briefly, running what workers synchronise, instead of spinning.
    RunSynchronizeFor(kIdleWaitMs);
}

RedirectionFunctions& Redirection() {
    static RedirectionFunctions functions = SystemRedirectionFunctions();
    return functions;
}

// Acts only in a 32-bit process on 64-bit Windows whose target platform is not Win32. Windows
// keeps the redirection setting per thread, so disabling and reverting belong on the same thread.
void DisableWow64Redirection(bool force) {
    if (!IsRunningOnWow64() || IsWin32Product()) return;
    OsActionGlobals& globals = ActionGlobals();
    auto disable = Redirection().disable;
    if (!disable || globals.RedirectionCookie) return;
    // A forced call leaves RedirectionDisabled as it is; only an unforced one that succeeded sets
    // it, and that flag is what permits the unforced revert.
    if (force) {
        disable(&globals.RedirectionCookie);
    } else if (!globals.RedirectionDisabled && disable(&globals.RedirectionCookie)) {
        globals.RedirectionDisabled = true;
    }
}

void RevertWow64Redirection(bool force) {
    if (!IsRunningOnWow64() || IsWin32Product()) return;
    OsActionGlobals& globals = ActionGlobals();
    auto revert = Redirection().revert;
    if (!revert) return;
    // A forced revert passes the stored cookie on without asking whether the flag is set.
    if (force) {
        revert(globals.RedirectionCookie);
    } else if (globals.RedirectionDisabled && revert(globals.RedirectionCookie)) {
        globals.RedirectionDisabled = false;
    }
}

void SelectPlatformRegistryView() {
    REGSAM view = 0;
    // On 64-bit Windows a 32-bit process gets the view that fits its target; elsewhere no view
    // flag is used.
    if (IsRunningOnWow64()) view = IsWin32Product() ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    SysInfo().SysInfoRegistryView = view;
}

// Goes back to the 32-bit view under WOW64 whatever the target platform is.
void ResetPlatformRegistryView() { SysInfo().SysInfoRegistryView = IsRunningOnWow64() ? KEY_WOW64_32KEY : 0; }

// Counts from 1 so that 0 can mean "not found": the last backslash of "a\b\c" is at index 3 and
// gives 4, which is also the index where the tail starts.
size_t LastDelimiterPos(char c, const std::string& text) {
    size_t pos = text.rfind(c);
    return pos == std::string::npos ? 0 : pos + 1;
}

// The last part of the path is the value name, and an empty one addresses the key's default value.
// The output is assigned only on success, so on failure the caller's text stays as it was.
bool ReadRegistryValueRaw(HKEY root, const std::string& keyAndValue, DWORD expectedType, std::string& data) {
    std::string keyPath, valueName;
    if (!SplitAtLastBackslash(keyAndValue, keyPath, valueName)) return false;
    RegistryKey key;
    if (!key.Open(root, keyPath.c_str(), KEY_READ | PathGlobals().UtilRegistryView)) return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    std::string buffer(size, '\0');
    LONG result;
    // The size can grow between the two reads; the second read's size is the one that counts.
    while ((result = RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(buffer.data()), &size)) == ERROR_MORE_DATA)
        buffer.assign(size, '\0');
    // The type is judged by the read that delivered the data, since the value may have been
    // replaced after the first query.
    if (result != ERROR_SUCCESS || type != expectedType) return false;
    // The value can also have shrunk since it was measured; the rest of the buffer would be
    // padding.
    buffer.resize(size);
    data = std::move(buffer);
    return true;
}

bool ReadRegistryMultiString(HKEY root, const std::string& keyAndValue, std::string& text) {
    std::string data;
    if (!ReadRegistryValueRaw(root, keyAndValue, REG_MULTI_SZ, data)) return false;
    // Well-formed data ends with an empty string (two zero bytes); keep the strings each ended by one
    // zero byte. Empty data or data that lacks its terminators must not lose or invent characters.
    size_t end = data.find_last_not_of('\0');
    // The five bytes a, 0, b, 0, 0 become a, 0, b, 0. A lone "a" gains its missing terminator, and
    // data made only of zeros becomes empty.
    text = end == std::string::npos ? std::string() : data.substr(0, end + 1) + '\0';
    return true;
}

bool ReadRegistryBinary(HKEY root, const std::string& keyAndValue, std::string& data) {
    return ReadRegistryValueRaw(root, keyAndValue, REG_BINARY, data);
}

// Deletes a single key without sub-keys from the 64-bit view. Where RegDeleteKeyExA does not exist
// it falls back to RegDeleteKeyA and uses no view flag.
bool DeleteRegistryKey64(HKEY root, const std::string& path) {
    std::string parentPath, keyName;
    if (!SplitAtLastBackslash(path, parentPath, keyName)) return false;
    using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
    auto deleteKeyEx = LookUpFunction<DeleteKeyExFn>(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA");
    // The parent is opened in the view the key is deleted from; otherwise a parent that exists only in
    // the other view would decide the outcome.
    REGSAM view = deleteKeyEx ? KEY_WOW64_64KEY : 0;
    RegistryKey parent;
    if (!parent.Open(root, parentPath.c_str(), KEY_WRITE | KEY_READ | view)) return false;
    // Windows 9x would delete a whole tree: keys with sub-keys stay on every system.
    RegistryKey key;
    if (!key.Open(parent.get(), keyName.c_str(), KEY_READ | view)) return false;
    DWORD subKeys = 0;
    if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        subKeys > 0)
        return false;
    // The handle in key is still open here; Windows removes a deleted key once its last handle is
    // closed, which happens on return.
    LONG result = deleteKeyEx ? deleteKeyEx(parent.get(), keyName.c_str(), KEY_WOW64_64KEY, 0)
                              : RegDeleteKeyA(parent.get(), keyName.c_str());
    return result == ERROR_SUCCESS;
}

void SetTaskbarOverlay(bool show) {
    if (!IsWindows7OrLater()) return;
    try {
        TaskbarButtonAccess* taskbar = Links().taskbar();
        if (!taskbar) return;
        HWND window = Links().dialogWindow();
        if (show)
            taskbar->SetOverlayIcon(window, Links().overlayIcon(), ToWide(Links().readVariable("TITLE")));
        else
            taskbar->SetOverlayIcon(window, nullptr, std::wstring());
    } catch (...) {
        // The taskbar only decorates the wizard; nothing of it may end a statement.
    }
}

void SetTaskbarProgressState(bool flag, bool error) {
    if (!IsWindows7OrLater()) return;
    try {
        TaskbarButtonAccess* taskbar = Links().taskbar();
        if (!taskbar) return;
        OsActionGlobals& globals = ActionGlobals();
        if (flag) {
            // Only the first flagged call saves. From MARQUEE, a pause and then an error set PAUSE
            // and ERROR, and the unflagged call still returns to MARQUEE.
            if (!globals.ProgressModeSaved) {
                globals.SavedProgressMode = Links().readVariable("PROGRESSMODE");
                globals.ProgressModeSaved = true;
            }
            Links().writeVariable("PROGRESSMODE", error ? "ERROR" : "PAUSE");
        } else if (globals.ProgressModeSaved) {
            // Restores only what a flagged call saved: an unpaired call must not undo a mode the script
            // has set since.
            Links().writeVariable("PROGRESSMODE", globals.SavedProgressMode);
            globals.ProgressModeSaved = false;
        }
        // Read back rather than derived from the arguments, so an unflagged call with nothing
        // saved still brings the taskbar in line with the script's own mode.
        std::string mode = Links().readVariable("PROGRESSMODE");
        int state = mode == "MARQUEE" ? kTaskbarIndeterminate
                    : mode == "ERROR" ? kTaskbarError
                    : mode == "PAUSE" ? kTaskbarPaused
                                      : kTaskbarNormal;
        taskbar->SetProgressState(Links().dialogWindow(), state);
    } catch (...) {
        // See SetTaskbarOverlay.
    }
}

// Expects a bare file name: the listed entries are cut to their name part, so a name with a folder
// matches nothing.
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
    // This call reports failure with INVALID_HANDLE_VALUE, not null, so the raw value is tested
    // before it is wrapped.
    if (raw == INVALID_HANDLE_VALUE) return false;
    UniqueHandle snapshot(raw);
    PROCESSENTRY32 entry{};
    // Process32First fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = first(snapshot.get(), &entry); more; more = next(snapshot.get(), &entry)) {
        // Windows 9x lists full paths, NT bare names: compare the name part.
        if (EqualsIgnoringAsciiCase(ExtractFileName(entry.szExeFile), exeName)) return true;
    }
    return false;
}

// Returns the Windows state code, for example 1 for stopped or 4 for running, and -1 when the
// manager or service cannot be opened or queried. An empty computer name means the local machine.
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

bool CloseMatchingWindow(const std::string& classPart, const std::string& titlePart, bool close) {
    // Two empty parts would match every window, and with close set the first one found would be
    // closed.
    if (classPart.empty() && titlePart.empty()) return false;
    // Walks the top-level windows from the front and stops at the first match. Both parts are
    // case-sensitive substrings, and an empty part accepts anything.
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window; window = GetWindow(window, GW_HWNDNEXT)) {
        char className[260] = {}, title[260] = {};
        GetClassNameA(window, className, sizeof className);
        GetWindowTextA(window, title, sizeof title);
        bool classMatches = classPart.empty() || std::string(className).find(classPart) != std::string::npos;
        bool titleMatches = titlePart.empty() || std::string(title).find(titlePart) != std::string::npos;
        if (!classMatches || !titleMatches) continue;
        if (close) {
            // Ends a mode such as an open menu or mouse capture before the close request arrives.
            // Both messages are only posted, so a true result does not mean the window has gone.
            PostMessageA(window, WM_CANCELMODE, 0, 0);
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        return true;
    }
    return false;
}

bool ShutdownWindows(UINT flags) {
    // NT lets a process shut the system down only with this privilege enabled in its token. A
    // failure to enable it is not reported here; it shows in the result of the exit call.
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
    return Links().exitWindows(flags) != FALSE;
}

bool RegisterComServer(const std::string& file, bool registerServer) {
    try {
        // Lives until the chosen registration has returned, so the server runs with its own folder
        // as the current one and OLE initialised.
        ComRegistrationScope scope(ExtractFilePath(file));
        std::string extension = UpperExtension(file);
        if (extension == ".TLB") return RegisterTypeLibraryFile(file, registerServer);
        if (extension == ".EXE") return RegisterLocalServer(file, registerServer);
        // Every other extension, such as ".OCX", is handled as a library with DLL entry points.
        return RegisterDllServer(file, registerServer);
    } catch (...) {
        return false;
    }
}

void SplitAtSubstring(const std::string& text, const std::string& separator, std::string& head,
                      std::string& tail) {
    // An empty separator would be found at position 0, so it is treated as absent and the whole
    // text becomes the head.
    size_t pos = separator.empty() ? std::string::npos : text.find(separator);
    if (pos == std::string::npos) {
        head = text;
        tail.clear();
        return;
    }
    // Splits at the first match only: "a::b::c" at "::" gives "a" and "b::c". The text must not be
    // the same object as head, because it is read again after head is assigned.
    head = text.substr(0, pos);
    tail = text.substr(pos + separator.size());
}

std::string NewGuidText() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) return {};
    // The text takes 38 characters with braces and dashes, plus the terminating zero.
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// Builds the 32-character form that Windows Installer uses in its registry keys.
// "{12345678-9ABC-DEF0-1234-56789ABCDEF0}" becomes "87654321CBA90FED21436587A9CBED0F": the first
// three groups are reversed, and the other two have the characters of each pair swapped. Malformed
// grouping gives an empty result; the characters themselves are not checked for being hexadecimal.
std::string PackGuid(const std::string& guid) {
    std::string bare = guid;
    // Braces are optional but count only as a pair; a single one makes the grouping check fail.
    if (bare.size() >= 2 && bare.front() == '{' && bare.back() == '}') bare = bare.substr(1, bare.size() - 2);
    static const size_t kGroupLengths[] = {8, 4, 4, 4, 12};
    std::vector<std::string> groups;
    size_t start = 0;
    for (size_t length : kGroupLengths) {
        if (start + length > bare.size()) return {};
        groups.push_back(bare.substr(start, length));
        start += length;
        if (groups.size() < 5) {
            if (start >= bare.size() || bare[start] != '-') return {};
            ++start;
        }
    }
    // Anything behind the last group makes the text invalid.
    if (start != bare.size()) return {};
    std::string packed;
    for (size_t i = 0; i < 3; ++i) packed.append(groups[i].rbegin(), groups[i].rend());
    for (size_t i = 3; i < 5; ++i)
        for (size_t pair = 0; pair + 1 < groups[i].size(); pair += 2) {
            packed += groups[i][pair + 1];
            packed += groups[i][pair];
        }
    return packed;
}

bool IsMediaEjected() {
    std::string exeDir = Links().readVariable("EXEDIR");
    // Without a known folder there is nothing to judge; ending the run on a guess would be worse.
    if (exeDir.empty()) return false;
    // GetDriveTypeA wants a root with a trailing backslash: "D:\setup" gives "D:\", and
    // "\\server\share\setup" gives "\\server\share\".
    std::string root;
    if (exeDir.rfind("\\\\", 0) == 0) {
        size_t server = exeDir.find('\\', 2);
        size_t share = server == std::string::npos ? std::string::npos : exeDir.find('\\', server + 1);
        root = AddBackslash(share == std::string::npos ? exeDir : exeDir.substr(0, share));
    } else {
        root = exeDir.substr(0, 2) + "\\";
    }
    // A folder missing from a fixed disk does not count as ejected. A network share is not a fixed
    // drive, so losing the connection does.
    return GetDriveTypeA(root.c_str()) != DRIVE_FIXED && !AnsiDirExists(exeDir);
}

} // namespace script
