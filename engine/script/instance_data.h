// The instance data file kept in the engine cache: the component lists, the target values and the
// variables a setup marked for persistence, so that a later maintenance run resumes where the
// installation left off.
#pragma once

#include <array>
#include <string>
#include <vector>

// The names of the variables the file keeps are the script engine's PersistedVariables list.
struct InstanceDataGlobals {
    // "Win32" unless a script or an instance data file changes it.
    std::string TargetPlatform = "Win32";
};
InstanceDataGlobals& InstanceGlobals();

// The file's content as read or about to be written, independent of the process-wide lists.
struct InstanceDataContent {
    enum Section { Names, States, Deleted, Hidden, Locked, Sizes, SectionCount };
    std::array<std::vector<std::string>, SectionCount> lists;
    // TARGETDIR, ALLUSERS, STARTMENU and the data folder line, as far as the file holds them.
    std::vector<std::string> valueLines;
    struct Assignment {
        std::string name;
        std::string value;
        bool persisted = true;  // false for the pair that follows the platform line
    };
    std::vector<Assignment> assignments;
    bool hasPlatform = false;
    std::string platform;
    // Number of "$" lines met; the value part exists only after all six.
    int sectionsClosed = 0;
};

// A file of the engine cache, whole; raises FileStreamError when it cannot be read.
std::string ReadCacheFile(const std::string& fileName);

// Line breaks of every kind become "$NEWLINE$", so that one value always stays on one line.
std::string EscapeLineBreaks(const std::string& value);

// Lines split at CR LF, LF or CR; a last line without a line break counts.
std::vector<std::string> SplitFileLines(const std::string& content);
InstanceDataContent ParseInstanceData(const std::vector<std::string>& lines);
// Every value is written with its line breaks escaped; each line ends with CR LF.
std::string FormatInstanceData(const InstanceDataContent& content);

// Reads FileName into the component lists and variables: appending to the lists (callers empty them
// first), or with Merge only the states of known components and the deleted, hidden and locked lists.
// SkipSizes leaves the sizes of an older installation out. A missing file is not an error.
void ReadInstanceData(const std::string& fileName, bool merge, bool skipSizes);
// Full: the whole file from the current lists and variables. Otherwise only the variable part of an
// existing file is rewritten; a missing file stays missing. The old file is replaced in one step only
// after the new one is complete. Raises EngineError on file errors and on a malformed old file.
void WriteInstanceData(const std::string& fileName, bool noDataFolder, bool full);
