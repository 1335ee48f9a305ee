#include "services/media_threads.h"

#include "services/archive_files.h"
#include "services/download_url.h"
#include "services/web_media_text.h"
#include "script/compiled_script.h"
#include "script/redirection_bracket.h"
#include "script/statement_fields.h"
#include "script/system_queries.h"
#include "script/thread_progress.h"
#include "script/variables.h"
#include "base/message_table.h"
#include "base/path_utils.h"
#include "base/system_probes.h"
#include "base/trace_log.h"
#include "base/text_compare.h"

#include <algorithm>

namespace {

void WakeWindow(HWND window) {
    if (window) SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
}

// The archive library's progress in the worker's own terms: percent, text, heartbeat, and whether to go on.
int32_t ReportArchiveProgress(const char* fileName, int64_t done, int64_t total, const std::string& caption,
                              HWND window, const script::TWorkerThread& worker) {
    const int32_t percent = DownloadPercent(done, total);
    std::string text = ExtractFileName(fileName ? fileName : "") + ", " + std::to_string(percent) + SetupMessages[21];
    if (!caption.empty()) text = caption + "\r" + text;
    SetThreadProgress(text, percent, 100, 0);
    const bool terminated = worker.Terminated();
    WakeWindow(window);
    return terminated ? 0 : 1;
}

// An address as the trace may show it: without the credentials written into it.
std::string AddressForTrace(const std::string& url) {
    std::string address = url, user, password;
    SplitUrlCredentials(address, user, password);
    return address;
}

void DeleteNormalFile(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

// Moves the files the offline file map names for the archive to their target folders. A file named twice is
// moved the first time and copied from there the second time.
bool MoveMappedFiles(const std::string& extracted, const std::string& base, const std::string& target) {
    const StringList& map = ScriptData().OfflineFileMap;
    std::vector<std::pair<std::string, std::string>> moved;
    for (int i = 0; i + 2 < map.Count(); i += 3) {
        if (!SameTextLocale(map[i], base)) continue;
        const std::string folder = AddBackslash(AddBackslash(target) + map[i + 2]);
        AnsiForceDirs(folder);
        const std::string to = folder + ExtractFileName(map[i + 1]);
        const std::string from = AddBackslash(AddBackslash(extracted) + base) + map[i + 1];
        DeleteNormalFile(to);
        const auto earlier = std::find_if(moved.begin(), moved.end(),
                                          [&](const auto& pair) { return pair.first == AnsiLowerCase(from); });
        if (!FileExistsAnsi(from) && earlier != moved.end()) {
            if (!CopyFileA(earlier->second.c_str(), to.c_str(), FALSE)) return false;
            continue;
        }
        if (!MoveFileA(from.c_str(), to.c_str())) {
            // A name the ANSI code page cannot hold: the wide functions with the script's code page.
            const std::wstring name = AnsiToWideCP(ExtractFileName(map[i + 1]), ScriptData().ScriptCodePage);
            const std::wstring wideFrom = AnsiToWideCP(ExtractFilePath(from), CP_ACP) + name;
            const std::wstring wideTo = AnsiToWideCP(folder, CP_ACP) + name;
            SetFileAttributesW(wideTo.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(wideTo.c_str());
            if (!MoveFileW(wideFrom.c_str(), wideTo.c_str())) return false;
        }
        moved.emplace_back(AnsiLowerCase(from), AnsiLowerCase(to));
    }
    return true;
}

} // namespace

MediaThreadGlobals& MediaThreads() {
    static MediaThreadGlobals globals;
    return globals;
}

std::string MediaExtractionFolder() { return AddBackslash(PathGlobals().TempDir) + "qorn\\"; }

// ---- TGrabMedia ----

void TGrabMedia::Execute() {
    MediaThreadGlobals& media = MediaThreads();
    success_ = false;
    if (media.GrabMediaFile.empty()) return;
    AnsiForceDirs(ExtractFilePath(media.GrabMediaFile));
    Downloads().WakeWindow = media.GrabMediaWindow;
    const std::string caption = media.GrabMediaCaption;
    const DownloadProgress progress = [this, caption](int32_t percent, const std::string& text) {
        SetThreadProgress(caption + "\r" + text, percent, 100, 0);
        return !Terminated();
    };
    for (const std::string& url : media.GrabMediaUrls) {
        success_ = DownloadUrl(url, media.GrabMediaFile, media.GrabMediaProxy, media.GrabMediaProxyPort,
                               media.GrabMediaProxyUser, media.GrabMediaProxyPassword, media.GrabMediaResume, progress);
        if (success_) break;
        TraceLog("    <DownloadFailed address=\"" + AddressForTrace(url) + "\">" + Downloads().LastError + "</DownloadFailed>");
        if (Terminated()) break;
    }
}

void TGrabMedia::Finish() {
    MediaThreads().GrabMediaResult = success_;
    MediaThreads().GrabMediaDone = true;
}

// ---- TExtractMedia ----

void TExtractMedia::Execute() {
    MediaThreadGlobals& media = MediaThreads();
    success_ = false;
    const std::string extracted = MediaExtractionFolder();
    AnsiForceDirs(media.ExtractMediaTarget);
    std::string error;
    const std::string caption = media.ExtractMediaCaption;
    const HWND window = media.ExtractMediaWindow;
    const bool ok = ExtractArchiveFiles(
        media.ExtractMediaArchive, media.ExtractMediaPassword, extracted, true, true, error, nullptr,
        [&](const char* name, int64_t done, int64_t total) {
            return ReportArchiveProgress(name, done, total, caption, window, *this);
        });
    media.ExtractMediaWrongPassword = error == kArchiveCannotOpenText;
    if (!ok) {
        TraceLog("    <ExtractFailed>" + error + "</ExtractFailed>");
    } else {
        const std::string copyTo = GetVariable("COPYWEBLOCK");
        if (!copyTo.empty())
            CopyFileWhenChanged(media.ExtractMediaArchive, AddBackslash(copyTo) + ExtractFileName(media.ExtractMediaArchive));
        const std::string base = ExtractFileNameNoExt(media.ExtractMediaArchive);
        // The downloaded archive goes only once its files are in place: a failed move keeps it for the next try.
        if (MoveMappedFiles(extracted, base, media.ExtractMediaTarget) &&
            MoveFolderTree(extracted + base, AddBackslash(media.ExtractMediaTarget) + base, true)) {
            success_ = true;
            if (!media.ExtractMediaKeepArchive) DeleteNormalFile(media.ExtractMediaArchive);
        }
    }
    RemoveDirectoryA(extracted.c_str());
    WakeWindow(window);
}

void TExtractMedia::Finish() {
    MediaThreads().ExtractMediaResult = success_;
    MediaThreads().ExtractMediaDone = true;
}

// ---- TCopyMedia ----

void TCopyMedia::Execute() {
    MediaThreadGlobals& media = MediaThreads();
    success_ = false;
    SetThreadProgress("$IGNORE$", 0, 100, 0);
    std::string root = media.CopyMediaSource;
    if (!DirectoryExistsAnsi(AddBackslash(root) + "offline") && !DirectoryExistsAnsi(AddBackslash(root) + "mergemod"))
        root = AddBackslash(ExtractFilePath(RemoveBackslash(root)));
    const PathList offline = ListFilesRecursive(AddBackslash(root) + "offline\\*.*", true);
    const PathList mergemod = ListFilesRecursive(AddBackslash(root) + "mergemod\\*.*", true);
    const bool keep = AnsiLowerCase(ReplaceBuildConstants("#CACHESOURCES#")) == "true" && ScriptData().MediaMode == 2;
    const size_t count = offline.size() + mergemod.size();
    for (size_t i = 0; i < count; ++i) {
        const bool inOffline = i < offline.size();
        const std::string& entry = inOffline ? offline[i] : mergemod[i - offline.size()];
        const std::string part = inOffline ? "offline\\" : "mergemod\\";
        const std::string targetBase = inOffline ? media.CopyMediaTarget + "offline\\" : media.CopyMediaTarget;
        const int32_t percent = static_cast<int32_t>(std::min<size_t>(i * 100 / count + 1, 100));
        SetThreadProgress("$IGNORE$", percent, 100, 0);
        if (Terminated()) {
            WakeWindow(media.CopyMediaWindow);
            return;
        }
        const std::string sourcePrefix = AddBackslash(root) + part;
        std::string relative = ExtractFilePath(entry);
        relative = relative.size() >= sourcePrefix.size() ? relative.substr(sourcePrefix.size()) : "";
        AnsiForceDirs(targetBase + relative);
        const std::string name = ExtractFileName(entry);
        const std::string target = targetBase + relative + name;
        SetThreadProgress(name + ", " + std::to_string(percent) + SetupMessages[21], percent, 100, 0);
        if (!FileExistsAnsi(target)) {
            if (keep) CopyFileA(entry.c_str(), target.c_str(), TRUE);
            else if (!MoveFileA(entry.c_str(), target.c_str())) CopyFileA(entry.c_str(), target.c_str(), TRUE);
        }
        WakeWindow(media.CopyMediaWindow);
        if (!FileExistsAnsi(target)) return;
    }
    const std::string copyTo = GetVariable("COPYWEBLOCK");
    if (!copyTo.empty()) {
        const std::string package = AddBackslash(GetVariable("SFXPATH")) + GetVariable("SFXFILE");
        CopyFileWhenChanged(package, AddBackslash(copyTo) + ExtractFileName(package));
    }
    success_ = true;
    WakeWindow(media.CopyMediaWindow);
}

void TCopyMedia::Finish() {
    MediaThreads().CopyMediaResult = success_;
    MediaThreads().CopyMediaDone = true;
}

// ---- TDirectExtractMedia ----

void TDirectExtractMedia::Execute() {
    MediaThreadGlobals& media = MediaThreads();
    success_ = false;
    const HWND window = media.DirectExtractWindow;
    {
        RedirectionOff redirection;
        AnsiForceDirs(media.DirectExtractTarget);
        success_ = ExtractArchiveFiles(
            media.DirectExtractArchive, media.DirectExtractPassword, media.DirectExtractTarget, media.DirectExtractFlag,
            media.DirectExtractOverwrite, media.DirectExtractError, nullptr,
            [&](const char* name, int64_t done, int64_t total) {
                return ReportArchiveProgress(name, done, total, "", window, *this);
            });
    }
    WakeWindow(window);
}

void TDirectExtractMedia::Finish() {
    MediaThreads().DirectExtractResult = success_;
    MediaThreads().DirectExtractDone = true;
}

// ---- file helpers ----

bool MoveFolderTree(const std::string& sourceFolder, const std::string& targetFolder, bool move) {
    const std::string source = AddBackslash(sourceFolder), target = AddBackslash(targetFolder);
    for (const std::string& file : ListFilesRecursive(source + "*.*", true)) {
        std::string relative = ExtractFilePath(file).substr(std::min(source.size(), ExtractFilePath(file).size()));
        if (!relative.empty()) relative = AddBackslash(relative);
        AnsiForceDirs(target + relative);
        const std::string to = target + relative + ExtractFileName(file);
        if (move) {
            DeleteNormalFile(to);
            if (!MoveFileA(file.c_str(), to.c_str())) return false;
        } else if (!CopyFileA(file.c_str(), to.c_str(), FALSE)) {
            return false;
        }
    }
    if (move) {
        EmptyFolderTree(source, true);
        RemoveDirectoryA(RemoveBackslash(source).c_str());
    }
    return true;
}

void CopyFileWhenChanged(const std::string& source, const std::string& target) {
    if (target.size() < 2 || (target[1] != ':' && target.rfind("\\\\", 0) != 0)) return;
    if (script::GetFileSizeByName(source) == script::GetFileSizeByName(target)) return;
    const std::string folder = AddBackslash(ExtractFilePath(target));
    AnsiForceDirs(folder);
    if (DirectoryExistsAnsi(folder)) CopyFileA(source.c_str(), target.c_str(), FALSE);
}
