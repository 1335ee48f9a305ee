// Portable stand-in for the few Windows calls the covered readers make, so that they build natively for
// the sanitizer and fuzzing programs. Files live on an in-memory disk (see memory_disk.h); the ANSI code
// page is Latin-1; the module has no string resources. Declares only what those units use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#define WINAPI
#define __stdcall
#define TRUE 1
#define FALSE 0

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using LONGLONG = int64_t;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using HANDLE = void*;
using HINSTANCE = struct StandinModule*;
using HMODULE = HINSTANCE;
using HWND = struct StandinWindow*;
using HCURSOR = struct StandinCursor*;
using DWORD_PTR = uintptr_t;
using REGSAM = DWORD;
using LCID = DWORD;
using LCTYPE = DWORD;
using COLORREF = DWORD;
using HGDIOBJ = struct StandinGdiObject*;
using HBITMAP = HGDIOBJ;
using HFONT = HGDIOBJ;
using HDC = struct StandinDeviceContext*;
using HICON = struct StandinIcon*;

// On Windows a 64-bit count of 100-nanosecond steps since 1601, cut into two halves. The disk
// stores it without reading it, and a new file has 0 until SetFileTime is called.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
// LowPart comes first, so it is the low half of QuadPart only on a little-endian machine.
// GetFileSize relies on this.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};
// The disk reads only the two offset halves. Passing one makes a read or write use that offset and
// leave the handle's position alone; the call is still complete when it returns.
struct OVERLAPPED {
    uintptr_t Internal;
    uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
struct SECURITY_ATTRIBUTES;
// The high half of the size comes before the low one. The disk keeps no creation or access time,
// so those two fields are zero.
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    char cFileName[260];
};
// The lookup fills in attributes, write time and size; the name stays empty.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    wchar_t cFileName[260];
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };
// A recursive lock of the C++ library behind it: the native unit tests run threads too.
struct CRITICAL_SECTION {
    // Owned: a std::recursive_mutex made by InitializeCriticalSection and freed by
    // DeleteCriticalSection. A copy of the struct would point to the same mutex, so sections must
    // not be copied.
    void* lock;
    HANDLE OwningThread = nullptr;  // never set: the stand-in's owners are told apart by the lock's user
};
using FARPROC = void (*)();

// A macro, since reinterpret_cast is not allowed in a constant expression. It marks failure for
// the file and search functions, while CreateSemaphoreA fails with null.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
// Has all bits set, so compare with it before testing single attributes: a missing file would
// otherwise appear to have each of them.
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000;
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
// CreateFileW records only GENERIC_WRITE, so a handle opened with just this right can set the file
// time but not write data.
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x100;
// The share flags are accepted and ignored; opening a file twice does not fail.
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
// Needed to get a handle to a folder. The two flags after it are access hints on Windows and
// change nothing here.
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD NO_ERROR = 0;
// Also the low half of some real sizes, such as 4 GiB minus 1 byte. It means failure only if
// GetLastError is not NO_ERROR.
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_BAD_NETPATH = 53;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// Accepted without effect: a move in memory is complete when the call returns.
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;  // converted as Latin-1 like every code page
// Subtracting 2 gives the usual negative, zero or positive order. On Windows 0 is kept for
// failure, so the result must not be tested as a truth value.
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// The only flag that CompareStringA and CompareStringW look at.
constexpr DWORD NORM_IGNORECASE = 0x1;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCTYPE LOCALE_ILANGUAGE = 0x1;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
constexpr LCTYPE LOCALE_IDEFAULTLANGUAGE = 0x9;
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

DWORD GetLastError();
DWORD GetTickCount();
// An NT version: the stand-in is the system of the wide calls.
DWORD GetVersion();
DWORD GetCurrentThreadId();
// Thread-local slots, a few per process.
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
void* TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, void* value);
// Success is 0, so a wait has to be compared with this constant and not used as a condition.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD INFINITE = 0xFFFFFFFF;
// Events are flags: no thread that could set one runs while a wait for one blocks.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL signalled, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// A successful wait changes the object: it takes one unit from a semaphore and clears an event
// that is not manual-reset.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Semaphores and threads (process.h) are real: the archive read-ahead decodes on a thread of its own.
HANDLE CreateSemaphoreA(SECURITY_ATTRIBUTES* security, LONG initial, LONG maximum, const char* name);
// Refused as a whole when `count` is not positive or would pass the maximum. `previous` may be
// null.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LONG* previous);
DWORD GetCurrentProcessId();
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
// The module functions know kernel32's file moves and ordinal comparison, nothing else.
HMODULE GetModuleHandleA(const char* name);
HMODULE LoadLibraryA(const char* name);
BOOL FreeLibrary(HMODULE module);
// The registry has no keys natively.
using HKEY = struct StandinKey*;
// Returns an error code, not a BOOL: 0 would be success, and the last error is not set.
LONG RegOpenKeyExA(HKEY root, const char* path, DWORD options, REGSAM access, HKEY* key);
LONG RegCloseKey(HKEY key);
FARPROC GetProcAddress(HMODULE module, const char* name);
DWORD CharUpperBuffW(wchar_t* text, DWORD length);
void SetLastError(DWORD error);
void Sleep(DWORD milliseconds);

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, wchar_t* wide, int wideLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int length, char* text, int textLength,
                        const char* defaultChar, BOOL* usedDefault);
DWORD CharUpperBuffA(char* text, DWORD length);
int CompareStringOrdinal(const wchar_t* first, int firstLength, const wchar_t* second, int secondLength,
                         BOOL ignoreCase);
int LoadStringW(HINSTANCE instance, UINT id, wchar_t* buffer, int size);
// Case of Latin-1 letters; comparisons are ordinal (case-folded for NORM_IGNORECASE);
// the only locale is US English; no system message texts.
DWORD CharLowerBuffA(char* text, DWORD length);
int CompareStringA(LCID locale, DWORD flags, const char* first, int firstLength, const char* second,
                   int secondLength);
int CompareStringW(LCID locale, DWORD flags, const wchar_t* first, int firstLength, const wchar_t* second,
                   int secondLength);
int GetLocaleInfoA(LCID locale, LCTYPE type, char* buffer, int size);
DWORD FormatMessageA(DWORD flags, const void* source, DWORD id, DWORD language, char* buffer, DWORD size,
                     void* arguments);
void* LocalFree(void* memory);

HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
HANDLE CreateFileA(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL CloseHandle(HANDLE handle);
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* at);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, OVERLAPPED* at);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
DWORD GetFileSize(HANDLE file, DWORD* high);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access, const FILETIME* write);
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
DWORD GetFileAttributesW(const wchar_t* path);
DWORD GetFileAttributesA(const char* path);
BOOL GetFileAttributesExW(const wchar_t* path, GET_FILEEX_INFO_LEVELS level, void* information);
BOOL SetFileAttributesW(const wchar_t* path, DWORD attributes);
BOOL CreateDirectoryW(const wchar_t* path, SECURITY_ATTRIBUTES* security);
BOOL CreateDirectoryA(const char* path, SECURITY_ATTRIBUTES* security);
BOOL DeleteFileW(const wchar_t* path);
BOOL DeleteFileA(const char* path);
BOOL SetFileAttributesA(const char* path, DWORD attributes);
BOOL FlushFileBuffers(HANDLE file);
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
BOOL MoveFileA(const char* from, const char* to);
// Returns 0 for a path without a drive, as there is no current folder to complete it from.
// `filePart`, if given, is set to null when a path is accepted.
DWORD GetFullPathNameW(const wchar_t* path, DWORD size, wchar_t* buffer, wchar_t** filePart);
DWORD GetFullPathNameA(const char* path, DWORD size, char* buffer, char** filePart);
HANDLE FindFirstFileA(const char* path, WIN32_FIND_DATAA* found);
HANDLE FindFirstFileW(const wchar_t* path, WIN32_FIND_DATAW* found);
BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags);
BOOL MoveFileW(const wchar_t* from, const wchar_t* to);
BOOL FindClose(HANDLE search);
void SetFileApisToANSI();

// ---- GDI: device-independent bitmaps are real memory; drawing does nothing.
struct RGBQUAD {
    // Blue comes first, which is the byte order of palettes and 32-bit pixels in Windows bitmaps.
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFOHEADER {
    // The size of the header itself in bytes, by which readers tell the longer header versions
    // from this one.
    DWORD biSize;
    LONG biWidth;
    // Positive for rows stored bottom-up, negative for top-down, so take the absolute value before
    // computing sizes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for an uncompressed bitmap; the size then follows from width, height and depth.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // 0 stands for the full palette of the depth, 256 entries at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // The first entry of a longer table: a block for an 8-bit bitmap needs room for up to 256 of
    // them behind the header. With BI_BITFIELDS the colour masks lie here.
    RGBQUAD bmiColors[1];
};
struct BITMAP {
    // `bmWidthBytes` is the step from one row to the next. Rows of a device-independent bitmap are
    // padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy 16.
    LONG bmType, bmWidth, bmHeight, bmWidthBytes;
    WORD bmPlanes, bmBitsPixel;
    void* bmBits;
};
// On Windows GetIconInfo makes both bitmaps for the caller, who must delete them. A
// black-and-white icon has no `hbmColor`, and its mask holds two images one above the other.
struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot, yHotspot;
    HBITMAP hbmMask, hbmColor;
};
// With AC_SRC_ALPHA in AlphaFormat, Windows expects colours already multiplied by their alpha.
struct BLENDFUNCTION {
    BYTE BlendOp, BlendFlags, SourceConstantAlpha, AlphaFormat;
};
// Counts the terminator, leaving 31 characters for a face name.
constexpr int LF_FACESIZE = 32;
struct LOGFONTA {
    // On Windows a negative `lfHeight` asks for a character height and a positive one for the cell
    // height, which includes the internal leading.
    LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
        lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
constexpr DWORD BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int HALFTONE = 4;
constexpr BYTE AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
constexpr LONG FW_NORMAL = 400, FW_BOLD = 700;

// The pixel memory returned through `bits` belongs to the bitmap and goes away with DeleteObject.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Reads the source bits as the system would: every row of an uncompressed bitmap, the whole RLE stream.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
BOOL DeleteObject(HGDIOBJ object);
// Returns the object selected before. By the rules of GDI it is selected back before the new one
// is deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
BOOL BitBlt(HDC dc, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dc, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, DWORD rop);
BOOL AlphaBlend(HDC dc, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, BLENDFUNCTION blend);
int SetStretchBltMode(HDC dc, int mode);
DWORD GetSysColor(int index);
HFONT CreateFontIndirectA(const LOGFONTA* font);
BOOL GetIconInfo(HICON icon, ICONINFO* info);
int GetObjectA(HGDIOBJ object, int size, void* buffer);
// On Windows the product is kept in 64 bits and the quotient rounded to the nearest integer, with
// -1 for a zero denominator.
int MulDiv(int number, int numerator, int denominator);
// `size` counts the terminator, so at most `size` - 1 characters are copied.
char* lstrcpynA(char* target, const char* source, int size);

// The C runtime's aligned allocation, which the Windows headers bring along.
inline void* _aligned_malloc(size_t size, size_t alignment) {
    // The size is rounded up because aligned_alloc may demand a multiple of the alignment: 100
    // bytes at 16 become 112. The alignment must be a power of two.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
// Memory from aligned_alloc goes back through plain free. Callers should still pair the two
// functions, as the Windows versions are not interchangeable with free.
inline void _aligned_free(void* block) { std::free(block); }
