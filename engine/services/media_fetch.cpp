/*
 * Brings one media block into the data folder by copying it, or by extracting a local or
 * downloaded archive, and writes a marker file once it is complete. PrepareMediaBlock sets the
 * busy flag, relocates earlier blocks where needed and calls FetchMediaBlock, which picks the
 * source. The workers take their inputs from the shared MediaThreads globals and leave their
 * results there, so those fields must be filled and the done flag cleared before a worker starts.
 * Failures leave as EngineError; a fresh download after a failed extraction goes through
 * PrepareMediaBlock again.
 */
#include "services/media_fetch.h"

#include "dialogs/retry_forms.h"
#include "services/download_url.h"
#include "services/engine_cache.h"
#include "services/media_threads.h"
#include "services/ntfs_compression.h"
#include "script/compiled_script.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "script/worker_thread.h"
#include "base/engine_error.h"
#include "base/message_table.h"
#include "base/path_utils.h"
#include "base/startup_state.h"
#include "base/system_probes.h"
#include "base/trace_log.h"
#include "base/text_compare.h"

#include <memory>

namespace {

MediaRetryQuestions DefaultQuestions() {
    MediaRetryQuestions questions;
    questions.retryDownload = AskRetryDownload;
    questions.retryProxy = AskRetryProxy;
    questions.retryExtract = AskRetryExtract;
    return questions;
}

// Raised failures carry a message-table text.
[[noreturn]] void Fail(int message) { throw EngineError(SetupMessages[message]); }

// Gives paths one spelling as keys of RejectedMediaCopies, so a copy rejected once is found again
// whatever its case.
std::string UpperCase(std::string text) {
    if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::string WithoutBackslash(const std::string& block) { return RemoveBackslash(block); }

// Starts a worker and waits for it with the wizard kept alive; a cancel asks the worker to stop and arms
// the watchdog, which ends a worker that stops reporting.
template <typename Worker>
void RunMediaWorker(const bool& done) {
    auto worker = std::make_unique<Worker>();
    // The wait watches the caller's flag by reference. A flag still true from an earlier run would
    // look like a finished worker.
    script::RunWorkerToEnd(*worker, {[&done] { return done; }, {}});
}

void EmptyAndRemove(const std::string& folder) {
    // RemoveDirectoryA removes just empty folders, so the contents go first.
    EmptyFolderTree(AddBackslash(folder), true);
    RemoveDirectoryA(RemoveBackslash(folder).c_str());
}

bool CompressCache() { return IsTrueText(GetVariable("QORN_COMPRESS_INSTALLER_CACHE")); }

// Makes the folder with the cache's compression, so the files placed in it later follow it.
void ForceCacheFolder(const std::string& folder) {
    AnsiForceDirs(folder);
    SetNtfsCompression(folder, CompressCache());
}

void WriteMarker(const std::string& folder) {
    ForceCacheFolder(folder);
    // The marker is an empty file named after the revision code. If it cannot be created no error
    // is raised; the next fetch then finds the folder unmarked, empties it and fetches the block
    // again.
    const std::string marker = folder + ScriptData().RevisionCode;
    HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

bool Cancelled() { return IsTrueText(GetVariable("QORN_IsCancelled")); }

std::string PackageFolder() {
    std::string folder = GetVariable("SFXPATH");
    if (folder.empty()) folder = GetVariable("EXEDIR");
    return AddBackslash(folder);
}

// Moves the blocks fetched so far into the data folder that ALLUSERS now selects.
void RelocateFetchedBlocks() {
    StartupGlobals& startup = Startup();
    startup.DataDir = GetEngineCacheRoot(IsTrueText(GetVariable("ALLUSERS"))) + ScriptData().RevisionCode + "\\";
    EngineCache().MediaFolder = startup.DataDir;
    std::string& relocated = MediaFetch().RelocatedDataDir;
    // On the first call no earlier place is known, so the current folder is recorded and the
    // comparison below returns without moving anything.
    if (relocated.empty()) relocated = startup.DataDir;
    if (relocated == startup.DataDir) return;
    const PathList folders = ListSubFolders(relocated, false);
    for (auto entry = folders.rbegin(); entry != folders.rend(); ++entry) {
        if (!DirectoryExistsAnsi(*entry)) continue;
        ForceCacheFolder(startup.DataDir);
        MoveFolderTree(*entry, startup.DataDir + ExtractFileName(RemoveBackslash(*entry)), true);
    }
    // Recorded after the moves, so if one of them throws, the old folder is still known and the
    // next call tries again.
    relocated = startup.DataDir;
}

bool CopyOfflineBlock(const std::string& block, const std::string& folder) {
    MediaThreadGlobals& media = MediaThreads();
    ForceCacheFolder(folder);
    media.CopyMediaCompress = CompressCache();
    media.CopyMediaWindow = Executor().DialogWindowHandle;
    media.CopyMediaSource = EngineCache().PackageDataDir;
    media.CopyMediaTarget = Startup().DataDir;
    media.CopyMediaDone = media.CopyMediaResult = false;
    RunMediaWorker<TCopyMedia>(media.CopyMediaDone);
    if (!media.CopyMediaResult) {
        // Removes the partial copy before raising the failure.
        EmptyAndRemove(media.CopyMediaTarget + block);
        Fail(12);
    }
    WriteMarker(folder);
    return true;
}

// Downloads the block archive until it arrives or the user gives up.
void DownloadArchive(const std::string& block, const std::vector<std::string>& urls, const std::string& archivePath,
                     std::string& proxy, std::string& proxyPort, std::string& proxyUser, std::string& proxyPassword,
                     bool& resume) {
    MediaThreadGlobals& media = MediaThreads();
    for (;;) {
        // The inputs are written anew each round, because the retry forms may have changed the
        // proxy or the resume choice.
        media.GrabMediaUrls = urls;
        media.GrabMediaFile = archivePath;
        media.GrabMediaProxy = proxy;
        media.GrabMediaProxyPort = proxyPort;
        media.GrabMediaProxyUser = proxyUser;
        media.GrabMediaProxyPassword = proxyPassword;
        media.GrabMediaResume = resume;
        media.GrabMediaDone = media.GrabMediaResult = false;
        media.GrabMediaWindow = Executor().DialogWindowHandle;
        media.GrabMediaCaption = SetupMessages[13] + WithoutBackslash(block);
        RunMediaWorker<TGrabMedia>(media.GrabMediaDone);
        // The user has confirmed the cancel: asking to retry, or reporting a failed download, would
        // contradict the answer just given.
        if (Cancelled()) throw EngineError(kSetupCancelledText);
        if (media.GrabMediaResult) return;
        if (Downloads().UrlMonAvailable) {
            // The form works on a copy, so giving up leaves the caller's flag as it was. A silent
            // run fails before the question is reached; the proxy branch below works the same way.
            bool chosenResume = resume;
            if (Startup().SilentMode || MediaRetryLinks().retryDownload(chosenResume) == ui::mrCancel) Fail(14);
            resume = chosenResume;
        } else {
            std::string server = proxy, port = proxyPort, user = proxyUser, password = proxyPassword;
            if (Startup().SilentMode || MediaRetryLinks().retryProxy(server, port, user, password) == ui::mrNo) Fail(14);
            proxy = server;
            proxyPort = port;
            proxyUser = user;
            proxyPassword = password;
        }
    }
}

} // namespace

MediaFetchGlobals& MediaFetch() {
    static MediaFetchGlobals globals;
    return globals;
}

MediaRetryQuestions& MediaRetryLinks() {
    static MediaRetryQuestions questions = DefaultQuestions();
    return questions;
}

void ResetMediaRetryLinks() { MediaRetryLinks() = DefaultQuestions(); }

bool PrepareMediaBlock(const std::string& block, const std::vector<std::string>& urls, const std::string& archivePath,
                       const std::string& password, std::string& proxy, std::string& proxyPort, std::string& proxyUser,
                       std::string& proxyPassword, bool& resume) {
    bool& busy = Executor().WorkerBusy;
    busy = true;
    // Clears the flag on every way out, including an EngineError thrown by the fetch.
    struct BusyEnd {
        bool& busy;
        ~BusyEnd() { busy = false; }
    } busyEnd{busy};
    // Must come before the fetch, which reads DataDir at its start and would otherwise place the
    // block in the old folder.
    if (ScriptData().MediaMode == 2) RelocateFetchedBlocks();
    return FetchMediaBlock(block, urls, archivePath, password, proxy, proxyPort, proxyUser, proxyPassword, resume);
}

bool FetchMediaBlock(const std::string& block, const std::vector<std::string>& urls, const std::string& archivePath,
                     const std::string& password, std::string& proxy, std::string& proxyPort, std::string& proxyUser,
                     std::string& proxyPassword, bool& resume) {
    if (IsTrueText(GetVariable("REMOVE"))) return true;
    const std::string dataDir = Startup().DataDir;
    const std::string folder = AppendPathDelimiter(dataDir + block);
    if (DirectoryExistsAnsi(folder)) {
        // The marker, not the folder, proves a complete block. A folder without it is left from an
        // interrupted fetch and is emptied before the new one.
        if (FileExistsAnsi(folder + ScriptData().RevisionCode)) return true;
        EmptyFolderTree(folder, true);
    }
    if (block == "OFFLINE\\") return CopyOfflineBlock(block, folder);

    const std::string local = PackageFolder() + ExtractFileName(archivePath);
    // A copy beside the package saves the download unless an earlier extraction failure put it on
    // the rejected list.
    const bool useLocal = FileExistsAnsi(local) && !ScriptGlobals().RejectedMediaCopies.Contains(UpperCase(local));
    if (!useLocal) DownloadArchive(block, urls, archivePath, proxy, proxyPort, proxyUser, proxyPassword, resume);

    ForceCacheFolder(folder);
    ForceCacheFolder(MediaExtractionFolder());
    MediaThreadGlobals& media = MediaThreads();
    int attempts = 0;
    for (;;) {
        media.ExtractMediaPassword = password;
        media.ExtractMediaWindow = Executor().DialogWindowHandle;
        media.ExtractMediaArchive = useLocal ? local : archivePath;
        // The copy beside the package belongs to the user's media, so the worker is told to keep
        // it; a downloaded archive carries no such request.
        media.ExtractMediaKeepArchive = useLocal;
        media.ExtractMediaTarget = dataDir;
        media.ExtractMediaDone = media.ExtractMediaResult = media.ExtractMediaWrongPassword = false;
        media.ExtractMediaCaption = SetupMessages[15] + WithoutBackslash(block);
        RunMediaWorker<TExtractMedia>(media.ExtractMediaDone);
        // A cancel outweighs a finished extraction: the block is then removed and the fetch fails
        // with message 16.
        if (media.ExtractMediaResult && !Cancelled()) break;
        EmptyAndRemove(media.ExtractMediaTarget + block);
        // Wrong-password failures one to nine repeat silently, since attempts is then below 10;
        // the tenth reaches the question. The count is not reset, so after "extract again" the
        // next such failure asks at once. Other failures ask the first time.
        if (!Cancelled() && media.ExtractMediaWrongPassword && ++attempts < kWrongPasswordAttempts) continue;
        if (Cancelled()) Fail(16);
        bool download = true;
        if (Startup().SilentMode || MediaRetryLinks().retryExtract(download) == ui::mrCancel) {
            // Sets the cancel variable so later Cancelled checks see the decision too; a silent
            // run ends here in the same way.
            AssignVariable("QORN_IsCancelled", "TRUE", "GrabMediaEx Extract Failure Cancel Trickle");
            Fail(16);
        }
        if (download) {
            // Without this the nested call would pick the same local copy again instead of
            // downloading. A downloaded archive is deleted for the same reason.
            if (useLocal) ScriptGlobals().RejectedMediaCopies.Add(UpperCase(local));
            else DeleteFileA(archivePath.c_str());
            // A fresh copy: the caller's resume choice stays for later blocks.
            bool freshResume = false;
            return PrepareMediaBlock(block, urls, archivePath, password, proxy, proxyPort, proxyUser, proxyPassword,
                                     freshResume);
        }
    }
    // Written last, after a successful extraction, because a later fetch trusts the marker and
    // skips the block.
    WriteMarker(folder);
    return true;
}

void GetMediaBlockPassword(const std::string& blockName, std::string& password) {
    password.clear();
    const StringList& list = ScriptData().MediaBlockPasswords;
    // Names stand at even places, each followed by its password. With five entries, places 0 and 2
    // are compared and the lone name at 4 is skipped. The first match wins.
    for (int i = 0; i + 1 < list.Count(); i += 2) {
        if (SameTextLocale(list[i], blockName, TextLocale::System)) {
            password = list[i + 1];
            return;
        }
    }
}
