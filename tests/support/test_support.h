// Helpers shared by the test programs. They run under Wine, so "the machine" is the build's private prefix.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvt::test {

// The ceiling of a wait for something that must come (a window, a process's end, a call served): only a
// hang reaches it, never a loaded machine. Speed is measured by the benchmarks, not by waits.
constexpr DWORD kHangCeilingMs = 300000;

// Polls `condition` until it holds. A wait still unmet at the ceiling fails with a message saying that
// `what` did not happen, so assert on it: ASSERT_TRUE(WaitUntil(..., "the helper's window opened")).
::testing::AssertionResult WaitUntil(const std::function<bool()>& condition, const std::string& what,
                                     DWORD ceilingMs = kHangCeilingMs);

// A visible message box ("#32770") of the process, or null.
HWND FindVisibleBox(DWORD processId);

// A fresh, uniquely named folder under the temporary folder, removed with everything in it when it goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "kvt");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Path with exactly one trailing backslash.
    const std::string& path() const { return path_; }
    // path() + relative, with forward slashes turned into backslashes.
    std::string operator/(const std::string& relative) const;

private:
    std::string path_;
};

// Deletes a folder tree, read-only files included, without following reparse points.
void RemoveTree(const std::string& folder);

// Writes bytes to a file, creating missing parent folders.
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool PathExists(const std::string& path);

// The file's UTF-16LE content (no byte-order mark expected) as wide text.
std::wstring ReadUtf16LeFile(const std::string& path);
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

// Changes to an environment: a name with a value sets it, a name without one removes it.
using EnvironmentChanges = std::vector<std::pair<std::wstring, std::optional<std::wstring>>>;
// TMP and TEMP both naming `folder`: the temporary folder of a program started with these changes.
EnvironmentChanges TempDirEnvironment(const std::wstring& folder);
EnvironmentChanges TempDirEnvironment(const std::string& ansiFolder);
// This program's environment block with the changes made, for CreateProcess with
// CREATE_UNICODE_ENVIRONMENT: a program started with it sees the changes, this one keeps its own.
std::wstring EnvironmentBlock(const EnvironmentChanges& changes);
// Text of the ANSI code page as wide text.
std::wstring AnsiToWide(const std::string& ansi);

// The test program's own environment changed for the object's life and restored exactly when it goes (a
// variable that did not exist is removed again), whatever assertion ends the test. Only for what this
// program itself reads: a program it starts gets its changes through RunProcess or EnvironmentBlock.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const EnvironmentChanges& changes);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    EnvironmentChanges saved_;
};

// The test program's current folder for the object's life, restored when it goes.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& folder);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::wstring saved_;
};

struct ProcessResult {
    bool started = false;
    uint32_t startError = 0; // why the program could not be started
    bool timedOut = false;
    uint32_t exitCode = 0; // the full 32-bit code, not the shell's 8 bits
};

// A Windows program started with the given command line (text of the ANSI code page, or wide), in the
// given folder (empty: this program's), with this program's environment and the given changes. A program
// still running when the object goes is ended, and its handles are closed.
class StartedProcess {
public:
    explicit StartedProcess(const std::string& commandLine, const std::string& workingFolder = "",
                            const EnvironmentChanges& environment = {});
    explicit StartedProcess(const std::wstring& commandLine, const std::string& workingFolder = "",
                            const EnvironmentChanges& environment = {});
    ~StartedProcess();
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;
    StartedProcess(StartedProcess&& other) noexcept;
    StartedProcess& operator=(StartedProcess&&) = delete;

    bool started() const { return info_.hProcess != nullptr; }
    uint32_t startError() const { return startError_; }
    HANDLE handle() const { return info_.hProcess; }
    DWORD id() const { return info_.dwProcessId; }
    // Waits for the end; a program still running after timeoutMs (a ceiling for a program that hangs,
    // never a measure of speed) is ended and reported as timed out.
    ProcessResult Wait(DWORD timeoutMs);

private:
    PROCESS_INFORMATION info_{};
    uint32_t startError_ = 0;
};

// Starts a Windows program with the given command line, and this program's environment with the given
// changes, and waits for it.
ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs = kHangCeilingMs,
                         const std::string& workingFolder = "", const EnvironmentChanges& environment = {});

// For a test of what comes first in a process (a flag set once per process, a library not loaded yet,
// a window not made yet): runs the named test ("Suite.DISABLED_Name": the prefix keeps it out of every
// other run) alone in a fresh process of this program, and fails the calling test with that process's
// output unless it passed. So the test passes however the tests around it are ordered or repeated.
void RunTestInFreshProcess(const std::string& fullName);

// Runs a command of the host (Linux) shell, e.g. "7z a ..." or "wixl ...", waits for it and returns its
// exit status (-1 when it could not be run); its standard output and error go to *output when given.
// Paths handed to it must be host paths: see ToHostPath.
int RunHostCommand(const std::string& shellCommand, std::string* output = nullptr);
// One argument quoted for a Windows command line.
std::string QuoteArgument(const std::string& argument);

// Wine maps the host's root to drive Z:. Converts between "Z:\a\b" (or any Wine drive) and "/a/b".
std::string ToHostPath(const std::string& windowsPath);
std::string FromHostPath(const std::string& hostPath);

// Folders handed to the tests by ctest (as Windows paths): the binaries (out/<arch>), the sources
// and the build folder.
std::string OutDir();
// The picture of a window as the display shows it, as the bytes of a BMP file; empty for a window of no size.
std::string WindowPictureBmp(HWND window);
// The window as the screen shows it, into out/screenshots/<name>.bmp for review.
void SaveScreenshot(HWND window, const std::string& name);
std::string SourceDir();
std::string BinaryDir();

// A text value of a registry key; "<none>" when the key or the value is missing (name null: the default).
std::string ReadRegistryText(HKEY root, const std::string& key, const char* name);

// Compares two folder trees by relative path, kind and content; returns one line per difference.
std::vector<std::string> CompareFolderTrees(const std::string& left, const std::string& right);

} // namespace kvt::test
