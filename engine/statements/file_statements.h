// The file work behind the file query statements: the recursive file search, the repeated deletion of a
// tree, the text file kept open for reading across statements, line writes that keep a file's encoding,
// INI reads, disk sizes and temporary files. Paths are ANSI texts.
#pragma once

#include "base/string_list.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the threaded search adds to the plain one: a report per folder and per file found, and a way to
// stop early. Either may be empty.
struct FileSearchHooks {
    // Text "$IGNORE$" keeps the shown text; position -1 leaves the bar where it is.
    std::function<void(const std::string& text, int position)> progress;
    std::function<bool()> stopRequested;
    // Deletion must not follow junctions or symbolic links out of the tree it empties.
    bool skipReparsePoints = false;
};

// Every match of mask (a folder followed by a file pattern): depth first, so the contents of a sub-folder,
// and with listFolders the sub-folder itself, come before the files of its parent. A missing folder
// gives an empty list.
StringList GetFileListRecursive(const std::string& mask, bool recurse, bool listFolders,
                                const FileSearchHooks& hooks = {});

// The found paths as one text: joined by "|", an entry holding a blank, a control character, a double
// quote or "|" enclosed in double quotes with its inner double quotes doubled.
std::string JoinFoundPaths(const StringList& paths);

// Deletes the files of mask and its sub-folders (read-only ones too) and removes the emptied sub-folders,
// pass after pass while a pass changes the count, at most maxPasses times. The folder of the mask stays.
// Returns the number of passes made.
int DeleteFilesRecursive(const std::string& mask, int maxPasses = 32);

// A text file opened for reading by one Read from Text File and read on by the next ones: ANSI lines
// ending at CR LF or LF, the break not part of the line.
class OpenTextFile {
public:
    // Null when the file cannot be opened for reading.
    static std::unique_ptr<OpenTextFile> Open(const std::string& path);
    ~OpenTextFile();
    OpenTextFile(const OpenTextFile&) = delete;
    OpenTextFile& operator=(const OpenTextFile&) = delete;

    const std::string& Path() const { return path_; }
    bool AtEnd();
    std::string ReadLine();
    // Every remaining line, joined with "$NEWLINE$".
    std::string ReadAll();

private:
    OpenTextFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    // The next byte without taking it; -1 at the end of the file.
    int Peek();
    int Take();

    HANDLE handle_;
    std::string path_;
    char buffer_[4096];
    DWORD filled_ = 0;
    DWORD position_ = 0;
};

// Adds text (ANSI, possibly several lines) as the first or last line of a file, creating it when missing.
// A file that starts with a UTF-8 or UTF-16 byte-order mark keeps its encoding and mark. The file's
// attributes are reset first. Returns 0 on success, else the system error code of the failed save.
DWORD WriteLineToTextFile(const std::string& path, const std::string& text, bool atTop);

// GetPrivateProfileStringA with a 26000-character buffer; empty without reading when section or key is
// empty.
std::string ReadIniSetting(const std::string& iniPath, const std::string& section, const std::string& key);

// Bytes available to the caller (free) or the volume's total size, as decimal text; "0" when the system
// cannot tell.
std::string DiskSpaceText(const std::string& path, bool freeBytes);

// A new empty file with a unique "kvt" name in folder; empty when it cannot be created.
std::string CreateTemporaryFile(const std::string& folder);
