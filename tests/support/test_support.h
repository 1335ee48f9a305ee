// Helpers shared by the test programs. They run under Wine, so "the machine" is the build's private prefix.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvt::test {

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

struct ProcessResult {
    bool started = false;
    uint32_t startError = 0; // why the program could not be started
    bool timedOut = false;
    uint32_t exitCode = 0; // the full 32-bit code, not the shell's 8 bits
};

// Starts a Windows program with the given command line and waits for it.
ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs = 120000,
                         const std::string& workingFolder = "");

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
// The window as the screen shows it, into out/screenshots/<name>.bmp for review.
void SaveScreenshot(HWND window, const std::string& name);
std::string SourceDir();
std::string BinaryDir();

// A text value of a registry key; "<none>" when the key or the value is missing (name null: the default).
std::string ReadRegistryText(HKEY root, const std::string& key, const char* name);

// Compares two folder trees by relative path, kind and content; returns one line per difference.
std::vector<std::string> CompareFolderTrees(const std::string& left, const std::string& right);

// A variable of this process's environment set for the life of the object and put back afterwards
// (removed again when it was not set). Programs started meanwhile inherit it.
class ScopedEnvironmentValue {
public:
    ScopedEnvironmentValue(const std::string& name, const std::string& value);
    ~ScopedEnvironmentValue();
    ScopedEnvironmentValue(const ScopedEnvironmentValue&) = delete;
    ScopedEnvironmentValue& operator=(const ScopedEnvironmentValue&) = delete;

private:
    std::string name_;
    std::string saved_;
    bool wasSet_ = false;
};

} // namespace kvt::test
