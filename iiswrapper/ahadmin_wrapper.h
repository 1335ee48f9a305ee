// The twelve exports of ahadmin_wrapper.dll as the engine calls them: stdcall, ANSI texts, truth values as
// 32-bit 0 or 1, texts coming back written zero-terminated into the caller's buffer. Every export answers
// 1 when it did its work and 0 when it failed; GetIISProperty answers in one byte. After a 0 the thread's
// last-error value says why: one of the codes below, or the failing call's HRESULT or Win32 code.
#pragma once

#include <windows.h>

namespace ahadmin {

// Application-defined error codes (bit 29 set, so that no system code is ever taken for one of them).
inline constexpr DWORD kCannotCallAppCmd = 0x20000001;
inline constexpr DWORD kPropertyNotFound = 0x20000002;
inline constexpr DWORD kSiteNotFound = 0x20000003;
inline constexpr DWORD kUnknownAction = 0x20000004;

// The text of one of the codes above; null for any other code.
inline const char* ErrorText(DWORD code) {
    switch (code) {
    case kCannotCallAppCmd: return "Cannot call AppCmd";
    case kPropertyNotFound: return "IISProperty not found";
    case kSiteNotFound: return "IIS site not found";
    case kUnknownAction: return "Unknown IIS site action";
    default: return nullptr;
    }
}

// Size of every text buffer the engine hands in.
inline constexpr int kTextBufferSize = 102400;

using CreateIISSiteFn = int(WINAPI*)(const char* description, const char* siteNumber, const char* ipAddress,
                                     const char* hostHeader, const char* port, const char* sslPort,
                                     int connectionTimeout, int allowKeepAlive, int enableLogging, int enableAsp,
                                     int enableExe, int unlimited, int reserved, int maxConnections, int serverSize);
using GetIISSiteListFn = int(WINAPI*)(char* buffer, int size);
using GetIISPropertyFn = unsigned char(WINAPI*)(int site, const char* path, const char* name, char* buffer,
                                                int size);
using SetIISPropertyFn = int(WINAPI*)(int site, const char* path, const char* name, const char* value);
using CreateIISSiteFolderFn = int(WINAPI*)(const char* path, int site, const char* physicalPath, int accessSource,
                                           int accessRead, int accessWrite, int dirBrowsing, int logVisits,
                                           int indexContent, int appMode, int scriptLevel, int enableDefaultDoc,
                                           const char* defaultDocs, const char* docFooter, int authAnonymous,
                                           int authNtlm, int authBasic, const char* mimeMap, const char* appPool);
using DeleteIISSiteFolderFn = int(WINAPI*)(int site, const char* path);
using GetIISSiteStateFn = int(WINAPI*)(int site, int* state);
using ControlIISSiteFn = int(WINAPI*)(int site, int action);
using DeleteIISSiteFn = int(WINAPI*)(int site);
using GetIISSiteIndexFn = int(WINAPI*)(const char* description, int* index);
using GetIISAnonUserFn = int(WINAPI*)(char* buffer, int size);
using GetIISUniqueAccountIDFn = int(WINAPI*)(int* number);

} // namespace ahadmin
