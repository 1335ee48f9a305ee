// The Windows stand-in over an in-memory disk. The fuzz programs run on one thread except where a unit
// starts one of its own (the archive library's read-ahead): threads, semaphores and the disk are real
// enough for that, every disk call holding one lock as the system's file calls are each atomic.
#include "memory_disk.h"
#include "windows.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <mutex>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <type_traits>

namespace kvt::standin {
namespace {

// One entry of the disk, file or folder. Its name is held only as the map key, so a move means
// inserting the node under another key. A folder leaves `data` empty, and a file's size is simply
// `data.size()`.
struct Node {
    bool folder = false;
    // Does not carry FILE_ATTRIBUTE_DIRECTORY: SetFileAttributesW strips that bit and the queries
    // derive it from `folder`, so the two cannot disagree.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    FILETIME written{};
    std::vector<uint8_t> data;
};

// What a file handle stands for. It holds the key and not a Node pointer, so every call looks the
// node up again: once the file is deleted or moved away, reads and writes through the handle fail
// with ERROR_ACCESS_DENIED instead of touching a freed node.
struct OpenFile {
    std::wstring key;
    bool canWrite = false;
    // Used and advanced only by ReadFile and WriteFile calls that pass no OVERLAPPED.
    uint64_t position = 0;
};

struct Disk {
    // Keyed by the upper-cased full path without a trailing backslash: names compare ignoring case.
    std::map<std::wstring, Node> nodes;
    std::map<uintptr_t, OpenFile> handles;
    // Handle numbers only count up. ResetDisk leaves the counter alone, so a handle kept from
    // before a reset is unknown afterwards and does not reach some newer file.
    uintptr_t nextHandle = 0x1000;
    // Bytes that WriteFile may still take, summed over the whole disk. Overwriting costs as much
    // as appending, deleting a file gives nothing back, and PutFile is not charged.
    uint64_t writeBudget = kDefaultWriteBudget;
};

// Each thread has its own last error, as on the system.
thread_local DWORD t_lastError = 0;

// Recursive because disk calls nest: GetFileAttributesExW calls GetFileAttributesW while it holds
// the lock, which would deadlock on a plain mutex.
std::recursive_mutex& DiskMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// The guard is built directly in the caller's variable, since a lock_guard can be neither copied
// nor moved. The caller must give it a name: an unnamed result would unlock at the end of the
// statement.
std::lock_guard<std::recursive_mutex> LockDisk() { return std::lock_guard<std::recursive_mutex>(DiskMutex()); }

// Starts with the root of C: as a folder, because creating "C:\A" looks for its parent "C:". On
// any other drive CreateFileW and CreateDirectoryW fail with ERROR_PATH_NOT_FOUND until PutFolder
// adds that drive. Callers hold the disk lock.
Disk& TheDisk() {
    static Disk disk = [] {
        Disk fresh;
        fresh.nodes[L"C:"].folder = true;
        return fresh;
    }();
    return disk;
}

std::wstring Widen(const std::string& text) {
    std::wstring wide;
    // Goes through unsigned char so that byte 0xE9 becomes U+00E9; a signed char would be
    // sign-extended to a different character.
    for (unsigned char c : text) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The full form of an absolute path ("C:\a\..\b" is "C:\b"); parts lose trailing dots and blanks as
// Windows drops them. Empty when the path is not absolute with a drive.
std::wstring Normalize(const std::wstring& path) {
    // Also turns away network paths and the "\\?\" form, whose second character is a backslash.
    // There is no current folder per drive, so "C:a" is read as "C:\a".
    if (path.size() < 2 || path[1] != L':') return {};
    std::vector<std::wstring> parts;
    std::wstring part;
    // Ends the part collected so far. ".." removes the part before it and does nothing at the
    // root, so "C:\..\a" is "C:\a". Empty parts from doubled separators and single dots vanish.
    auto take = [&] {
        if (part == L".." && !parts.empty()) {
            parts.pop_back();
        } else if (!part.empty() && part != L"." && part != L"..") {
            while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
            // A part such as "..." is trimmed to nothing; adding it would leave a doubled
            // backslash in the result.
            if (!part.empty()) parts.push_back(part);
        }
        part.clear();
    };
    for (size_t i = 2; i < path.size(); ++i) {
        if (IsSeparator(path[i]))
            take();
        else
            part.push_back(path[i]);
    }
    // The last part has no separator behind it. After a trailing separator the part is empty and
    // nothing is added, which makes "C:\a\" and "C:\a" the same path.
    take();
    std::wstring full = path.substr(0, 2);
    for (const std::wstring& p : parts) full += L"\\" + p;
    return full;
}

// The form under which nodes are stored: "c:/Dir/a.txt" becomes "C:\DIR\A.TXT". Only a-z are
// folded, so names that differ in the case of an accented letter are two files. A path that
// Normalize refuses gives an empty key.
std::wstring Key(const std::wstring& path) {
    std::wstring key = Normalize(path);
    for (wchar_t& c : key)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return key;
}

// Takes a key, not a raw path: "C:\DIR\A.TXT" gives "C:\DIR", that gives "C:", and a bare drive,
// having no backslash, gives an empty string.
std::wstring Parent(const std::wstring& key) {
    size_t at = key.rfind(L'\\');
    return at == std::wstring::npos ? std::wstring() : key.substr(0, at);
}

// The pointer stays good while other nodes come and go, as std::map does not move its elements,
// but it dies with its own node. Use it only under the disk lock.
Node* Find(const std::wstring& key) {
    auto found = TheDisk().nodes.find(key);
    return found == TheDisk().nodes.end() ? nullptr : &found->second;
}

// Returns false so that a BOOL function can return the call itself. Functions with another failure
// value put the call before a comma: `return Fail(...), INVALID_HANDLE_VALUE`.
bool Fail(DWORD error) {
    t_lastError = error;
    return false;
}

// Null means that ERROR_INVALID_HANDLE is already set, so callers just return FALSE. The pointer
// is good until the handle is closed or the disk reset.
OpenFile* Handle(HANDLE handle) {
    auto found = TheDisk().handles.find(reinterpret_cast<uintptr_t>(handle));
    if (found == TheDisk().handles.end()) {
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &found->second;
}

// An OVERLAPPED overrides the handle's own position. OffsetHigh 1 with Offset 0x10 gives
// 0x100000010; the widening cast has to come before the shift, as a 32-bit value cannot be shifted
// by 32.
uint64_t Offset(const OVERLAPPED* at, const OpenFile& file) {
    return at ? (static_cast<uint64_t>(at->OffsetHigh) << 32 | at->Offset) : file.position;
}

} // namespace

// Gives a run an empty disk with a full write budget. Only the calling thread's last error is
// cleared, and events, semaphores and threads are left as they are.
void ResetDisk() {
    const auto diskLock = LockDisk();
    Disk& disk = TheDisk();
    disk.nodes.clear();
    disk.nodes[L"C:"].folder = true;
    disk.handles.clear();
    disk.writeBudget = kDefaultWriteBudget;
    t_lastError = 0;
}

// Places a file without CreateFileW's checks: no parent folder is needed or made. Such a file can
// be opened, but creating another one beside it fails until PutFolder adds the folder. The fresh
// Node drops the attributes and time of a file that was there before.
void PutFile(const std::string& path, const uint8_t* data, size_t size) {
    const auto diskLock = LockDisk();
    Node& node = TheDisk().nodes[Key(Widen(path))];
    node = Node{};
    node.data.assign(data, data + size);
}

void PutFolder(const std::string& path) {
    const auto diskLock = LockDisk();
    std::wstring key = Key(Widen(path));
    // Each backslash ends the name of one parent: for "C:\A\B" the loop marks "C:" and "C:\A" as
    // folders, and the line after it marks the full path.
    for (size_t at = key.find(L'\\'); at != std::wstring::npos; at = key.find(L'\\', at + 1))
        TheDisk().nodes[key.substr(0, at)].folder = true;
    TheDisk().nodes[key].folder = true;
}

// Returns a copy, which later disk calls do not change. An empty vector is an empty file; no value
// means a missing name or a folder.
std::optional<std::vector<uint8_t>> FileBytes(const std::string& path) {
    const auto diskLock = LockDisk();
    Node* node = Find(Key(Widen(path)));
    if (!node || node->folder) return std::nullopt;
    return node->data;
}

bool FolderExists(const std::string& path) {
    const auto diskLock = LockDisk();
    Node* node = Find(Key(Widen(path)));
    return node && node->folder;
}

// Replaces what is left and does not add to it. With a budget of 0 any write of at least one byte
// fails with ERROR_DISK_FULL.
void SetWriteBudget(uint64_t bytes) {
    const auto diskLock = LockDisk();
    TheDisk().writeBudget = bytes;
}

} // namespace kvt::standin

using namespace kvt::standin;

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }
void Sleep(DWORD) {}

// One byte becomes one wide character whatever the code page, so no input is refused as malformed
// and the needed length is the input length. A negative length counts the terminator too: "abc"
// with -1 needs 4. A `wideLength` of 0 only asks for that number.
int MultiByteToWideChar(UINT, DWORD, const char* text, int length, wchar_t* wide, int wideLength) {
    if (length < 0) length = static_cast<int>(std::strlen(text)) + 1;
    if (wideLength == 0) return length;
    if (wideLength < length) return 0;
    for (int i = 0; i < length; ++i) wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return length;
}

int WideCharToMultiByte(UINT, DWORD, const wchar_t* wide, int length, char* text, int textLength, const char*,
                        BOOL* usedDefault) {
    if (length < 0) length = static_cast<int>(std::wcslen(wide)) + 1;
    if (usedDefault) *usedDefault = FALSE;
    if (textLength == 0) return length;
    if (textLength < length) return 0;
    for (int i = 0; i < length; ++i) {
        // wchar_t is signed on some platforms, hence the check at both ends. A character outside
        // Latin-1, such as U+20AC, becomes '?' and is reported through `usedDefault`.
        bool fits = wide[i] >= 0 && wide[i] <= 0xFF;
        text[i] = fits ? static_cast<char>(wide[i]) : '?';
        if (!fits && usedDefault) *usedDefault = TRUE;
    }
    return length;
}

// Letters of the Latin-1 code page: a-z and the accented ones, whose cases lie 0x20 apart.
static bool IsLowerLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7); }
// 0xD7 and 0xF7 are the multiplication and division signs, which lie inside the two ranges. 0xDF
// and 0xFF are left out of both, as they have no partner 0x20 away.
static bool IsUpperLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }

DWORD CharUpperBuffA(char* text, DWORD length) {
    for (DWORD i = 0; i < length; ++i)
        if (IsLowerLetter(static_cast<unsigned char>(text[i]))) text[i] = static_cast<char>(text[i] - 0x20);
    return length;
}

// Compares by code value and folds only a-z, the same rule as Key, so names that are equal here
// are the same on the disk. Folding goes to upper case, which matters for order: "a" sorts after
// "_" as it stands but before it with `ignoreCase`.
int CompareStringOrdinal(const wchar_t* first, int firstLength, const wchar_t* second, int secondLength,
                         BOOL ignoreCase) {
    std::wstring a = firstLength < 0 ? std::wstring(first) : std::wstring(first, static_cast<size_t>(firstLength));
    std::wstring b =
        secondLength < 0 ? std::wstring(second) : std::wstring(second, static_cast<size_t>(secondLength));
    if (ignoreCase) {
        auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
        std::transform(a.begin(), a.end(), a.begin(), upper);
        std::transform(b.begin(), b.end(), b.begin(), upper);
    }
    int order = a.compare(b);
    return order < 0 ? CSTR_LESS_THAN : order == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

int LoadStringW(HINSTANCE, UINT, wchar_t*, int) { return 0; }

// Knows three dispositions and refuses the others. The share mode is ignored, so one file can be
// open through several handles, each with its own position. Of the access rights only
// GENERIC_WRITE is remembered, for WriteFile to check.
HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD flags,
                   HANDLE) {
    const auto diskLock = LockDisk();
    std::wstring key = Key(path);
    if (key.empty()) return Fail(ERROR_INVALID_NAME), INVALID_HANDLE_VALUE;
    Node* node = Find(key);
    if (disposition == OPEN_EXISTING) {
        if (!node) return Fail(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
        // As on Windows, a folder opens only with this flag. SetFileTime works on such a handle,
        // while ReadFile and WriteFile refuse it.
        if (node->folder && !(flags & FILE_FLAG_BACKUP_SEMANTICS)) return Fail(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
    } else if (disposition == CREATE_ALWAYS || disposition == CREATE_NEW) {
        if (node && disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS), INVALID_HANDLE_VALUE;
        Node* parent = Find(Parent(key));
        if (!parent || !parent->folder) return Fail(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;
        if (node && (node->folder || (node->attributes & FILE_ATTRIBUTE_READONLY)))
            return Fail(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
        // All checks lie before this point, so a refused call leaves an existing file whole.
        // CREATE_ALWAYS empties the file here and resets its attributes and time.
        Node& created = TheDisk().nodes[key];
        created = Node{};
    } else {
        return Fail(ERROR_INVALID_NAME), INVALID_HANDLE_VALUE;
    }
    Disk& disk = TheDisk();
    uintptr_t id = disk.nextHandle++;
    disk.handles[id] = OpenFile{key, (access & GENERIC_WRITE) != 0, 0};
    return reinterpret_cast<HANDLE>(id);
}

HANDLE CreateFileA(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
    return CreateFileW(Widen(path).c_str(), access, share, security, disposition, flags, templateFile);
}

namespace {
// The handle of an event is the address of this object, and SetEvent, ResetEvent and the wait cast
// it back without a lookup. They need a handle from CreateEventA that is still open.
struct StandinEvent {
    bool manualReset;
    bool signalled;
};
// Events live until their handle is closed, as the system's do.
std::unordered_map<HANDLE, std::unique_ptr<StandinEvent>>& LiveEvents() {
    static std::unordered_map<HANDLE, std::unique_ptr<StandinEvent>> events;
    return events;
}

// `mutex` guards `count`, which stays between 0 and `maximum`: CreateSemaphoreA checks the start
// value, a wait takes only from a positive count, and ReleaseSemaphore refuses to go past the
// maximum.
struct StandinSemaphore {
    std::mutex mutex;
    std::condition_variable released;
    LONG count = 0;
    LONG maximum = 0;
};

struct StandinThread {
    std::thread thread;
    // Written by the thread itself once its start function has returned and read by other threads
    // that wait or close, hence atomic.
    std::atomic<bool> finished{false};
    std::mutex joining;  // one waiter joins; the thread itself may still need the tables' lock meanwhile
};

// Semaphores and threads are waited for from more than one thread: their tables have a lock of their own,
// never held while a wait blocks.
std::mutex& ObjectsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_map<HANDLE, std::unique_ptr<StandinSemaphore>>& LiveSemaphores() {
    static std::unordered_map<HANDLE, std::unique_ptr<StandinSemaphore>> semaphores;
    return semaphores;
}
std::unordered_map<HANDLE, std::unique_ptr<StandinThread>>& LiveThreads() {
    static std::unordered_map<HANDLE, std::unique_ptr<StandinThread>> threads;
    return threads;
}

// The lock covers the lookup only, since the caller may block on the object afterwards. The handle
// must therefore stay open until that wait has ended.
template <typename Object>
Object* FindObject(std::unordered_map<HANDLE, std::unique_ptr<Object>>& table, HANDLE handle) {
    std::lock_guard<std::mutex> lock(ObjectsMutex());
    auto found = table.find(handle);
    return found == table.end() ? nullptr : found->second.get();
}

template <typename Object>
bool CloseObject(std::unordered_map<HANDLE, std::unique_ptr<Object>>& table, HANDLE handle) {
    // Declared outside the locked block so that the object is destroyed after the tables' lock is
    // released.
    std::unique_ptr<Object> closed;
    {
        std::lock_guard<std::mutex> lock(ObjectsMutex());
        auto found = table.find(handle);
        if (found == table.end()) return false;
        closed = std::move(found->second);
        table.erase(found);
    }
    // Only threads need this step: destroying a std::thread that is still joinable ends the whole
    // program, so it is detached first.
    if constexpr (std::is_same_v<Object, StandinThread>) {
        // Closing the handle of a running thread leaves it running, as on the system.
        if (closed->thread.joinable()) closed->thread.detach();
        // A thread still running will write `finished` later, so its object is let go without
        // being freed. That of a finished thread is freed on return.
        if (!closed->finished) closed.release();
    }
    return true;
}

// The wait gives up the mutex while it blocks, so ReleaseSemaphore can get in, and checks the
// count again after each wake-up. The unit is taken under the same lock, so two waiters cannot
// both take the last one. A time of 0 is a plain test.
DWORD WaitForSemaphore(StandinSemaphore& semaphore, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(semaphore.mutex);
    auto available = [&] { return semaphore.count > 0; };
    if (milliseconds == INFINITE)
        semaphore.released.wait(lock, available);
    else if (!semaphore.released.wait_for(lock, std::chrono::milliseconds(milliseconds), available))
        return WAIT_TIMEOUT;
    --semaphore.count;
    return WAIT_OBJECT_0;
}

DWORD WaitForThread(StandinThread& thread, DWORD milliseconds) {
    if (milliseconds == INFINITE || thread.finished) {
        std::lock_guard<std::mutex> lock(thread.joining);
        // A thread can be joined once. A second waiter is held back by `joining`, then finds
        // nothing left to join and succeeds as well.
        if (thread.thread.joinable()) thread.thread.join();
        return WAIT_OBJECT_0;
    }
    return WAIT_TIMEOUT;
}
}  // namespace

// A handle does not tell its kind, so the tables are asked in turn. Semaphores and threads come
// first under their own lock, which is released again before the disk lock is taken for events and
// files.
BOOL CloseHandle(HANDLE handle) {
    if (CloseObject(LiveSemaphores(), handle) || CloseObject(LiveThreads(), handle)) return TRUE;
    const auto diskLock = LockDisk();
    if (LiveEvents().erase(handle)) return TRUE;
    return TheDisk().handles.erase(reinterpret_cast<uintptr_t>(handle)) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* read, OVERLAPPED* at) {
    const auto diskLock = LockDisk();
    *read = 0;
    OpenFile* file = Handle(handle);
    if (!file) return FALSE;
    Node* node = Find(file->key);
    if (!node || node->folder) return Fail(ERROR_ACCESS_DENIED);
    uint64_t offset = Offset(at, *file);
    // At the end of the file a read at the handle's position succeeds with 0 bytes, while one with
    // an OVERLAPPED fails with ERROR_HANDLE_EOF. The test also keeps the subtraction below from
    // wrapping around.
    if (offset >= node->data.size()) return at ? Fail(ERROR_HANDLE_EOF) : TRUE;
    // Reading 4 bytes at offset 8 of a 10-byte file gives 2; a short read is a success, so callers
    // must look at `*read`.
    size_t count = static_cast<size_t>(std::min<uint64_t>(size, node->data.size() - offset));
    std::memcpy(buffer, node->data.data() + offset, count);
    *read = static_cast<DWORD>(count);
    if (!at) file->position = offset + count;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD size, DWORD* written, OVERLAPPED* at) {
    const auto diskLock = LockDisk();
    *written = 0;
    OpenFile* file = Handle(handle);
    if (!file) return FALSE;
    Node* node = Find(file->key);
    if (!node || node->folder || !file->canWrite) return Fail(ERROR_ACCESS_DENIED);
    Disk& disk = TheDisk();
    // All or nothing: a write larger than the remaining budget is refused before the file changes,
    // and the budget keeps its value for a smaller one.
    if (size > disk.writeBudget) return Fail(ERROR_DISK_FULL);
    disk.writeBudget -= size;
    uint64_t offset = Offset(at, *file);
    // Writing past the end fills the gap with zeros: 2 bytes at offset 10 of a 4-byte file make it
    // 12 bytes long, with bytes 4 to 9 zero. Writing inside the file does not shorten it.
    if (offset + size > node->data.size()) node->data.resize(static_cast<size_t>(offset + size));
    // An empty write may come with a null buffer, which memcpy does not allow even for 0 bytes.
    if (size) std::memcpy(node->data.data() + offset, buffer, size);
    *written = size;
    if (!at) file->position = offset + size;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
    const auto diskLock = LockDisk();
    OpenFile* file = Handle(handle);
    if (!file) return FALSE;
    Node* node = Find(file->key);
    // A handle whose file has been deleted still succeeds here, with size 0.
    size->QuadPart = node ? static_cast<LONGLONG>(node->data.size()) : 0;
    return TRUE;
}

// Only the write time is kept. A null `write` leaves it unchanged, and the handle needs no write
// access.
BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME*, const FILETIME* write) {
    const auto diskLock = LockDisk();
    OpenFile* file = Handle(handle);
    if (!file) return FALSE;
    if (Node* node = Find(file->key); node && write) node->written = *write;
    return TRUE;
}

// Locks nothing: the range is ignored and only the handle is checked.
BOOL LockFile(HANDLE handle, DWORD, DWORD, DWORD, DWORD) {
    const auto diskLock = LockDisk();
    return Handle(handle) ? TRUE : FALSE;
}
BOOL UnlockFile(HANDLE handle, DWORD, DWORD, DWORD, DWORD) {
    const auto diskLock = LockDisk();
    return Handle(handle) ? TRUE : FALSE;
}

DWORD GetFileAttributesW(const wchar_t* path) {
    const auto diskLock = LockDisk();
    Node* node = Find(Key(path));
    if (!node) return Fail(ERROR_FILE_NOT_FOUND), INVALID_FILE_ATTRIBUTES;
    // FILE_ATTRIBUTE_NORMAL means that no other attribute is set, so it cannot stand beside the
    // folder bit: a new folder reports 0x10, a read-only one 0x11.
    return node->folder ? FILE_ATTRIBUTE_DIRECTORY | (node->attributes & ~FILE_ATTRIBUTE_NORMAL) : node->attributes;
}

BOOL GetFileAttributesExW(const wchar_t* path, GET_FILEEX_INFO_LEVELS, void* information) {
    const auto diskLock = LockDisk();
    Node* node = Find(Key(path));
    if (!node) return Fail(ERROR_FILE_NOT_FOUND);
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    *data = WIN32_FILE_ATTRIBUTE_DATA{};
    data->dwFileAttributes = GetFileAttributesW(path);
    data->ftLastWriteTime = node->written;
    data->nFileSizeLow = static_cast<DWORD>(node->data.size());
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(node->data.size()) >> 32);
    return TRUE;
}

BOOL SetFileAttributesW(const wchar_t* path, DWORD attributes) {
    const auto diskLock = LockDisk();
    Node* node = Find(Key(path));
    if (!node) return Fail(ERROR_FILE_NOT_FOUND);
    node->attributes = attributes & ~FILE_ATTRIBUTE_DIRECTORY;
    return TRUE;
}

// Makes one level only. The name is checked before the parent, and a file of that name counts as
// existing too.
BOOL CreateDirectoryW(const wchar_t* path, SECURITY_ATTRIBUTES*) {
    const auto diskLock = LockDisk();
    std::wstring key = Key(path);
    if (key.empty()) return Fail(ERROR_INVALID_NAME);
    if (Find(key)) return Fail(ERROR_ALREADY_EXISTS);
    Node* parent = Find(Parent(key));
    if (!parent || !parent->folder) return Fail(ERROR_PATH_NOT_FOUND);
    TheDisk().nodes[key].folder = true;
    return TRUE;
}

BOOL DeleteFileW(const wchar_t* path) {
    const auto diskLock = LockDisk();
    std::wstring key = Key(path);
    Node* node = Find(key);
    if (!node || node->folder) return Fail(ERROR_FILE_NOT_FOUND);
    TheDisk().nodes.erase(key);
    return TRUE;
}

BOOL DeleteFileA(const char* path) { return DeleteFileW(Widen(path).c_str()); }
BOOL SetFileAttributesA(const char* path, DWORD attributes) { return SetFileAttributesW(Widen(path).c_str(), attributes); }
BOOL FlushFileBuffers(HANDLE handle) {
    const auto diskLock = LockDisk();
    return Handle(handle) ? TRUE : FALSE;
}


BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) {
    const auto diskLock = LockDisk();
    std::wstring source = Key(from), target = Key(to);
    Node* node = Find(source);
    if (!node || node->folder) return Fail(ERROR_FILE_NOT_FOUND);
    if (Find(target) && !(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    // Copied before the erase, which destroys what `node` points to. Attributes and write time
    // travel along. The order also lets a file be moved onto its own name with
    // MOVEFILE_REPLACE_EXISTING.
    Node moved = *node;
    TheDisk().nodes.erase(source);
    TheDisk().nodes[target] = std::move(moved);
    return TRUE;
}
// With no flags set, an existing target is refused.
BOOL MoveFileW(const wchar_t* from, const wchar_t* to) { return MoveFileExW(from, to, 0); }
BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
    return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), flags);
}
BOOL MoveFileA(const char* from, const char* to) { return MoveFileExA(from, to, 0); }

// Looks up one exact path; '*' and '?' are ordinary characters here. The returned handle is a
// fixed non-null value with no search state behind it, meant for FindClose.
HANDLE FindFirstFileW(const wchar_t* path, WIN32_FIND_DATAW* found) {
    const auto diskLock = LockDisk();
    Node* node = Find(Key(path));
    if (!node) return Fail(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    *found = WIN32_FIND_DATAW{};
    found->dwFileAttributes = node->folder ? FILE_ATTRIBUTE_DIRECTORY : node->attributes;
    found->ftLastWriteTime = node->written;
    found->nFileSizeLow = static_cast<DWORD>(node->data.size());
    found->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(node->data.size()) >> 32);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1));
}

DWORD GetFileSize(HANDLE handle, DWORD* high) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
    if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    // A low half of 0xFFFFFFFF can be a real size as well as the failure value; clearing the last
    // error lets the caller tell them apart.
    SetLastError(NO_ERROR);
    return size.LowPart;
}

// Time stands still, so measured intervals are 0 and no result depends on the clock.
DWORD GetTickCount() { return 0; }
// The lowest byte is the major version, the next the minor one, and the high word 0x0A28 is 2600.
// The clear top bit marks an NT system.
DWORD GetVersion() { return 0x0A280105; }  // 5.1, build 2600

DWORD GetFileAttributesA(const char* path) { return GetFileAttributesW(Widen(path).c_str()); }
BOOL CreateDirectoryA(const char* path, SECURITY_ATTRIBUTES* security) {
    return CreateDirectoryW(Widen(path).c_str(), security);
}
DWORD GetFullPathNameA(const char* path, DWORD size, char* buffer, char** filePart) {
    std::vector<wchar_t> wide(size + 1);
    const DWORD length = GetFullPathNameW(Widen(path).c_str(), size, wide.data(), nullptr);
    if (filePart) *filePart = nullptr;
    // Copies only when the text fitted: the wide call then returns a length below `size`, and
    // otherwise the size needed, which is larger than `size`. The loop includes index `length` to
    // bring the terminator along.
    if (length == 0 || length >= size) return length;
    for (DWORD i = 0; i <= length; ++i) buffer[i] = static_cast<char>(wide[i]);
    return length;
}
// A thread draws its number at its first call here and keeps it, counting from 1.
DWORD GetCurrentThreadId() {
    static std::atomic<DWORD> next{1};
    thread_local const DWORD id = next++;
    return id;
}

constexpr DWORD kTlsSlots = 64;
// Slots are handed out once: TlsFree checks the index but does not give the slot back, so 64 is
// the limit on allocations over the life of the process.
static std::atomic<DWORD> g_nextTlsSlot{0};
thread_local void* t_tlsValues[kTlsSlots] = {};

DWORD TlsAlloc() {
    const DWORD index = g_nextTlsSlot++;
    return index < kTlsSlots ? index : TLS_OUT_OF_INDEXES;
}
BOOL TlsFree(DWORD index) { return index < kTlsSlots; }
void* TlsGetValue(DWORD index) { return index < kTlsSlots ? t_tlsValues[index] : nullptr; }
BOOL TlsSetValue(DWORD index, void* value) {
    if (index >= kTlsSlots) return FALSE;
    t_tlsValues[index] = value;
    return TRUE;
}

// The address is taken before the pointer moves into the table, which empties `event`. The name is
// ignored, so two calls with the same name give two separate events.
HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL signalled, const char*) {
    auto event = std::make_unique<StandinEvent>(StandinEvent{manualReset != FALSE, signalled != FALSE});
    HANDLE handle = event.get();
    LiveEvents().emplace(handle, std::move(event));
    return handle;
}
BOOL SetEvent(HANDLE event) {
    static_cast<StandinEvent*>(event)->signalled = true;
    return TRUE;
}
BOOL ResetEvent(HANDLE event) {
    static_cast<StandinEvent*>(event)->signalled = false;
    return TRUE;
}
// A handle found in neither table is taken for an event without a check, so file handles must not
// be passed here.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (StandinSemaphore* semaphore = FindObject(LiveSemaphores(), handle))
        return WaitForSemaphore(*semaphore, milliseconds);
    if (StandinThread* thread = FindObject(LiveThreads(), handle)) return WaitForThread(*thread, milliseconds);
    auto* event = static_cast<StandinEvent*>(handle);
    // Returns at once even for INFINITE, as waiting could not change the flag.
    if (!event->signalled) return WAIT_TIMEOUT;
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}
HANDLE CreateSemaphoreA(SECURITY_ATTRIBUTES*, LONG initial, LONG maximum, const char*) {
    if (initial < 0 || maximum <= 0 || initial > maximum) return nullptr;
    auto semaphore = std::make_unique<StandinSemaphore>();
    semaphore->count = initial;
    semaphore->maximum = maximum;
    HANDLE handle = semaphore.get();
    std::lock_guard<std::mutex> lock(ObjectsMutex());
    LiveSemaphores().emplace(handle, std::move(semaphore));
    return handle;
}

BOOL ReleaseSemaphore(HANDLE handle, LONG count, LONG* previous) {
    StandinSemaphore* semaphore = FindObject(LiveSemaphores(), handle);
    if (!semaphore || count <= 0) return FALSE;
    // The test below subtracts because `count` never exceeds `maximum`; adding a huge request to
    // the current count could overflow.
    std::lock_guard<std::mutex> lock(semaphore->mutex);
    // The system refuses a release past the maximum as a whole.
    if (count > semaphore->maximum - semaphore->count) return FALSE;
    if (previous) *previous = semaphore->count;
    semaphore->count += count;
    // One release can satisfy several waiters, so all are woken; those that find the count at 0
    // again go back to waiting.
    semaphore->released.notify_all();
    return TRUE;
}

uintptr_t _beginthreadex(void*, unsigned, unsigned(__stdcall* start)(void*), void* argument, unsigned, unsigned* id) {
    auto thread = std::make_unique<StandinThread>();
    StandinThread* started = thread.get();
    HANDLE handle = started;
    {
        // The object enters its table before the thread starts, and the lock is held until
        // `thread` is assigned, so nobody can look up the handle and find a thread that is not yet
        // joinable.
        std::lock_guard<std::mutex> lock(ObjectsMutex());
        LiveThreads().emplace(handle, std::move(thread));
        // The thread keeps a bare pointer to its object. That holds because CloseObject does not
        // free the object of an unfinished thread.
        started->thread = std::thread([started, start, argument] {
            start(argument);
            started->finished = true;
        });
    }
    if (id) *id = 1;
    return reinterpret_cast<uintptr_t>(handle);
}
DWORD GetCurrentProcessId() { return 1; }

// The mutex is allocated here and freed by DeleteCriticalSection, so each section needs the pair,
// with entering and leaving in between. Being recursive, it can be entered again by its owner, who
// must leave as many times.
void InitializeCriticalSection(CRITICAL_SECTION* section) { section->lock = new std::recursive_mutex; }
void DeleteCriticalSection(CRITICAL_SECTION* section) { delete static_cast<std::recursive_mutex*>(section->lock); }
void EnterCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->lock)->lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->lock)->unlock(); }

HMODULE GetModuleHandleA(const char*) { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(1)); }
HMODULE LoadLibraryA(const char*) { return nullptr; }
BOOL FreeLibrary(HMODULE) { return TRUE; }
LONG RegOpenKeyExA(HKEY, const char*, DWORD, REGSAM, HKEY* key) {
    *key = nullptr;
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}
LONG RegCloseKey(HKEY) { return 0; }

// Callers cast the result back, and the type must match the function exactly. The module is not
// looked at; an unknown or null name gives null.
FARPROC GetProcAddress(HMODULE, const char* name) {
    const std::string wanted = name ? name : "";
    if (wanted == "MoveFileExW") return reinterpret_cast<FARPROC>(&MoveFileExW);
    if (wanted == "MoveFileW") return reinterpret_cast<FARPROC>(&MoveFileW);
    if (wanted == "CompareStringOrdinal") return reinterpret_cast<FARPROC>(&CompareStringOrdinal);
    return nullptr;
}

// The test against 0x100 comes before the narrowing, without which U+0161 would be cut to 0x61 and
// taken for 'a'.
DWORD CharUpperBuffW(wchar_t* text, DWORD length) {
    for (DWORD i = 0; i < length; ++i)
        if (text[i] < 0x100 && IsLowerLetter(static_cast<unsigned char>(text[i])))
            text[i] = static_cast<wchar_t>(text[i] - 0x20);
    return length;
}

DWORD GetFullPathNameW(const wchar_t* path, DWORD size, wchar_t* buffer, wchar_t** filePart) {
    std::wstring full = Normalize(path);
    if (full.empty()) return Fail(ERROR_INVALID_NAME), 0;
    if (filePart) *filePart = nullptr;
    // The two results differ by the terminator: "C:\ab" has 5 characters, so a size of 5 returns
    // 6, the size needed, and a size of 6 returns 5, the length written.
    if (size < full.size() + 1) return static_cast<DWORD>(full.size() + 1);
    std::wmemcpy(buffer, full.c_str(), full.size() + 1);
    return static_cast<DWORD>(full.size());
}

HANDLE FindFirstFileA(const char* path, WIN32_FIND_DATAA* found) {
    const auto diskLock = LockDisk();
    Node* node = Find(Key(Widen(path)));
    if (!node) return Fail(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    *found = WIN32_FIND_DATAA{};
    found->dwFileAttributes = node->folder ? FILE_ATTRIBUTE_DIRECTORY : node->attributes;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1));
}

BOOL FindClose(HANDLE) { return TRUE; }

DWORD CharLowerBuffA(char* text, DWORD length) {
    for (DWORD i = 0; i < length; ++i)
        if (IsUpperLetter(static_cast<unsigned char>(text[i]))) text[i] = static_cast<char>(text[i] + 0x20);
    return length;
}

// Folds copies, so the caller's text stays as it was. Accented Latin-1 letters are folded too,
// unlike in CompareStringOrdinal, and bytes compare as unsigned: 0xE9 sorts after 'z'.
int CompareStringA(LCID, DWORD flags, const char* first, int firstLength, const char* second, int secondLength) {
    std::string a = firstLength < 0 ? std::string(first) : std::string(first, static_cast<size_t>(firstLength));
    std::string b = secondLength < 0 ? std::string(second) : std::string(second, static_cast<size_t>(secondLength));
    if (flags & NORM_IGNORECASE) {
        CharUpperBuffA(a.data(), static_cast<DWORD>(a.size()));
        CharUpperBuffA(b.data(), static_cast<DWORD>(b.size()));
    }
    int order = a.compare(b);
    return order < 0 ? CSTR_LESS_THAN : order == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

int CompareStringW(LCID, DWORD flags, const wchar_t* first, int firstLength, const wchar_t* second,
                   int secondLength) {
    std::wstring a = firstLength < 0 ? std::wstring(first) : std::wstring(first, static_cast<size_t>(firstLength));
    std::wstring b = secondLength < 0 ? std::wstring(second) : std::wstring(second, static_cast<size_t>(secondLength));
    if (flags & NORM_IGNORECASE) {
        // What towupper does with letters outside ASCII depends on the C locale in force.
        for (wchar_t& c : a) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
        for (wchar_t& c : b) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    }
    int order = a.compare(b);
    return order < 0 ? CSTR_LESS_THAN : order == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

// Every type but LOCALE_SENGLANGUAGE gets "0409", the language number of US English in hexadecimal
// digits. A size of 0 asks for the length with terminator: 8 for "English", 5 for "0409".
int GetLocaleInfoA(LCID, LCTYPE type, char* buffer, int size) {
    const char* text = type == LOCALE_SENGLANGUAGE ? "English" : "0409";
    int length = static_cast<int>(std::strlen(text)) + 1;
    if (size == 0) return length;
    if (size < length) return 0;
    std::memcpy(buffer, text, static_cast<size_t>(length));
    return length;
}

// 0 reports failure and the buffer is left untouched, so callers must manage without a message
// text.
DWORD FormatMessageA(DWORD, const void*, DWORD, DWORD, char*, DWORD, void*) { return 0; }
// Takes only memory that std::free can release, or null. A null result means success.
void* LocalFree(void* memory) {
    std::free(memory);
    return nullptr;
}
void SetFileApisToANSI() {}
