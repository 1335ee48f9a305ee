/*
 * Finds and deletes files by mask, adds lines to text files, reads text files piece by piece and
 * answers small INI, disk and temporary-file queries through the ANSI Win32 calls. One recursive
 * walk does the searching; the deletion repeats it in each pass, and hooks let a caller watch or
 * stop it. Adding a line is a chain: read the whole file, split off the byte-order mark, rebuild
 * the lines in the encoding found, write everything back. Reading goes through an object that owns
 * its handle and buffer, so successive reads carry on where the last one stopped.
 */
#include "statements/file_statements.h"

#include "base/file_bytes.h"
#include "base/path_utils.h"
#include "base/win_handles.h"

#include <cstring>
#include <vector>

namespace {

// Owns one directory enumeration. The constructor already fetches the first match into data, so
// callers check Valid and then loop with do/while; starting with Next would lose that entry.
class FindHandle {
public:
    FindHandle(const std::string& pattern, WIN32_FIND_DATAA& data)
        : handle_(FindFirstFileA(pattern.c_str(), &data)) {}
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Next(WIN32_FIND_DATAA& data) { return FindNextFileA(handle_, &data) != 0; }

private:
    HANDLE handle_;
};

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool StopRequested(const FileSearchHooks& hooks) { return hooks.stopRequested && hooks.stopRequested(); }

void Report(const FileSearchHooks& hooks, const std::string& text, int position) {
    if (hooks.progress) hooks.progress(text, position);
}

// One folder of the search: returns false when a stop was asked for, so every caller up the tree ends too.
bool SearchFolder(const std::string& mask, bool recurse, bool listFolders, const FileSearchHooks& hooks,
                  StringList& found) {
    Report(hooks, "$IGNORE$", 0);
    // The mask "C:\a\*.txt" splits into "C:\a\" and "*.txt", and a sub-folder b is then searched
    // with "C:\a\b\*.txt". Folders are listed with "*.*" because their own names need not match
    // the file pattern.
    const std::string folder = AddBackslash(ExtractFilePath(mask));
    const std::string pattern = ExtractFileName(mask);
    // Each level of the recursion has its own data, so a nested search cannot overwrite the entry
    // its caller is working on.
    WIN32_FIND_DATAA data{};
    {
        FindHandle all(folder + "*.*", data);
        // True means "not stopped": a folder that cannot be listed is passed over and the search
        // goes on with its siblings.
        if (!all.Valid()) return true;
        do {
            if (IsDotEntry(data.cFileName) || !IsFolder(data.dwFileAttributes)) continue;
            const std::string entry = data.cFileName;
            const bool descend = !(hooks.skipReparsePoints && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT));
            if (recurse && descend) {
                if (!SearchFolder(folder + entry + "\\" + pattern, true, listFolders, hooks, found)) return false;
                if (StopRequested(hooks)) return false;
            }
            if (listFolders) found.Add(folder + entry);
        } while (all.Next(data));
    }
    FindHandle matches(mask, data);
    if (!matches.Valid()) return true;
    do {
        if (IsDotEntry(data.cFileName) || IsFolder(data.dwFileAttributes)) continue;
        const std::string path = folder + data.cFileName;
        found.Add(path);
        Report(hooks, path, -1);
        if (StopRequested(hooks)) return false;
    } while (matches.Next(data));
    return true;
}

bool NeedsQuotes(const std::string& entry) {
    // The cast matters because char may be signed: the byte 0xE9 would be -23, count as a control
    // character and force quotes.
    for (char c : entry)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '|') return true;
    return false;
}

enum class TextEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

struct LoadedText {
    TextEncoding encoding = TextEncoding::Ansi;
    std::string bytes;  // the content after its byte-order mark
};

bool ReadWholeFile(const std::string& path, std::string& content) {
    script::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) content.append(chunk, read);
    return true;
}

LoadedText SplitByteOrderMark(std::string content) {
    LoadedText loaded;
    // The comparison is clipped to the content's length, so a file shorter than the mark simply
    // does not match.
    auto startsWith = [&](const char* mark, size_t length) { return content.compare(0, length, mark, length) == 0; };
    if (startsWith("\xEF\xBB\xBF", 3)) {
        loaded.encoding = TextEncoding::Utf8;
        content.erase(0, 3);
    } else if (startsWith("\xFF\xFE", 2)) {
        loaded.encoding = TextEncoding::Utf16Le;
        content.erase(0, 2);
    } else if (startsWith("\xFE\xFF", 2)) {
        loaded.encoding = TextEncoding::Utf16Be;
        content.erase(0, 2);
    }
    loaded.bytes = std::move(content);
    return loaded;
}

std::wstring ToWide(const std::string& text, UINT codePage) {
    // The API treats a length of 0 as an error, hence the early return. After that the first call
    // asks for the size and the second fills the buffer; with explicit lengths no terminator is
    // counted and embedded zeros survive.
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string FromWide(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}

void SwapByteOrder(std::wstring& text) {
    // Swapping twice restores the value, so the same function serves decoding and encoding: 0x0041
    // becomes 0x4100, and 0x4100 becomes 0x0041.
    for (wchar_t& c : text) c = static_cast<wchar_t>(((c & 0xFF) << 8) | ((c >> 8) & 0xFF));
}

std::wstring DecodeUtf16(const std::string& bytes, bool bigEndian) {
    // Whole units only: 5 bytes give 2 units and the odd last byte is dropped. The copy relies on
    // the 2-byte wchar_t of Windows.
    std::wstring text(bytes.size() / 2, L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    if (bigEndian) SwapByteOrder(text);
    return text;
}

// Lines as the string lists read them: a break is CR LF, LF or CR.
std::vector<std::wstring> SplitWideLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // CR LF counts as one break. For "a\r\nb\n" the start moves from 0 to 3 and then to 5, the
        // size of the text, so the result is "a" and "b" with no empty line after the final break.
        start = end + ((text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ? 2 : 1);
    }
    return lines;
}

std::string EncodeLines(const LoadedText& loaded, const std::string& text, bool atTop) {
    if (loaded.encoding == TextEncoding::Ansi) {
        StringList lines;
        lines.SetText(loaded.bytes);
        if (atTop) lines.Insert(0, text);
        else lines.Add(text);
        return lines.Text();
    }
    std::wstring body;
    switch (loaded.encoding) {
    case TextEncoding::Utf8: body = ToWide(loaded.bytes, CP_UTF8); break;
    case TextEncoding::Utf16Le: body = DecodeUtf16(loaded.bytes, false); break;
    default: body = DecodeUtf16(loaded.bytes, true); break;
    }
    std::vector<std::wstring> lines = SplitWideLines(body);
    // The new text may hold breaks of its own; it goes in as one element, so they are kept as they
    // are. The file's other lines all get CR LF below, whichever break they had before.
    const std::wstring added = ToWide(text, CP_ACP);
    if (atTop) lines.insert(lines.begin(), added);
    else lines.push_back(added);
    std::wstring joined;
    for (const std::wstring& line : lines) joined += line + L"\r\n";
    if (loaded.encoding == TextEncoding::Utf8) return "\xEF\xBB\xBF" + FromWide(joined, CP_UTF8);
    const bool bigEndian = loaded.encoding == TextEncoding::Utf16Be;
    // The swap must come before the units are copied out as bytes: "A" is then stored as 00 41,
    // matching the FE FF mark.
    if (bigEndian) SwapByteOrder(joined);
    std::string bytes = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(joined.data()), joined.size() * 2);
    return bytes;
}

}  // namespace

StringList GetFileListRecursive(const std::string& mask, bool recurse, bool listFolders, const FileSearchHooks& hooks) {
    StringList found;
    // The result, which tells whether the search was stopped, is not needed here: a stopped search
    // still returns the paths found up to then.
    SearchFolder(mask, recurse, listFolders, hooks, found);
    return found;
}

std::string JoinFoundPaths(const StringList& paths) {
    std::string joined;
    for (int i = 0; i < paths.Count(); ++i) {
        if (i > 0) joined += '|';
        const std::string& entry = paths[i];
        joined += NeedsQuotes(entry) ? QuotedText(entry) : entry;
    }
    return joined;
}

int DeleteFilesRecursive(const std::string& mask, int maxPasses) {
    FileSearchHooks hooks;
    hooks.skipReparsePoints = true;
    int passes = 0;
    while (passes < maxPasses) {
        ++passes;
        const StringList entries = GetFileListRecursive(mask, true, true, hooks);
        for (int i = entries.Count() - 1; i >= 0; --i) {
            // A read-only attribute would make DeleteFileA fail. The list holds folders too;
            // DeleteFileA fails on those and leaves them to the next loop.
            SetFileAttributesA(entries[i].c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(entries[i].c_str());
        }
        // Inner folders stand before outer ones in the list, and this loop starts at its end, so
        // an outer folder is tried while its inner ones still exist. With a\b below the mask's
        // folder, pass 1 removes b, pass 2 removes a, and pass 3 finds nothing and ends the loop,
        // giving 3. Nesting depth therefore counts against maxPasses.
        for (int i = entries.Count() - 1; i >= 0; --i) RemoveDirectoryA(entries[i].c_str());
        // An unchanged count means the pass got nothing further, for example because the remaining
        // files are in use.
        if (GetFileListRecursive(mask, true, true, hooks).Count() == entries.Count()) break;
    }
    return passes;
}

std::unique_ptr<OpenTextFile> OpenTextFile::Open(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // The private constructor rules out make_unique. Since objects are built here with a valid
    // handle, the destructor can close it without a check.
    return std::unique_ptr<OpenTextFile>(new OpenTextFile(handle, path));
}

OpenTextFile::~OpenTextFile() { CloseHandle(handle_); }

int OpenTextFile::Peek() {
    // Refills the buffer once all of it has been taken. Bytes are returned as unsigned values, so
    // 0xFF is 255 and cannot be mistaken for the end value -1.
    if (position_ == filled_) {
        position_ = 0;
        filled_ = 0;
        if (!ReadFile(handle_, buffer_, sizeof buffer_, &filled_, nullptr)) filled_ = 0;
        if (filled_ == 0) return -1;
    }
    return static_cast<unsigned char>(buffer_[position_]);
}

int OpenTextFile::Take() {
    const int c = Peek();
    if (c >= 0) ++position_;
    return c;
}

bool OpenTextFile::AtEnd() { return Peek() < 0; }

std::string OpenTextFile::ReadLine() {
    std::string line;
    // A CR is dropped just before the break or the end of the file; one inside a line stays. At
    // the end of the file the result is empty, as for a blank line, so callers tell the two apart
    // with AtEnd.
    for (int c = Take(); c >= 0 && c != '\n'; c = Take()) line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string OpenTextFile::ReadAll() {
    std::string text;
    bool first = true;
    while (!AtEnd()) {
        // A flag rather than a test for empty text, so that a blank first line keeps its
        // separator: "\na" gives "$NEWLINE$a".
        if (!first) text += "$NEWLINE$";
        text += ReadLine();
        first = false;
    }
    return text;
}

DWORD WriteLineToTextFile(const std::string& path, const std::string& text, bool atTop) {
    std::string content;
    if (!ReadWholeFile(path, content)) content.clear();
    const std::string bytes = EncodeLines(SplitByteOrderMark(std::move(content)), text, atTop);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return WriteFileBytes(path, bytes) == FileWrite::Done ? 0 : GetLastError();
}

std::string ReadIniSetting(const std::string& iniPath, const std::string& section, const std::string& key) {
    if (section.empty() || key.empty()) return {};
    std::vector<char> buffer(26000, '\0');
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), iniPath.c_str());
    // The returned length excludes the terminator, so a value longer than 25999 characters is cut
    // there.
    return std::string(buffer.data(), length);
}

std::string DiskSpaceText(const std::string& path, bool freeBytes) {
    uint64_t available = 0, total = 0;
    if (!QueryDiskSpace(path, available, total)) return "0";
    return std::to_string(freeBytes ? available : total);
}

std::string CreateTemporaryFile(const std::string& folder) {
    char buffer[MAX_PATH] = {};
    // With the number 0 the system picks an unused name and creates the file at once, which
    // reserves it; removing it is up to the caller.
    if (GetTempFileNameA(folder.c_str(), "kvt", 0, buffer) == 0) return {};
    return buffer;
}
