// The C++ library's file streams ask the C runtime for _fstat64, which the msvcrt.dll of Windows 95, NT 4
// and 2000 does not export. The shipped engine brings its own, built on calls those systems have, and
// fills the import slot the library's code reads.
#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

__time64_t ToUnixTime(const FILETIME& time) {
    // FILETIME counts 100-nanosecond ticks from 1601 in two 32-bit halves; the high half is
    // widened before the shift so that no bits are lost.
    const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr unsigned long long kUnixEpoch = 116444736000000000ULL;
    // Unsigned subtraction would wrap for times before 1970, so those become 0. A time 25,000,000
    // ticks after the epoch gives 2, the fraction being dropped.
    return ticks < kUnixEpoch ? 0 : static_cast<__time64_t>((ticks - kUnixEpoch) / 10000000ULL);
}

} // namespace

extern "C" int __cdecl KvtFileStatus64(int fd, struct _stat64* status) {
    if (!status) {
        errno = EINVAL;
        return -1;
    }
    // The descriptor keeps ownership of this handle, so no path here closes it.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // Fields that no branch below sets stay zero, among them the size and times of a device or
    // pipe.
    std::memset(status, 0, sizeof *status);
    status->st_nlink = 1;
    switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        status->st_mode = _S_IFCHR | _S_IREAD | _S_IWRITE;
        // A device or pipe has no volume to report, so the descriptor number itself stands in for
        // the device.
        status->st_rdev = status->st_dev = fd;
        return 0;
    case FILE_TYPE_PIPE:
        status->st_mode = _S_IFIFO | _S_IREAD | _S_IWRITE;
        status->st_rdev = status->st_dev = fd;
        return 0;
    case FILE_TYPE_DISK:
        break;
    default:
        errno = EBADF;
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        errno = EBADF;
        return -1;
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // The read-only attribute takes away just the write bit: such a file gets _S_IFREG | _S_IREAD.
    status->st_mode = static_cast<unsigned short>((folder ? _S_IFDIR : _S_IFREG) | _S_IREAD | (readOnly ? 0 : _S_IWRITE));
    status->st_nlink = static_cast<short>(info.nNumberOfLinks ? info.nNumberOfLinks : 1);
    // Widening before the shift keeps sizes above 4 GB: high 1 and low 5 give 4294967301.
    status->st_size = static_cast<__int64>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    status->st_atime = ToUnixTime(info.ftLastAccessTime);
    status->st_mtime = ToUnixTime(info.ftLastWriteTime);
    // In the Windows C runtime st_ctime means creation time, not the POSIX time of the last status
    // change.
    status->st_ctime = ToUnixTime(info.ftCreationTime);
    return 0;
}

// Calls through an import slot read a pointer from it and jump there, so this must be a variable
// holding the function's address, not the function itself. The assembler label gives it the exact
// symbol name that callers link against.
extern "C" const void* const kvtFileStatusImportSlot __asm__("__imp___fstat64") =
    reinterpret_cast<const void*>(&KvtFileStatus64);
