// The media fetch: makes one media block available in the data folder and marks it complete. The block
// "OFFLINE\" is copied from the folders beside the package; any other block comes from its archive beside
// the package or from one of its download addresses, and is extracted into place. The slow steps run on
// the media workers, one at a time, while the main thread keeps the wizard painted. Retry questions go to
// the user through the retry forms, never in silent runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The web-media settings of one run: set by Web Media Block and by the retry forms during a fetch.
struct WebMediaSettings {
    std::vector<std::string> Urls;
    std::string Archive;
    std::string Password;
    std::string Proxy, ProxyPort, ProxyUser, ProxyPassword;
    bool Resume = true;
};

struct MediaFetchGlobals {
    WebMediaSettings Web;
    // The data folder into which blocks were last placed in media mode 2.
    std::string RelocatedDataDir;
};
MediaFetchGlobals& MediaFetch();

// The questions the fetch asks after a failure. Each returns the form's modal result; the defaults show the
// retry forms with the wizard dialog as parent window. Tests replace them.
struct MediaRetryQuestions {
    // After a failed download while URL Moniker is there: 2 gives up; `resume` is the user's choice.
    std::function<int(bool& resume)> retryDownload;
    // After a failed download on the WinInet road: 7 gives up; the proxy texts come back as the user left them.
    std::function<int(std::string& proxy, std::string& port, std::string& user, std::string& password)> retryProxy;
    // After a failed extraction: 2 gives up; `download` true for a fresh copy, false to extract again.
    std::function<int(bool& download)> retryExtract;
};
MediaRetryQuestions& MediaRetryLinks();
void ResetMediaRetryLinks();

// Makes the block (its name ends with a backslash) complete in the data folder, first moving the blocks
// fetched so far when the data folder of media mode 2 has moved. The proxy texts and the resume flag are
// the caller's and keep what the retry forms changed. Raises EngineError with the message of the failure.
bool PrepareMediaBlock(const std::string& block, const std::vector<std::string>& urls, const std::string& archivePath,
                       const std::string& password, std::string& proxy, std::string& proxyPort, std::string& proxyUser,
                       std::string& proxyPassword, bool& resume);
bool FetchMediaBlock(const std::string& block, const std::vector<std::string>& urls, const std::string& archivePath,
                     const std::string& password, std::string& proxy, std::string& proxyPort, std::string& proxyUser,
                     std::string& proxyPassword, bool& resume);

// The scrambled archive password of a block ("" when the script has none for it).
void GetMediaBlockPassword(const std::string& blockName, std::string& password);

// Most automatic extraction attempts of an archive that cannot be opened (wrong password or damaged)
// before the user is asked.
inline constexpr int kWrongPasswordAttempts = 10;
