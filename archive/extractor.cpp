#include "extractor.h"

#include "archive_error.h"
#include "archive_reader.h"
#include "entry_path.h"
#include "file_calls.h"
#include "read_ahead.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

extern "C" {
#include "7zCrc.h"
}

namespace kvt::archive {

namespace {

constexpr size_t kCopyChunk = 1 << 18;
constexpr size_t kWritePiece = 1 << 20;
// Blocks smaller than this decode in less time than a second thread takes to start.
constexpr uint64_t kReadAheadFrom = uint64_t{1} << (20 - kReadAheadScaleShift);
constexpr uint64_t kDecoderSumsBelow = uint64_t{1} << (20 - kReadAheadScaleShift);  // average entry size of a block
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

[[noreturn]] void WriteError(const char* what) { throw ArchiveFailure(KVT_ARCHIVE_WRITE_ERROR, what); }
[[noreturn]] void Cancelled() { throw ArchiveFailure(KVT_ARCHIVE_CANCELLED, "stopped by a callback"); }

// Bytes below 0x80 are plain ASCII in every ANSI code page (no lead byte among them), and the system's
// upper case of ASCII is A-Z for a-z in every language: such a name needs no window-library call.
std::string UpperAnsi(std::string text) {
    bool ascii = true;
    for (char& c : text) {
        if (c == '/') c = '\\';
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    }
    if (!ascii) {
        CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    } else {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::wstring FullPath(const std::wstring& path) {
    std::wstring full = FullPathOf(path);
    if (full.empty()) WriteError("path cannot be resolved");
    while (full.size() > 1 && full.back() == L'\\') full.pop_back();
    return full;
}

void CreateFolders(const std::wstring& root, const std::wstring& path) {
    // Only the part below the root is created one level at a time; the root itself may need parents.
    DWORD existing = PathAttributes(path);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) return;
    size_t start = path.size() > root.size() && IsInsideFolder(path, root) ? root.size() + 1 : 0;
    for (size_t at = path.find(L'\\', start);; at = path.find(L'\\', at + 1)) {
        std::wstring part = path.substr(0, at);
        if (!part.empty() && part.back() != L':') {
            DWORD attributes = PathAttributes(part);
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                if (!CreateFolderAt(part) && GetLastError() != ERROR_ALREADY_EXISTS)
                    WriteError("folder cannot be created");
            } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                WriteError("a file is in the way of a folder");
            }
        }
        if (at == std::wstring::npos) break;
    }
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// The attributes a file is created with: what the archive stored, as far as a file may carry it.
DWORD CreationAttributes(const ArchiveEntryInfo& entry) {
    DWORD attributes = entry.hasAttributes ? entry.attributes & kSettableAttributes : 0;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

void RemoveFile(const std::wstring& path) {
    if (!DeletePath(path) && GetLastError() == ERROR_ACCESS_DENIED) {
        SetPathAttributes(path, FILE_ATTRIBUTE_NORMAL);
        DeletePath(path);
    }
}

// Eight hexadecimal digits, without the wide formatting call that Windows 95 lacks.
std::wstring HexWord(DWORD value) {
    std::wstring digits(8, L'0');
    for (int i = 7; i >= 0; --i, value >>= 4) digits[static_cast<size_t>(i)] = L"0123456789abcdef"[value & 0xF];
    return digits;
}

// A new file with a name of its own in the folder of path; its name is handed back.
HANDLE CreateTemporaryBeside(const std::wstring& path, DWORD attributes, std::wstring& name) {
    std::wstring folder = path.substr(0, path.rfind(L'\\') + 1);
    DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (DWORD attempt = 0; attempt < 1000; ++attempt) {
        name = folder + L"~kvt" + HexWord(seed + attempt * 7919u) + L".tmp";
        HANDLE file = OpenPath(name, GENERIC_WRITE, 0, CREATE_NEW, attributes);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    WriteError("temporary file cannot be created");
}

struct PlannedEntry {
    uint32_t index;
    std::wstring path; // empty: nothing to create (a folder entry when folder paths are dropped)
};

class Extraction {
public:
    Extraction(const ExtractRequest& request, SevenZipArchive& archive)
        : request_(request), archive_(archive), buffer_(kCopyChunk) {}

    void Run() {
        std::vector<uint32_t> selected = SelectEntries();
        // The first block decodes while the paths are planned and checked.
        StartFirstBlock(selected);
        std::vector<PlannedEntry> plan = PlanPaths(selected);
        CreateFolders(destination_, destination_);
        knownFolders_.insert(destination_);
        const auto& entries = archive_.entries();
        for (uint32_t index : selected)
            if (!entries[index].isFolder) total_ += entries[index].size;
        if (total_ == 0) total_ = 1;
        std::vector<const PlannedEntry*> folders;
        for (const PlannedEntry& planned : plan) {
            const ArchiveEntryInfo& entry = entries[planned.index];
            if (entry.isFolder) {
                if (!planned.path.empty()) {
                    EnsureFolder(planned.path);
                    folders.push_back(&planned);
                }
                Notify(KVT_EVENT_EXTRACTED, planned.index);
            } else {
                ExtractFile(planned);
            }
        }
        // Folder times last: writing the files inside would change them again.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) ApplyFolderMetadata(**it);
        Report(lastName_, total_);
    }

private:
    std::vector<uint32_t> SelectEntries() {
        const auto& entries = archive_.entries();
        if (TargetsAreTheListing()) {
            std::vector<uint32_t> everything(entries.size());
            for (uint32_t i = 0; i < everything.size(); ++i) everything[i] = i;
            return everything;
        }
        std::map<std::string, std::vector<uint32_t>> byName;
        for (uint32_t i = 0; i < entries.size(); ++i) byName[UpperAnsi(entries[i].ansiName)].push_back(i);
        std::vector<bool> chosen(entries.size(), false);
        for (const std::string& target : request_.targets) {
            auto found = byName.find(UpperAnsi(target));
            if (found == byName.end()) {
                // Names are matched as they stand; "?" may stand for a character the ANSI code page lacks,
                // so a wildcard is refused only when it names no entry.
                if (!IsAcceptableTargetName(target))
                    throw ArchiveFailure(KVT_ARCHIVE_ILLEGAL_PATH, "wildcards in a name: " + target);
                throw ArchiveFailure(KVT_ARCHIVE_ENTRY_NOT_FOUND, "entry not in the archive: " + target);
            }
            for (uint32_t index : found->second) chosen[index] = true;
        }
        std::vector<uint32_t> selected;
        for (uint32_t i = 0; i < chosen.size(); ++i)
            if (chosen[i]) selected.push_back(i);
        return selected;
    }

    // Callers that extract everything hand back the listing's names in its order: then every entry is
    // chosen, which the name lookup below would find at length.
    bool TargetsAreTheListing() const {
        const auto& entries = archive_.entries();
        if (request_.targets.size() != entries.size()) return false;
        for (size_t i = 0; i < entries.size(); ++i)
            if (request_.targets[i] != entries[i].ansiName) return false;
        return true;
    }

    // Only a block that needs no password starts early: the caller is asked for one when the first entry
    // of an encrypted block is written, as before. A block that cannot be opened now fails again where
    // its entry is written, so every failure keeps its place and its code.
    void StartFirstBlock(const std::vector<uint32_t>& selected) {
        for (uint32_t index : selected) {
            const ArchiveEntryInfo& entry = archive_.entries()[index];
            if (entry.isFolder || !entry.folder) continue;
            try {
                if (!archive_.FolderNeedsPassword(*entry.folder)) OpenBlock(*entry.folder);
            } catch (...) {
                stream_.reset();
                readAhead_ = nullptr;
            }
            return;
        }
    }

    std::vector<PlannedEntry> PlanPaths(const std::vector<uint32_t>& selected) {
        destination_ = FullPath(request_.destination);
        std::vector<PlannedEntry> plan;
        for (uint32_t index : selected) {
            const ArchiveEntryInfo& entry = archive_.entries()[index];
            auto parts = SafeEntryParts(entry.rawName);
            if (!parts)
                throw ArchiveFailure(KVT_ARCHIVE_UNSAFE_ENTRY, "unsafe entry name: " + entry.ansiName);
            PlannedEntry planned{index, {}};
            if (request_.keepFolderPaths) {
                std::wstring relative;
                for (const std::wstring& part : *parts) relative += (relative.empty() ? L"" : L"\\") + part;
                planned.path = destination_ + L"\\" + relative;
            } else if (!entry.isFolder) {
                planned.path = destination_ + L"\\" + parts->back();
            }
            if (!planned.path.empty()) {
                std::wstring full = FullPath(planned.path);
                if (!IsInsideFolder(full, destination_))
                    throw ArchiveFailure(KVT_ARCHIVE_UNSAFE_ENTRY,
                                         "entry leaves the destination: " + entry.ansiName);
                planned.path = full;
            }
            plan.push_back(std::move(planned));
        }
        return plan;
    }

    void Report(const std::string& name, uint64_t done) {
        if (!request_.progress) return;
        done = std::min(done, total_);
        if (request_.progress(name.c_str(), static_cast<int64_t>(done), static_cast<int64_t>(total_)) == 0)
            Cancelled();
    }

    void Notify(int32_t event, uint32_t index) {
        if (request_.event && request_.event(event, static_cast<int32_t>(index)) == 0) Cancelled();
    }

    // Makes a folder below the destination, probing only what this extraction has not yet made or met.
    void EnsureFolder(const std::wstring& path) {
        if (knownFolders_.count(path)) return;
        if (!CreateFolderAt(path)) {
            DWORD error = GetLastError();
            if (error == ERROR_PATH_NOT_FOUND) {
                EnsureFolder(path.substr(0, path.rfind(L'\\')));
                if (!CreateFolderAt(path)) error = GetLastError();
                else error = ERROR_SUCCESS;
            }
            if (error == ERROR_ALREADY_EXISTS) {
                DWORD attributes = PathAttributes(path);
                if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                    WriteError("a file is in the way of a folder");
                knownFolders_.insert(path);
                return;
            }
            if (error != ERROR_SUCCESS) WriteError("folder cannot be created");
        }
        knownFolders_.insert(path);
        createdFolders_.insert(path);
    }

    // Asks whether an existing file is replaced; false means the entry is skipped.
    bool MayReplace(const std::wstring& path, const WIN32_FIND_DATAW& existing,
                    const ArchiveEntryInfo& entry) {
        if (existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) WriteError("a folder is in the way of a file");
        int32_t answer = KVT_OVERWRITE_REPLACE;
        if (request_.overwrite) {
            std::string existingPath = WideToAnsi(path);
            answer = request_.overwrite(
                existingPath.c_str(), existing.nFileSizeLow, existing.nFileSizeHigh,
                existing.ftLastWriteTime.dwLowDateTime, existing.ftLastWriteTime.dwHighDateTime,
                entry.ansiName.c_str(), static_cast<uint32_t>(entry.size),
                static_cast<uint32_t>(entry.size >> 32), entry.modificationTime.dwLowDateTime,
                entry.modificationTime.dwHighDateTime);
        }
        if (answer == 0) Cancelled();
        return answer == KVT_OVERWRITE_REPLACE;
    }

    // Brings the block stream to the start of the entry's data.
    ByteSource& PositionAt(uint32_t index, uint32_t folder) {
        if (!stream_ || streamFolder_ != folder) OpenBlock(folder);
        while (pendingAt_ < pending_.size() && pending_[pendingAt_] != index) {
            Discard(archive_.entries()[pending_[pendingAt_]].size);
            ++pendingAt_;
        }
        if (pendingAt_ == pending_.size()) throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "entry out of order");
        ++pendingAt_;
        return *stream_;
    }

    void OpenBlock(uint32_t folder) {
        // The previous block's decoder thread ends before the next block reads the archive.
        stream_.reset();
        readAhead_ = nullptr;
        pending_ = archive_.FolderEntries(folder);
        pendingAt_ = 0;
        stream_ = archive_.OpenFolderStream(folder);
        if (BlockSize() >= kReadAheadFrom) {
            // Where many small files are written, writing is the slower side and the decoder's thread sums
            // the entries; where a few large ones are, decoding is, and the writer sums what it writes.
            decoderSums_ = BlockSize() / pending_.size() < kDecoderSumsBelow;
            std::vector<uint64_t> sizes;
            if (decoderSums_)
                for (uint32_t entry : pending_) sizes.push_back(archive_.entries()[entry].size);
            auto readAhead = std::make_unique<ReadAheadSource>(std::move(stream_), std::move(sizes));
            readAhead_ = readAhead.get();
            stream_ = std::move(readAhead);
        }
        streamFolder_ = folder;
    }

    // What the entries of the open block hold together.
    uint64_t BlockSize() const {
        uint64_t total = 0;
        for (uint32_t index : pending_) total += archive_.entries()[index].size;
        return total;
    }

    void Discard(uint64_t size) {
        while (size > 0) {
            size_t read =
                stream_->Read(buffer_.data(), static_cast<size_t>(std::min<uint64_t>(size, buffer_.size())));
            if (read == 0) throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "block ends early");
            size -= read;
        }
    }

    // Every file is written under a temporary name beside its own and gets that name only once it is
    // complete and has passed its checksum: an extraction that is stopped, fails or is killed never leaves
    // a half-written file under the entry's name.
    void ExtractFile(const PlannedEntry& planned) {
        const ArchiveEntryInfo& entry = archive_.entries()[planned.index];
        lastName_ = entry.ansiName;
        Report(entry.ansiName, done_);
        EnsureFolder(planned.path.substr(0, planned.path.rfind(L'\\')));
        std::wstring temporary;
        Handle file(CreateTemporaryBeside(planned.path, CreationAttributes(entry), temporary));
        WriteComplete(file, temporary, entry, planned.index);
        const bool placed = PutInPlace(planned, entry, temporary);
        Notify(placed ? KVT_EVENT_EXTRACTED : KVT_EVENT_SKIPPED, planned.index);
    }

    // Gives the finished file its name. A file already there is only asked about now, which keeps the
    // usual case (nothing there) at one move; false when the caller keeps the existing file.
    bool PutInPlace(const PlannedEntry& planned, const ArchiveEntryInfo& entry, const std::wstring& temporary) {
        if (MovePath(temporary, planned.path)) return true;
        try {
            const DWORD error = GetLastError();
            WIN32_FIND_DATAW existing{};
            if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) ||
                !FindPath(planned.path, existing))
                WriteError("file cannot be created");
            if (!MayReplace(planned.path, existing, entry)) {
                RemoveFile(temporary);
                return false;
            }
            Replace(planned.path, temporary, existing.dwFileAttributes);
            return true;
        } catch (...) {
            RemoveFile(temporary);
            throw;
        }
    }

    // The old file stays as it was until the new one replaces it whole.
    void Replace(const std::wstring& path, const std::wstring& temporary, DWORD existingAttributes) {
        // Read-only, hidden or system files refuse to be replaced as they are.
        constexpr DWORD kGuarded = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (existingAttributes & kGuarded) SetPathAttributes(path, FILE_ATTRIBUTE_NORMAL);
        if (!MovePathOver(temporary, path)) {
            if (existingAttributes & kGuarded) SetPathAttributes(path, existingAttributes);
            WriteError("file cannot be replaced");
        }
    }

    // Writes the entry's data and time into an open new file and closes it; on any failure the new file is
    // removed, so that nothing half-written passes for an extracted file.
    void WriteComplete(Handle& file, const std::wstring& path, const ArchiveEntryInfo& entry, uint32_t index) {
        try {
            WriteData(file, entry, index);
            if (entry.hasModificationTime) SetFileTime(file.get(), nullptr, nullptr, &entry.modificationTime);
            file.Close();
        } catch (...) {
            file.Close();
            RemoveFile(path);
            throw;
        }
    }

    void WriteData(const Handle& file, const ArchiveEntryInfo& entry, uint32_t index) {
        if (!entry.folder) {
            if (entry.size != 0) throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "entry without data");
            return;
        }
        ByteSource& stream = PositionAt(index, *entry.folder);
        const size_t ordinal = pendingAt_ - 1;
        const bool decodedAhead = readAhead_ != nullptr;
        const bool checkedAhead = decodedAhead && decoderSums_;
        uint32_t crc = CRC_INIT_VAL;
        uint64_t left = entry.size;
        while (left > 0) {
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(left, kWritePiece));
            // Bytes decoded ahead are written from where they lie.
            const uint8_t* data = buffer_.data();
            size_t read = decodedAhead ? readAhead_->Borrow(data, wanted)
                                       : stream.Read(buffer_.data(), std::min(wanted, buffer_.size()));
            if (read == 0) throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "block ends early");
            if (!checkedAhead) crc = CrcUpdate(crc, data, read);
            DWORD written = 0;
            if (!WriteFile(file.get(), data, static_cast<DWORD>(read), &written, nullptr) || written != read)
                WriteError("file cannot be written");
            left -= read;
            done_ += read;
            Report(entry.ansiName, done_);
        }
        const uint32_t digest = checkedAhead ? readAhead_->EntryChecksum(ordinal) : CRC_GET_DIGEST(crc);
        if (entry.crc && digest != *entry.crc)
            throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "checksum mismatch: " + entry.ansiName);
    }

    void ApplyFolderMetadata(const PlannedEntry& planned) {
        const ArchiveEntryInfo& entry = archive_.entries()[planned.index];
        if (entry.hasModificationTime) {
            Handle folder(OpenPath(planned.path, FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS));
            if (folder.valid()) SetFileTime(folder.get(), nullptr, nullptr, &entry.modificationTime);
        }
        DWORD attributes = entry.attributes & kSettableAttributes;
        // A folder made here already has plain attributes.
        if (entry.hasAttributes && (attributes || !createdFolders_.count(planned.path)))
            SetPathAttributes(planned.path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    }

    const ExtractRequest& request_;
    SevenZipArchive& archive_;
    std::vector<uint8_t> buffer_;
    std::wstring destination_;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    std::string lastName_;
    std::unique_ptr<ByteSource> stream_;
    ReadAheadSource* readAhead_ = nullptr;  // stream_, when it decodes ahead
    bool decoderSums_ = false;              // readAhead_ sums the block's entries
    uint32_t streamFolder_ = 0;
    std::vector<uint32_t> pending_;
    size_t pendingAt_ = 0;
    std::unordered_set<std::wstring> knownFolders_;   // exist: made or met by this extraction
    std::unordered_set<std::wstring> createdFolders_; // made by this extraction
};

} // namespace

void ExtractEntries(const ExtractRequest& request) {
    SevenZipArchive archive(request.archivePath, request.passwords);
    Extraction(request, archive).Run();
}

} // namespace kvt::archive
