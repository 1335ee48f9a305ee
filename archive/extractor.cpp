#include "extractor.h"

#include "archive_error.h"
#include "archive_reader.h"
#include "entry_path.h"

#include <algorithm>
#include <map>
#include <memory>

extern "C" {
#include "7zCrc.h"
}

namespace kvt::archive {

namespace {

constexpr size_t kCopyChunk = 1 << 18;
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

[[noreturn]] void WriteError(const char* what) { throw ArchiveFailure(KVT_ARCHIVE_WRITE_ERROR, what); }
[[noreturn]] void Cancelled() { throw ArchiveFailure(KVT_ARCHIVE_CANCELLED, "stopped by a callback"); }

std::string UpperAnsi(std::string text) {
    for (char& c : text)
        if (c == '/') c = '\\';
    if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring FullPath(const std::wstring& path) {
    DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) WriteError("path cannot be resolved");
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
    while (full.size() > 1 && full.back() == L'\\') full.pop_back();
    return full;
}

void CreateFolders(const std::wstring& root, const std::wstring& path) {
    // Only the part below the root is created one level at a time; the root itself may need parents.
    DWORD existing = GetFileAttributesW(path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) return;
    size_t start = path.size() > root.size() && IsInsideFolder(path, root) ? root.size() + 1 : 0;
    for (size_t at = path.find(L'\\', start);; at = path.find(L'\\', at + 1)) {
        std::wstring part = path.substr(0, at);
        if (!part.empty() && part.back() != L':') {
            DWORD attributes = GetFileAttributesW(part.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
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
        std::vector<PlannedEntry> plan = PlanPaths(selected);
        CreateFolders(destination_, destination_);
        const auto& entries = archive_.entries();
        for (uint32_t index : selected)
            if (!entries[index].isFolder) total_ += entries[index].size;
        if (total_ == 0) total_ = 1;
        std::vector<const PlannedEntry*> folders;
        for (const PlannedEntry& planned : plan) {
            const ArchiveEntryInfo& entry = entries[planned.index];
            if (entry.isFolder) {
                if (!planned.path.empty()) {
                    CreateFolders(destination_, planned.path);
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

    // True when the file may be written: it is new, or the caller said to replace it.
    bool MayWrite(const PlannedEntry& planned, const ArchiveEntryInfo& entry) {
        // A search gives the same facts as the extended attribute query, which Windows 95 lacks.
        WIN32_FIND_DATAW existing{};
        HANDLE search = FindFirstFileW(planned.path.c_str(), &existing);
        if (search == INVALID_HANDLE_VALUE) return true;
        FindClose(search);
        if (existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            WriteError("a folder is in the way of a file");
        int32_t answer = KVT_OVERWRITE_REPLACE;
        if (request_.overwrite) {
            std::string existingPath = WideToAnsi(planned.path);
            answer = request_.overwrite(
                existingPath.c_str(), existing.nFileSizeLow, existing.nFileSizeHigh,
                existing.ftLastWriteTime.dwLowDateTime, existing.ftLastWriteTime.dwHighDateTime,
                entry.ansiName.c_str(), static_cast<uint32_t>(entry.size),
                static_cast<uint32_t>(entry.size >> 32), entry.modificationTime.dwLowDateTime,
                entry.modificationTime.dwHighDateTime);
        }
        if (answer == 0) Cancelled();
        if (answer != KVT_OVERWRITE_REPLACE) return false;
        // Read-only, hidden or system files refuse to be replaced as they are.
        SetFileAttributesW(planned.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return true;
    }

    // Brings the block stream to the start of the entry's data.
    ByteSource& PositionAt(uint32_t index, uint32_t folder) {
        if (!stream_ || streamFolder_ != folder) {
            stream_ = archive_.OpenFolderStream(folder);
            streamFolder_ = folder;
            pending_ = archive_.FolderEntries(folder);
            pendingAt_ = 0;
        }
        while (pendingAt_ < pending_.size() && pending_[pendingAt_] != index) {
            Discard(archive_.entries()[pending_[pendingAt_]].size);
            ++pendingAt_;
        }
        if (pendingAt_ == pending_.size()) throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "entry out of order");
        ++pendingAt_;
        return *stream_;
    }

    void Discard(uint64_t size) {
        while (size > 0) {
            size_t read =
                stream_->Read(buffer_.data(), static_cast<size_t>(std::min<uint64_t>(size, buffer_.size())));
            if (read == 0) throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "block ends early");
            size -= read;
        }
    }

    void ExtractFile(const PlannedEntry& planned) {
        const ArchiveEntryInfo& entry = archive_.entries()[planned.index];
        lastName_ = entry.ansiName;
        Report(entry.ansiName, done_);
        CreateFolders(destination_, planned.path.substr(0, planned.path.rfind(L'\\')));
        if (!MayWrite(planned, entry)) {
            if (entry.folder) {
                PositionAt(planned.index, *entry.folder);
                Discard(entry.size);
            }
            done_ += entry.size;
            Report(entry.ansiName, done_);
            Notify(KVT_EVENT_SKIPPED, planned.index);
            return;
        }
        Handle file(CreateFileW(planned.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) WriteError("file cannot be created");
        try {
            WriteData(file, entry, planned.index);
            if (entry.hasModificationTime) SetFileTime(file.get(), nullptr, nullptr, &entry.modificationTime);
            file.Close();
        } catch (...) {
            // A half-written file must not pass for an extracted one.
            file.Close();
            DeleteFileW(planned.path.c_str());
            throw;
        }
        if (entry.hasAttributes) {
            DWORD attributes = entry.attributes & kSettableAttributes;
            SetFileAttributesW(planned.path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
        }
        Notify(KVT_EVENT_EXTRACTED, planned.index);
    }

    void WriteData(const Handle& file, const ArchiveEntryInfo& entry, uint32_t index) {
        if (!entry.folder) {
            if (entry.size != 0) throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "entry without data");
            return;
        }
        ByteSource& stream = PositionAt(index, *entry.folder);
        uint32_t crc = CRC_INIT_VAL;
        uint64_t left = entry.size;
        while (left > 0) {
            size_t read =
                stream.Read(buffer_.data(), static_cast<size_t>(std::min<uint64_t>(left, buffer_.size())));
            if (read == 0) throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "block ends early");
            crc = CrcUpdate(crc, buffer_.data(), read);
            DWORD written = 0;
            if (!WriteFile(file.get(), buffer_.data(), static_cast<DWORD>(read), &written, nullptr) ||
                written != read)
                WriteError("file cannot be written");
            left -= read;
            done_ += read;
            Report(entry.ansiName, done_);
        }
        if (entry.crc && CRC_GET_DIGEST(crc) != *entry.crc)
            throw ArchiveFailure(KVT_ARCHIVE_DATA_ERROR, "checksum mismatch: " + entry.ansiName);
    }

    void ApplyFolderMetadata(const PlannedEntry& planned) {
        const ArchiveEntryInfo& entry = archive_.entries()[planned.index];
        if (entry.hasModificationTime) {
            Handle folder(CreateFileW(planned.path.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            if (folder.valid()) SetFileTime(folder.get(), nullptr, nullptr, &entry.modificationTime);
        }
        if (entry.hasAttributes) {
            DWORD attributes = entry.attributes & kSettableAttributes;
            SetFileAttributesW(planned.path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
        }
    }

    const ExtractRequest& request_;
    SevenZipArchive& archive_;
    std::vector<uint8_t> buffer_;
    std::wstring destination_;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    std::string lastName_;
    std::unique_ptr<ByteSource> stream_;
    uint32_t streamFolder_ = 0;
    std::vector<uint32_t> pending_;
    size_t pendingAt_ = 0;
};

} // namespace

void ExtractEntries(const ExtractRequest& request) {
    DWORD attributes = GetFileAttributesW(request.archivePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ArchiveFailure(KVT_ARCHIVE_NOT_FOUND, "archive not found");
    SevenZipArchive archive(request.archivePath, request.passwords);
    Extraction(request, archive).Run();
}

} // namespace kvt::archive
