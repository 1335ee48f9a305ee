/*
 * Groundwork for tests that run real programs under Wine: it starts and ends child processes,
 * polls for conditions, swaps environment and current folder, and handles files, folder trees,
 * registry texts and window pictures. Objects hold what must be undone, so leaving a scope ends a
 * child, restores the surroundings or deletes a temporary folder. Narrow paths are mostly widened
 * through the ANSI code page before they reach the wide system calls. Wine offers no usable handle
 * for host programs, so those report through files in a temporary folder that are polled. Folder
 * helpers return paths ending in a backslash, which callers rely on when they append names.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kvt::test {

::testing::AssertionResult WaitUntil(const std::function<bool()>& condition, const std::string& what,
                                     DWORD ceilingMs) {
    // Polled often enough that a test does not wait much past the moment, rarely enough to leave the
    // machine to the program under test.
    constexpr DWORD kPollMs = 20;
    // The unsigned difference of two tick counts stays right when the counter wraps. The condition
    // is checked before the time, so even a ceiling of 0 tests it once, and a condition that comes
    // true during the last sleep still counts as success.
    const DWORD start = GetTickCount();
    while (!condition()) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= ceilingMs)
            return ::testing::AssertionFailure()
                   << "waited " << waited << " ms, yet this did not happen: " << what;
        Sleep(kPollMs);
    }
    return ::testing::AssertionSuccess();
}

// Returns the first visible top-level window of the process that has the system's dialog class
// "#32770", which message boxes use too, or null when there is none. It looks once and does not
// wait, so a caller expecting a box to appear has to poll.
HWND FindVisibleBox(DWORD processId) {
    struct Search {
        DWORD processId;
        HWND box;
    } search{processId, nullptr};
    // The callback cannot capture, as it must convert to a plain function pointer; what it needs
    // and finds travels through the context parameter. Returning FALSE ends the enumeration at the
    // first match.
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* search = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char className[32] = {};
            GetClassNameA(window, className, sizeof className);
            if (owner != search->processId || !IsWindowVisible(window) || std::string(className) != "#32770")
                return TRUE;
            search->box = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.box;
}

namespace {

std::string WithBackslash(std::string path) {
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

// Reads a folder from the environment in either notation: "/work/out" becomes "Z:\work\out\",
// while a Windows path only gains its closing backslash. An unset or empty variable throws, so a
// wrongly started test program fails with the variable's name instead of working in some other
// folder.
std::string EnvFolder(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) throw std::runtime_error(std::string("environment variable not set: ") + name);
    std::string text = value;
    return WithBackslash(text.front() == '/' ? FromHostPath(text) : text);
}

// Collects the tree below root into one flat map keyed by relative path. A folder gets a key with
// a closing backslash, so empty folders count and a file never matches a folder of the same name.
// Folders that are reparse points are listed but not entered, which keeps the walk from leaving
// the tree or going round in circles.
void ListTree(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((root + relative + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        std::string rel = relative + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[rel + "\\"] = "<dir>";
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) ListTree(root, rel + "\\", out);
        } else {
            out[rel] = ReadFileBytes(root + rel);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

} // namespace

// Names are built from prefix, process id and a counter shared by the whole process, such as
// "host-300-1". CreateDirectoryA fails on a name that exists, so a leftover folder is never
// adopted: the next number is tried, up to 1000 times. The stored path ends in a backslash, which
// operator/ depends on.
TempFolder::TempFolder(const std::string& prefix) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static LONG counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::ostringstream name;
        name << WithBackslash(temp) << prefix << '-' << GetCurrentProcessId() << '-' << InterlockedIncrement(&counter);
        if (CreateDirectoryA(name.str().c_str(), nullptr)) {
            path_ = name.str() + "\\";
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() { RemoveTree(path_); }

// Only composes a path and creates nothing. Forward slashes are turned, so "a/b.txt" gives
// "a\b.txt" below the folder; WriteFileBytes needs this, as it looks for backslashes to find the
// parent folders.
std::string TempFolder::operator/(const std::string& relative) const {
    std::string result = path_ + relative;
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

namespace {

// Wide calls, so files whose names the ANSI code page cannot hold go too.
void RemoveTreeWide(const std::wstring& folder) {
    const std::wstring base = folder.empty() || folder.back() == L'\\' ? folder : folder + L'\\';
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((base + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring full = base + name;
            // A read-only file cannot be deleted, so its attributes are reset first. The checks
            // below use the attributes from the search data, which this call does not change.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            bool isDir = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            // A linked folder is removed as a link. Descending into it would delete the contents
            // of its target, which may lie outside this tree.
            bool isLink = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
            if (isDir && !isLink) RemoveTreeWide(full);
            else if (isDir) RemoveDirectoryW(full.c_str());
            else DeleteFileW(full.c_str());
        } while (FindNextFileW(find, &data));
        // The search handle keeps the folder open, so it has to be closed before the folder itself
        // can be removed.
        FindClose(find);
    }
    RemoveDirectoryW(base.c_str());
}

} // namespace

void RemoveTree(const std::string& folder) {
    const std::string base = WithBackslash(folder);
    // No ANSI byte yields more than one UTF-16 unit, so the byte count is a large enough buffer;
    // the result is then cut to the length really written.
    std::wstring wide(base.size(), L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, base.data(), static_cast<int>(base.size()), wide.data(),
                                           static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(length > 0 ? length : 0));
    RemoveTreeWide(wide);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // Creates each parent folder in turn, starting the search behind the "C:\" of a full path:
    // "C:\a\b\f.txt" creates "C:\a" and then "C:\a\b". Results are ignored because the folders
    // often exist already; one that could not be made shows up when the file is opened.
    for (size_t pos = path.find('\\', 3); pos != std::string::npos; pos = path.find('\\', pos + 1))
        CreateDirectoryA(path.substr(0, pos).c_str(), nullptr);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Throwing keeps a missing file apart from an empty one, which gives an empty string.
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring ReadUtf16LeFile(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    // Two bytes make one unit, so an odd last byte is dropped: 5 bytes give 2 units. A byte-order
    // mark is not removed and would be the first character.
    std::wstring text(bytes.size() / 2, L'\0');
    // The bytes go through unsigned char, since a negative char would spread its sign bits over
    // the other half. The bytes 41 04 give 0x0441.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return text;
}

std::string WideToUtf8(const std::wstring& text) {
    // The conversion call rejects a length of zero, so empty text is answered here. Passing the
    // length explicitly also keeps embedded null characters and leaves the terminator out of the
    // count.
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

namespace {

// Keeps "not set" (no value) apart from "set but empty", so that ScopedEnvironment can restore
// either state exactly. The last error is cleared first, because a size of 0 is told apart only by
// that error.
std::optional<std::wstring> EnvironmentValue(const std::wstring& name) {
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    std::wstring value(size, L'\0');
    // The first call counts the terminator, the second does not: "abc" gives 4 and then 3, and the
    // resize drops the extra character.
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
}

void SetEnvironmentValue(const std::wstring& name, const std::optional<std::wstring>& value) {
    // A null pointer deletes the variable, whereas an empty string leaves it set to nothing.
    SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

} // namespace

// Both names are set because programs differ in which one they read, and GetTempPath prefers TMP
// over TEMP.
EnvironmentChanges TempDirEnvironment(const std::wstring& folder) {
    return {{L"TMP", folder}, {L"TEMP", folder}};
}

EnvironmentChanges TempDirEnvironment(const std::string& ansiFolder) {
    return TempDirEnvironment(AnsiToWide(ansiFolder));
}

std::wstring AnsiToWide(const std::string& ansi) {
    std::wstring wide(ansi.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                                        wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

// Builds a child's environment from this process's own without touching the latter. Changing TMP
// drops an entry such as "Tmp=C:\x" and appends the new one; a change without a value only drops
// it. When a name is listed twice, the later change wins.
std::wstring EnvironmentBlock(const EnvironmentChanges& changes) {
    // Names compare without regard to case, as the system looks them up; "=C:"-style entries (the
    // current folders of drives) are kept as they are.
    auto sameName = [](const std::wstring& entry, const std::wstring& name) {
        // The equals sign must follow the name directly, so TMP does not match "TMPX=1". The size
        // check comes first because it keeps that index inside the entry.
        return entry.size() > name.size() && entry[name.size()] == L'=' &&
               CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                                    static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
    };
    std::vector<std::wstring> entries;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) entries.emplace_back(entry);
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : changes) {
        std::erase_if(entries, [&](const std::wstring& entry) { return sameName(entry, name); });
        if (value) entries.push_back(name + L"=" + *value);
    }
    std::wstring block;
    for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
    // Each entry ends with a null character, and one more marks the end of the block.
    block.push_back(L'\0');
    return block;
}

ScopedEnvironment::ScopedEnvironment(const EnvironmentChanges& changes) {
    for (const auto& [name, value] : changes) {
        // The old value has to be read before the new one is set. For a name listed twice, the
        // second saved value is the first change, which is why the destructor's order matters.
        saved_.emplace_back(name, EnvironmentValue(name));
        SetEnvironmentValue(name, value);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // In reverse, so that a name changed twice ends with the value it had first.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) SetEnvironmentValue(it->first, it->second);
}

// The current folder belongs to the whole process, so this affects every thread and every relative
// path until the object goes. As with environment values, the first size includes the terminator
// and the second does not.
ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder) {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    saved_.resize(size);
    saved_.resize(GetCurrentDirectoryW(size, saved_.data()));
    SetCurrentDirectoryA(folder.c_str());
}

ScopedCurrentFolder::~ScopedCurrentFolder() { SetCurrentDirectoryW(saved_.c_str()); }

StartedProcess::StartedProcess(const std::string& commandLine, const std::string& workingFolder,
                               const EnvironmentChanges& environment)
    : StartedProcess(AnsiToWide(commandLine), workingFolder, environment) {}

// A failed start does not throw: the error code is kept, the process handle stays null, and the
// destructor and Wait both take that as "nothing to do". With no environment changes the child
// simply inherits this process's environment.
StartedProcess::StartedProcess(const std::wstring& commandLine, const std::string& workingFolder,
                               const EnvironmentChanges& environment) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
    std::wstring mutableLine = commandLine;
    std::wstring block;
    if (!environment.empty()) block = EnvironmentBlock(environment);
    const std::wstring folder = AnsiToWide(workingFolder);
    if (!CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        block.empty() ? nullptr : block.data(), folder.empty() ? nullptr : folder.c_str(), &startup,
                        &info_)) {
        startError_ = GetLastError();
        info_ = {};
    }
}

StartedProcess::StartedProcess(StartedProcess&& other) noexcept
    : info_(other.info_), startError_(other.startError_) {
    // Emptying the source leaves one owner of the handles; otherwise the source's destructor would
    // kill the process and close handles the new object still uses.
    other.info_ = {};
}

// A child never outlives its object. The wait of 0 ms only asks whether it still runs, and the
// wait after TerminateProcess is needed because termination finishes later: until then the child
// may hold files that a TempFolder is about to delete.
StartedProcess::~StartedProcess() {
    if (!info_.hProcess) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, INFINITE);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

// Waits for the end or kills the process at the timeout. A killed process reports exit code 1,
// which a program may also return by itself, so timedOut is what tells the two apart. The handles
// stay open for the destructor to close.
ProcessResult StartedProcess::Wait(DWORD timeoutMs) {
    ProcessResult result;
    result.startError = startError_;
    if (!info_.hProcess) return result;
    result.started = true;
    if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        result.timedOut = true;
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    result.exitCode = code;
    return result;
}

ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs, const std::string& workingFolder,
                         const EnvironmentChanges& environment) {
    // The temporary object lives until the end of this statement, so it is destroyed only after
    // Wait has filled the result.
    return StartedProcess(commandLine, workingFolder, environment).Wait(timeoutMs);
}

// Starts this same program again with a filter for one test, for tests that need process state
// nothing else has touched. Both output streams go to a file, whose text is shown when the test
// fails. A failed ASSERT only leaves this function, so the calling test goes on after it.
void RunTestInFreshProcess(const std::string& fullName) {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    TempFolder folder("kvtfresh");
    const std::string outputFile = folder / "output.txt";
    // The child can write to the file only if the handle is inheritable and CreateProcessW is told
    // to hand handles on.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE output = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    // Flags of this run (repeat, shuffle, filter) are not handed on: the test runs once, alone.
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                               AnsiToWide(fullName);
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &info);
    // Taken before CloseHandle, which could replace the error code.
    const DWORD startError = GetLastError();
    CloseHandle(output);
    ASSERT_TRUE(started) << "the fresh process could not be started (error " << startError << ")";
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    const std::string text = ReadFileBytes(outputFile);
    EXPECT_EQ(code, 0u) << fullName << " failed in its own process:\n" << text;
    // A filter that matches no test can still end with exit code 0, so a misspelled name would
    // pass unnoticed without this look at the summary.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << fullName << " did not run:\n" << text;
}

std::string QuoteArgument(const std::string& argument) {
    // The rules by which a command line is split into arguments: backslashes are literal unless they
    // precede a double quote.
    std::string quoted = "\"";
    // Length of the run of backslashes just before the current character. They have already been
    // copied to the result; another character ends the run.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
            quoted += '"';
            backslashes = 0;
            continue;
        } else {
            backslashes = 0;
        }
        quoted += c;
    }
    quoted.append(backslashes, '\\');
    return quoted + '"';
}

namespace {

// Wine starts a host (ELF) program given by its Unix path but hands back no process or thread handle:
// the two handles it returns are whatever its own stack held, often a handle value this program has
// since given to something else. They are neither waited on nor closed; started suspended, the program
// is not "resumed" through the stale thread handle either (a host program runs all the same).
bool StartHostProgram(const std::string& commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION notOurs{};
    std::string mutableLine = commandLine;
    return CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                          &startup, &notOurs) != FALSE;
}

} // namespace

// Runs a shell command on the host and returns its exit code, or -1 when the shell could not be
// started or no status appeared in time; output is then left as it was. The parentheses give the
// command a subshell, so "exit 3" ends only that and the status is still written.
int RunHostCommand(const std::string& shellCommand, std::string* output) {
    // Wine does not let us wait for a host program or read its exit code: the shell leaves both in files,
    // and we wait for the status file to appear.
    TempFolder work("host");
    std::string status = ToHostPath(work / "status");
    std::string log = ToHostPath(work / "output");
    // The status is written under another name and then renamed, so the polling below never finds
    // a file that exists but is still empty.
    std::string script = "(" + shellCommand + ") >'" + log + "' 2>&1 </dev/null; echo $? >'" + status +
                         ".tmp'; mv '" + status + ".tmp' '" + status + "'";
    if (!StartHostProgram("/bin/sh -c " + QuoteArgument(script))) return -1;
    // Adds up the sleeps rather than reading a clock, so the limit of 600000 ms is at least ten
    // minutes and somewhat more in practice.
    for (int waited = 0; !PathExists(work / "status"); waited += 20) {
        if (waited > 600000) return -1;
        Sleep(20);
    }
    if (output) *output = ReadFileBytes(work / "output");
    // The file holds the number and a line end, at which stoi stops reading.
    return std::stoi(ReadFileBytes(work / "status"));
}

// Asks Wine for the Unix path, since drive letters can be mapped anywhere. The function is looked
// up at run time because Windows' own kernel32 does not export it. Without an answer the drive is
// dropped and the slashes turned: "C:\a\b" gives "/a/b".
std::string ToHostPath(const std::string& windowsPath) {
    std::wstring wide = Utf8ToWide(windowsPath);
    typedef char*(__cdecl * ToUnix)(const wchar_t*);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix) {
        if (char* unixName = toUnix(wide.c_str())) {
            std::string result = unixName;
            // The name comes from the process heap and is the caller's to free, so it is copied
            // before this.
            HeapFree(GetProcessHeap(), 0, unixName);
            return result;
        }
    }
    std::string result = windowsPath;
    if (result.size() >= 2 && result[1] == ':') result = result.substr(2);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// Expects an absolute path and relies on Wine's usual mapping of Z: to the host's root: "/tmp/x"
// becomes "Z:\tmp\x".
std::string FromHostPath(const std::string& hostPath) {
    std::string result = "Z:" + hostPath;
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

// These three folders come from the environment of the test run and throw when it lacks them.
// Names can be appended directly, as the closing backslash is there.
std::string OutDir() { return EnvFolder("KVT_OUT_DIR"); }
std::string SourceDir() { return EnvFolder("KVT_SOURCE_DIR"); }
std::string BinaryDir() { return EnvFolder("KVT_BINARY_DIR"); }

// An empty result means the trees are equal in names and contents; times and attributes are not
// compared. A file on one side and a folder of the same name on the other give two entries. A root
// that cannot be listed counts as empty.
std::vector<std::string> CompareFolderTrees(const std::string& left, const std::string& right) {
    std::map<std::string, std::string> a, b;
    ListTree(WithBackslash(left), "", a);
    ListTree(WithBackslash(right), "", b);
    std::vector<std::string> differences;
    for (const auto& [name, content] : a) {
        auto other = b.find(name);
        if (other == b.end()) differences.push_back("only left: " + name);
        else if (other->second != content) differences.push_back("differs: " + name);
    }
    for (const auto& [name, content] : b)
        if (!a.count(name)) differences.push_back("only right: " + name);
    return differences;
}

std::string ReadRegistryText(HKEY root, const std::string& key, const char* name) {
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return "<none>";
    return buffer;
}

// Copies the window's rectangle from the screen, not from the window itself, so anything covering
// it is in the picture as well. Returns an empty string for a window without area, including a
// handle whose rectangle could not be read.
std::string WindowPictureBmp(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return {};
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(memory, old);
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 101 needs 303 bytes and takes
    // 304.
    const DWORD rowBytes = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    // The pixels start right behind the two headers, at 14 + 40 = 54 bytes. The positive height
    // means that rows are stored from the bottom up, in memory as in the file, so they can be
    // copied unchanged.
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + imageBytes), 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    bytes.append(static_cast<const char*>(bits), imageBytes);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bytes;
}

// Writes nothing when there is no picture, and replaces an earlier picture of the same name.
void SaveScreenshot(HWND window, const std::string& name) {
    const std::string bytes = WindowPictureBmp(window);
    if (bytes.empty()) return;
    CreateDirectoryA((OutDir() + "screenshots").c_str(), nullptr);
    WriteFileBytes(OutDir() + "screenshots\\" + name + ".bmp", bytes);
}

} // namespace kvt::test
