/*
 * Converts the component lists and script variables to a line-based text file and back. A read
 * runs from raw bytes through SplitFileLines and ParseInstanceData into an InstanceDataContent,
 * whose parts are then copied into the process-wide lists and variables. A full write fills the
 * same structure from those lists, while a partial write keeps the old leading lines and rebuilds
 * the rest; both end in ReplaceFileContent. Meaning comes from line position: six lists closed by
 * "$", four value lines, then name and value pairs, so one line too many or too few shifts
 * everything behind it.
 */
#include "script/instance_data.h"

#include "base/script_errors.h"
#include "script/script_globals.h"
#include "script/system_queries.h"
#include "script/variables.h"
#include "script/components.h"
#include "base/startup_state.h"
#include "base/system_probes.h"
#include "base/win_handles.h"

#include <windows.h>

namespace {

const char* const kSectionEnd = "$";
const char* const kPlatformMarker = "QORN64WOW";
const char* const kOverrideCache = "OVERRIDECACHE";
const char* const kReadReason = "LoadComponents";
// The order is that of the first three value lines in the file. ApplyValues and WriteInstanceData
// both go by it, so reordering the names would swap the values of files already written.
const char* const kTargetNames[] = {"TARGETDIR", "ALLUSERS", "STARTMENU"};
// The three targets above plus the data folder line. The parser and the partial write both use
// this number to find where the pairs begin.
constexpr size_t kValueLineCount = 4;

// Reads the thread's last error itself, so it has to run before any cleanup call that could
// overwrite that code; callers build the message first and close or delete afterwards.
std::string LastErrorText(const std::string& what, const std::string& fileName) {
    return what + " \"" + fileName + "\" (error " + std::to_string(GetLastError()) + ")";
}

// Another run of the same setup may be reading the file or replacing it at this moment: the replacement
// is tried again for a while before it counts as failed.
bool MoveOverWithRetries(const std::string& from, const std::string& to) {
    constexpr int kAttempts = 40;
    constexpr DWORD kPauseMs = 50;
    // At most 39 pauses of 50 ms lie between the 40 attempts, just under two seconds in total. On
    // failure the code of the last move is still set, and ReplaceFileContent tests it.
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        if (attempt == kAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return false;
        Sleep(kPauseMs);
    }
}

// The new content goes to a file beside the old one, which it replaces only once it is complete: a
// failure at any point leaves the old file as it was. The file of this process is its own, so that two
// runs of the same setup never write into one temporary file.
void ReplaceFileContent(const std::string& fileName, const std::string& content) {
    const std::string temporary = fileName + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    {
        // CREATE_ALWAYS empties a leftover from an earlier process that had the same ID.
        script::UniqueHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) throw FileStreamError(LastErrorText("Cannot create file", temporary));
        DWORD written = 0;
        bool ok = content.empty() ||
                  (WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                   written == content.size());
        // Flushed before the move, so that the final name is not given to data that is still only
        // in the system's cache. A short write counts as a failure too.
        if (!ok || !FlushFileBuffers(file.get())) {
            std::string message = LastErrorText("Cannot write file", temporary);
            // The file was opened without sharing, so it cannot be deleted until this handle is
            // closed.
            file.reset();
            DeleteFileA(temporary.c_str());
            throw FileStreamError(message);
        }
    }
    // The block above has closed the handle by now; while it was open, the move would fail with a
    // sharing violation.
    if (MoveOverWithRetries(temporary, fileName)) return;
    // Windows 9x has no MoveFileEx: there the old file has to go first.
    if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
        // A read-only attribute would make the deletion fail.
        SetFileAttributesA(fileName.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(fileName.c_str());
        if (MoveFileA(temporary.c_str(), fileName.c_str())) return;
    }
    std::string message = LastErrorText("Cannot replace file", fileName);
    DeleteFileA(temporary.c_str());
    throw FileStreamError(message);
}

template <typename List> void AppendAll(List& target, const std::vector<std::string>& lines) {
    for (const auto& line : lines) target.Add(line);
}

void ReplaceAll(StringList& target, const std::vector<std::string>& lines) {
    target.Clear();
    AppendAll(target, lines);
}

// Matches by name, not by position: with names A, B and states 1, 0 in the file and the current
// order B, A, the current states become 0, 1. Names that are not in the current list are ignored,
// and the sizes stay untouched.
void MergeStates(const InstanceDataContent& content) {
    auto lists = Components();
    const auto& names = content.lists[InstanceDataContent::Names];
    const auto& states = content.lists[InstanceDataContent::States];
    for (size_t j = 0; j < names.size() && j < states.size(); ++j) {
        for (int i = 0; i < lists.ComponentNames.Count(); ++i) {
            if (!SameTextAscii(lists.ComponentNames[i], names[j])) continue;
            while (lists.ComponentStates.Count() <= i) lists.ComponentStates.Add("");
            // The state list can be shorter than the name list. A match at index 2 with no states
            // yet first adds three empty ones, so that this index exists.
            lists.ComponentStates.Set(i, states[j]);
        }
    }
    ReplaceAll(lists.DeletedComponents, content.lists[InstanceDataContent::Deleted]);
    ReplaceAll(lists.HiddenComponents, content.lists[InstanceDataContent::Hidden]);
    ReplaceAll(lists.LockedComponents, content.lists[InstanceDataContent::Locked]);
}

// Names and states belong together by index, so both lists have to be equally long before the
// call, normally empty; otherwise the appended states attach to the wrong names.
void AppendLists(const InstanceDataContent& content, bool skipSizes) {
    auto lists = Components();
    AppendAll(lists.ComponentNames, content.lists[InstanceDataContent::Names]);
    AppendAll(lists.ComponentStates, content.lists[InstanceDataContent::States]);
    AppendAll(lists.DeletedComponents, content.lists[InstanceDataContent::Deleted]);
    AppendAll(lists.HiddenComponents, content.lists[InstanceDataContent::Hidden]);
    AppendAll(lists.LockedComponents, content.lists[InstanceDataContent::Locked]);
    if (skipSizes) return;
    // Only the first pair of a name counts; later ones would only make the file grow with every run.
    const auto& sizes = content.lists[InstanceDataContent::Sizes];
    // The sizes are a flat sequence of name, size, name, size; a last name without a size is
    // dropped.
    for (size_t i = 0; i + 1 < sizes.size(); i += 2) {
        if (HasComponentSize(sizes[i])) continue;
        lists.ComponentSizes.Add(sizes[i]);
        lists.ComponentSizes.Add(sizes[i + 1]);
    }
}

void ApplyValues(const InstanceDataContent& content) {
    // Stops after the three targets: the fourth value line, the data folder, is parsed but not
    // applied.
    for (size_t k = 0; k < 3 && k < content.valueLines.size(); ++k)
        SetVariable(kTargetNames[k], content.valueLines[k], kReadReason);
    // The flag tells a file without a platform pair, which keeps the current platform, from one
    // that stores an empty platform.
    if (content.hasPlatform) InstanceGlobals().TargetPlatform = content.platform;
    for (const auto& assignment : content.assignments) {
        // A file read again (the bootstrap runs once more for a cache override) must not list a name twice.
        auto& persisted = ScriptGlobals().PersistedVariables;
        if (assignment.persisted && !persisted.Contains(assignment.name)) persisted.Add(assignment.name);
        SetVariable(assignment.name, assignment.value, kReadReason);
    }
}

// The pair is marked as not persisted, which is what makes AppendVariablePart place it behind the
// platform pair, whatever the order in which the assignments were added.
void AddClosingPairs(InstanceDataContent& content) {
    content.hasPlatform = true;
    content.platform = InstanceGlobals().TargetPlatform;
    content.assignments.push_back({kOverrideCache, GetVariable(kOverrideCache), false});
}

void AddPersistedVariables(InstanceDataContent& content) {
    for (const auto& name : ScriptGlobals().PersistedVariables)
        content.assignments.push_back({name, GetVariable(name), true});
}

void AppendLine(std::string& text, const std::string& line) {
    text += line;
    text += "\r\n";
}

void AppendPair(std::string& text, const std::string& name, const std::string& value) {
    AppendLine(text, name);
    AppendLine(text, EscapeLineBreaks(value));
}

// The persisted variables, then the platform line pair and the pair that follows it.
void AppendVariablePart(std::string& text, const InstanceDataContent& content) {
    for (const auto& assignment : content.assignments)
        if (assignment.persisted) AppendPair(text, assignment.name, assignment.value);
    // Without the marker line a reader would take a non-persisted pair for a persisted variable,
    // so such pairs are left out together with the platform.
    if (!content.hasPlatform) return;
    AppendPair(text, kPlatformMarker, content.platform);
    for (const auto& assignment : content.assignments)
        if (!assignment.persisted) AppendPair(text, assignment.name, assignment.value);
}

} // namespace

std::string ReadCacheFile(const std::string& fileName) {
    // Shared for deletion, so that another run can put its new file in place while this one reads.
    script::UniqueHandle file(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw FileStreamError(LastErrorText("Cannot open file", fileName));
    std::string content;
    char buffer[65536];
    DWORD read = 0;
    for (;;) {
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr))
            throw FileStreamError(LastErrorText("Cannot read file", fileName));
        // A successful read of zero bytes is the end of the file; a shorter block before that is
        // simply appended.
        if (read == 0) break;
        content.append(buffer, read);
    }
    return content;
}

InstanceDataGlobals& InstanceGlobals() {
    static InstanceDataGlobals globals;
    return globals;
}

std::string EscapeLineBreaks(const std::string& value) {
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' || c == '\n') {
            // CR LF is one break, so "a\r\nb\rc" becomes "a$NEWLINE$b$NEWLINE$c", while LF CR
            // counts as two.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            result += "$NEWLINE$";
        } else {
            result += c;
        }
    }
    return result;
}

// Empty lines are kept, because an empty state or value still holds its position: "a\r\n\r\nb"
// gives "a", "" and "b". A break at the very end adds no further line.
std::vector<std::string> SplitFileLines(const std::string& content) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < content.size(); ++i) {
        char c = content[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Accepts files that end early: whatever is missing stays empty, and sectionsClosed tells how far
// the lists got. It raises no error of its own.
InstanceDataContent ParseInstanceData(const std::vector<std::string>& lines) {
    InstanceDataContent content;
    size_t i = 0;
    // Ends right behind the sixth "$", so the index then stands on the first value line. From
    // there on a "$" is ordinary text.
    for (; i < lines.size() && content.sectionsClosed < InstanceDataContent::SectionCount; ++i) {
        if (lines[i] == kSectionEnd)
            ++content.sectionsClosed;
        else
            content.lists[static_cast<size_t>(content.sectionsClosed)].push_back(lines[i]);
    }
    for (; i < lines.size() && content.valueLines.size() < kValueLineCount; ++i) content.valueLines.push_back(lines[i]);
    // Pairs are taken only whole; a name on the last line without a value is ignored.
    while (i + 1 < lines.size()) {
        const std::string& name = lines[i];
        const std::string& value = lines[i + 1];
        i += 2;
        if (name == kPlatformMarker) {
            content.hasPlatform = true;
            content.platform = value;
            // The pair behind the marker is recognised by its position alone, whatever its name,
            // and does not become a persisted variable.
            if (i + 1 < lines.size()) {
                content.assignments.push_back({lines[i], lines[i + 1], false});
                i += 2;
            }
        } else {
            content.assignments.push_back({name, value, true});
        }
    }
    return content;
}

// An empty list still gets its "$", so the shortest possible text is six such lines.
std::string FormatInstanceData(const InstanceDataContent& content) {
    std::string text;
    for (const auto& list : content.lists) {
        for (const auto& entry : list) AppendLine(text, entry);
        AppendLine(text, kSectionEnd);
    }
    for (const auto& value : content.valueLines) AppendLine(text, EscapeLineBreaks(value));
    AppendVariablePart(text, content);
    return text;
}

void ReadInstanceData(const std::string& fileName, bool merge, bool skipSizes) {
    if (!FileExistsAnsi(fileName)) return;
    // Reading and parsing finish before anything is applied, so a file that cannot be read raises
    // its error with lists and variables unchanged.
    InstanceDataContent content = ParseInstanceData(SplitFileLines(ReadCacheFile(fileName)));
    if (!merge) AppendLists(content, skipSizes);
    ApplyValues(content);
    if (merge) MergeStates(content);
}

void WriteInstanceData(const std::string& fileName, bool noDataFolder, bool full) {
    InstanceDataContent content;
    if (full) {
        const auto lists = Components();
        content.lists[InstanceDataContent::Names] = lists.ComponentNames.Lines();
        auto& states = content.lists[InstanceDataContent::States];
        // Writes exactly one state per name: missing ones become empty lines and surplus ones are
        // left out, which keeps the pairing by index intact.
        for (int i = 0; i < lists.ComponentNames.Count(); ++i)
            states.push_back(i < lists.ComponentStates.Count() ? lists.ComponentStates[i] : std::string());
        content.lists[InstanceDataContent::Deleted] = lists.DeletedComponents.Lines();
        content.lists[InstanceDataContent::Hidden] = lists.HiddenComponents.Lines();
        content.lists[InstanceDataContent::Locked] = lists.LockedComponents.Lines();
        content.lists[InstanceDataContent::Sizes] = lists.ComponentSizes.Lines();
        for (const char* name : kTargetNames) content.valueLines.push_back(GetVariable(name));
        // An empty line, not a missing one, stands for no data folder; otherwise the first
        // variable name would be read as the fourth value.
        content.valueLines.push_back(noDataFolder ? std::string() : script::GetShortFileName(Startup().DataDir));
        AddPersistedVariables(content);
        AddClosingPairs(content);
        ReplaceFileContent(fileName, FormatInstanceData(content));
        return;
    }
    if (!FileExistsAnsi(fileName)) return;
    // The kept part is copied line for line as stored; only the variable part is built anew.
    std::vector<std::string> oldLines = SplitFileLines(ReadCacheFile(fileName));
    size_t kept = 0;
    int closed = 0;
    // Counts lines up to and including the sixth "$". With six empty lists kept is 6 here and 10
    // once the value lines are added.
    while (kept < oldLines.size() && closed < InstanceDataContent::SectionCount)
        if (oldLines[kept++] == kSectionEnd) ++closed;
    // Checked before kept is advanced, so the copy loop below cannot run past the old lines, and
    // the old file is still untouched when this raises.
    if (closed < InstanceDataContent::SectionCount || oldLines.size() - kept < kValueLineCount)
        throw FileStreamError("The instance data file \"" + fileName + "\" is damaged and was not rewritten");
    kept += kValueLineCount;
    AddPersistedVariables(content);
    AddClosingPairs(content);
    std::string text;
    for (size_t i = 0; i < kept; ++i) AppendLine(text, oldLines[i]);
    AppendVariablePart(text, content);
    ReplaceFileContent(fileName, text);
}
