#include "base/trace_log.h"

#include "base/os_identity.h"
#include "base/win32_sync.h"

#include <windows.h>

#include <atomic>
#include <memory>

std::string TraceLogFile;

namespace {

std::atomic<bool> firstWrite{true};
// A critical section rather than a C++ mutex: the shipped build has no thread library behind std::mutex.
win32::CriticalSection& Truncation() {
    static win32::CriticalSection section;
    return section;
}

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The flag stays set until the old content is really gone: lines appended to a file that could not be
// emptied would follow an earlier run's lines, perhaps in another encoding.
bool TruncatedOnFirstWrite() {
    if (!firstWrite.load()) return true;
    win32::CriticalSectionLock lock(Truncation());
    if (!firstWrite.load()) return true;
    if (!File(std::fopen(TraceLogFile.c_str(), "wb"))) return false;
    firstWrite.store(false);
    return true;
}

void WriteTraceLine(const std::string& line) {
    if (TraceLogFile.empty()) return;
    if (!TruncatedOnFirstWrite()) return;
    if (IsWindowsNT()) {
        File file(std::fopen(TraceLogFile.c_str(), "r+b"));
        if (!file) return;
        std::fseek(file.get(), 0, SEEK_END);
        WriteWideLine(file.get(), line);
    } else {
        File file(std::fopen(TraceLogFile.c_str(), "ab"));
        if (!file) return;
        std::string ansi = line + "\r\n";
        std::fwrite(ansi.data(), 1, ansi.size(), file.get());
    }
}

// The indentation of a note: follows every tag written (or that would have been written, since LOGGED may
// name a file only later in the run).
win32::CriticalSection& NoteDepthLock() {
    static win32::CriticalSection section;
    return section;
}
std::string& NoteIndent() {
    static std::string indent;
    return indent;
}

void FollowTag(const std::string& line) {
    const size_t start = line.find_first_not_of(' ');
    // Only a line that is one bare tag opens or closes a block; "<a>text</a>" and "<a/>" are entries.
    if (start == std::string::npos || line[start] != '<' || line.back() != '>') return;
    if (line.find('<', start + 1) != std::string::npos || line[line.size() - 2] == '/') return;
    const bool closing = start + 1 < line.size() && line[start + 1] == '/';
    win32::CriticalSectionLock lock(NoteDepthLock());
    NoteIndent().assign(closing ? start : start + 2, ' ');
}

std::string FoldLineBreaks(const std::string& text) {
    std::string folded;
    folded.reserve(text.size());
    for (char c : text) {
        const bool lineBreak = c == '\r' || c == '\n';
        if (!lineBreak) folded += c;
        else if (folded.empty() || folded.back() != ' ') folded += ' ';
    }
    return folded;
}

} // namespace

bool TakeTraceFirstWrite() { return firstWrite.exchange(false); }

void WriteWideLine(std::FILE* file, const std::string& text) {
    std::string line = text + "\r\n";
    int count = MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    if (count <= 0) return;
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), wide.data(), count);
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (wchar_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

void TraceNote(const std::string& text) {
    std::string indent;
    {
        win32::CriticalSectionLock lock(NoteDepthLock());
        indent = NoteIndent();
    }
    WriteTraceLine(indent + FoldLineBreaks(text));
}

void TraceLog(const std::string& line) {
    FollowTag(line);
    WriteTraceLine(line);
}
