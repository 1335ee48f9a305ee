// Interface of the archive library "kvt.lib" (7z archives), shared by the library and the engine.
// Every function and callback uses the stdcall convention; texts are NUL-terminated ANSI strings.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// Codes handed out by GetLastArchiveError after a failed call.
enum KvtArchiveError : int32_t {
    KVT_ARCHIVE_OK = 0,
    KVT_ARCHIVE_NOT_FOUND = 1001,    // no archive file at that path (nothing there, or a folder)
    KVT_ARCHIVE_ILLEGAL_PATH = 1002, // a requested name holds wildcard characters and names no entry
    KVT_ARCHIVE_CANNOT_OPEN =
        1003, // not a 7z archive, damaged headers (also a header claiming more than any real one), or wrong
              // password for encrypted headers
    KVT_ARCHIVE_ENTRY_NOT_FOUND = 1004, // a requested entry is not in the archive
    KVT_ARCHIVE_UNSAFE_ENTRY = 1005,    // an entry would land outside the destination (absolute, drive, "..")
    KVT_ARCHIVE_DATA_ERROR = 1006,      // damaged or truncated data, checksum mismatch, or wrong password
    KVT_ARCHIVE_UNSUPPORTED_METHOD =
        1007,                       // a compression, filter or encryption method this library does not know
    KVT_ARCHIVE_WRITE_ERROR = 1008, // a folder or file below the destination could not be created or written
    KVT_ARCHIVE_CANCELLED = 1009,   // a callback asked to stop
    KVT_ARCHIVE_OUT_OF_MEMORY = 1010,    // the method's dictionary or model did not fit in memory
    KVT_ARCHIVE_PASSWORD_NEEDED = 1011,  // encrypted data and no password from the argument or the callback
    KVT_ARCHIVE_READ_ERROR = 1012,       // the archive file could not be read
    KVT_ARCHIVE_INVALID_ARGUMENT = 1013, // a null pointer or an unknown handle was passed
};

// Size in bytes of the buffer the library hands to the password callback, terminator included.
constexpr size_t KVT_ARCHIVE_PASSWORD_BUFFER_SIZE = 1024;

// Names of the entries to extract: an array of pointers to names and their number.
struct TSZW_TARGETFILES {
    char** Names;
    int32_t Count;
};

// One entry of a listing; the array stays owned by the library until CloseListArchive.
struct KvtArchiveEntry {
    union {
        const char* Name; // path inside the archive, folders separated by backslashes
        uint64_t NameSlot;
    };
    int64_t Size;
    int64_t PackedSize; // the whole packed block on the first entry of a block, 0 on the others
    int64_t Reserved1;
    FILETIME ModificationTime; // UTC; zero when the archive stores none
    uint32_t Attributes;       // Windows file attributes
    uint32_t Reserved2;
};
static_assert(sizeof(KvtArchiveEntry) == 48);
static_assert(offsetof(KvtArchiveEntry, Name) == 0);
static_assert(offsetof(KvtArchiveEntry, Size) == 8);
static_assert(offsetof(KvtArchiveEntry, PackedSize) == 16);
static_assert(offsetof(KvtArchiveEntry, ModificationTime) == 32);
static_assert(offsetof(KvtArchiveEntry, Attributes) == 40);

// Copies a password (NUL-terminated, at most KVT_ARCHIVE_PASSWORD_BUFFER_SIZE bytes with the terminator)
// into buffer and returns 1, or returns 0 when there is none. The library asks at most once per call,
// and only when the password argument is empty and an encrypted block is met.
typedef int32_t(__stdcall* KvtPasswordCallback)(char* buffer);
// Called while data is written: the entry being written, bytes done and bytes in all (never 0).
// Returning 0 stops the extraction, which then fails with KVT_ARCHIVE_CANCELLED.
typedef int32_t(__stdcall* KvtProgressCallback)(const char* entryName, int64_t done, int64_t total);
// Called once per requested entry when it is done: event KVT_EVENT_EXTRACTED or KVT_EVENT_SKIPPED and
// the entry's index in the archive. Returning 0 stops the extraction (KVT_ARCHIVE_CANCELLED).
typedef int32_t(__stdcall* KvtEventCallback)(int32_t event, int32_t entryIndex);
enum : int32_t { KVT_EVENT_EXTRACTED = 1, KVT_EVENT_SKIPPED = 2 };
// Asked before an existing file is replaced (the new file is written beside it under a temporary name and
// moved over it only once complete and checked, so a failed or stopped entry keeps the old file): the existing file's path, size (low, high) and modification
// time (low, high, UTC), then the entry's name, size and time the same way.
// Answers: KVT_OVERWRITE_REPLACE, KVT_OVERWRITE_SKIP, or 0 to stop the extraction (KVT_ARCHIVE_CANCELLED).
typedef int32_t(__stdcall* KvtOverwriteCallback)(const char* existingPath, uint32_t existingSizeLow,
                                                 uint32_t existingSizeHigh, uint32_t existingTimeLow,
                                                 uint32_t existingTimeHigh, const char* entryName,
                                                 uint32_t entrySizeLow, uint32_t entrySizeHigh,
                                                 uint32_t entryTimeLow, uint32_t entryTimeHigh);
enum : int32_t { KVT_OVERWRITE_SKIP = 1, KVT_OVERWRITE_REPLACE = 4 };

// Extracts exactly the named entries of a 7z archive into destination (created when missing).
// format: 1 (7z). paths: 0 keeps each entry's folder path below destination, 1 drops it.
// password: used when not empty; otherwise passwordCallback is asked once if encrypted data is met.
// Every callback may be null. Returns non-zero when every named entry was extracted (or skipped by the
// overwrite answer), 0 on failure (see GetLastArchiveError).
int32_t __stdcall ExtractArchive(const char* archivePath, int32_t format, const char* destination,
                                 const TSZW_TARGETFILES* targets, int32_t paths, const char* password,
                                 KvtPasswordCallback passwordCallback, KvtProgressCallback progressCallback,
                                 KvtEventCallback eventCallback, KvtOverwriteCallback overwriteCallback);

// Code of the last failure of this library (0 after a call that succeeded).
int32_t __stdcall GetLastArchiveError();

// Lists a 7z archive. format and the three reserved values: 0. Returns a handle (0 on failure) and the
// entry array with its length; the array lives until CloseListArchive(handle).
void* __stdcall OpenListArchive(const char* archivePath, int32_t format, KvtPasswordCallback passwordCallback,
                                int32_t reserved1, int32_t reserved2, int32_t reserved3, const char* password,
                                KvtArchiveEntry** entries, int32_t* count);

// Releases a listing; returns 1, or 0 for an unknown handle.
int32_t __stdcall CloseListArchive(void* handle);

} // extern "C"
