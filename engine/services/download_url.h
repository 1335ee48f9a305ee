// Downloads of one web address into one file, for the media download thread. Two roads: while the system's
// URL Moniker library offers its download functions, a binding of the address hands its data over as it
// arrives and it goes straight into the target (with a status callback that reports progress, tells the
// HTTP status and answers the server's request for credentials); otherwise WinInet fetches the address
// itself. Both resume a partial file 2048 bytes before its end when the server sends exactly that rest.
// Both libraries are bound at run time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// Progress of a download: percent and a text for the user; false cancels the download.
using DownloadProgress = std::function<bool(int32_t percent, const std::string& text)>;

struct DownloadGlobals {
    // Cleared for the rest of the run when urlmon.dll lacks its download functions; the media fetch reads
    // it to choose its retry form.
    bool UrlMonAvailable = true;
    // Gets WM_NULL when a report changes the percentage, so the waiting main thread redraws.
    HWND WakeWindow = nullptr;
    // A cache file the URL Moniker road was told of: a download that does not resume deletes it first.
    std::string CacheFileName;
    int64_t Received = 0;
    int64_t Total = 0;
    int64_t LastPercent = 0;
    // Why the last download failed, for the trace; never holds the credentials of an address.
    std::string LastError;
    // A transfer that brings fewer than StallMinimumBytes within any StallWindowMs has stalled and fails, so
    // that a server trickling a byte now and then cannot hold a silent run for ever.
    DWORD StallWindowMs = 60000;
    int64_t StallMinimumBytes = 4096;
};
DownloadGlobals& Downloads();

// Fetches url into filePath; true when the whole file arrived with a 2xx answer. Proxy settings apply to the
// WinInet road. With resume, a partial file is continued where the server agrees to (206 with the range
// asked for); otherwise the file is fetched from its start.
bool DownloadUrl(const std::string& url, const std::string& filePath, const std::string& proxy,
                 const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                 bool resume, const DownloadProgress& callback);

// The download time-out that the URL Moniker road sets for the user while it runs and puts back afterwards.
inline constexpr const char* kInternetSettingsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr const char* kReceiveTimeoutValue = "ReceiveTimeout";
inline constexpr DWORD kDownloadReceiveTimeout = 10000;
// Where a download records the user's former time-out (a number, or an empty text for none) while its own
// is set; a run killed meanwhile leaves the record, and the next download of any setup puts the value back
// from it first. (Not at every start: a setup starting while another downloads would undo that one's.)
inline constexpr const char* kDownloadStateKey = "SOFTWARE\\Drelmont\\Kovalta\\Download";
inline constexpr const char* kSavedReceiveTimeoutValue = "SavedReceiveTimeout";
// Puts back the user's time-out that a killed run's download left changed; nothing when there is no record.
// Every download calls it before it records the value it finds.
void PutBackReceiveTimeout();
