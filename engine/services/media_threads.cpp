#include "services/media_threads.h"

#include "services/archive_files.h"
#include "services/download_url.h"
#include "services/ntfs_compression.h"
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
// moved the first time and copied from there the second time. A name the ANSI code page cannot hold sends
// this triple and every later one down the wide road, with the file name read in the script's code page.
bool MoveMappedFiles(const std::string& extracted, const std::string& base, const std::string& target) {
    const StringList& map = ScriptData().OfflineFileMap;
    std::vector<std::pair<std::string, std::string>> moved;
    bool useWide = false;
    for (int i = 0; i + 2 < map.Count(); i += 3) {
        if (!SameTextLocale(map[i], base)) continue;
        const std::string folder = AddBackslash(AddBackslash(target) + map[i + 2]);
        AnsiForceDirs(folder);
        const std::string to = folder + ExtractFileName(map[i + 1]);
        const std::string from = AddBackslash(AddBackslash(extracted) + base) + map[i + 1];
        const auto earlier = std::find_if(moved.begin(), moved.end(),
                                          [&](const auto& pair) { return pair.first == AnsiLowerCase(from); });
        if (!useWide) {
            DeleteNormalFile(to);
            if (!FileExistsAnsi(from) && earlier != moved.end()) {
                if (!CopyFileA(earlier->second.c_str(), to.c_str(), FALSE)) return false;
                continue;
            }
            if (MoveFileA(from.c_str(), to.c_str())) {
                moved.emplace_back(AnsiLowerCase(from), AnsiLowerCase(to));
                continue;
            }
            useWide = true;
        }
        const std::wstring name = AnsiToWideCP(ExtractFileName(map[i + 1]), ScriptData().ScriptCodePage);
        const std::wstring wideFrom = AnsiToWideCP(ExtractFilePath(from), CP_ACP) + name;
        const std::wstring wideTo = AnsiToWideCP(folder, CP_ACP) + name;
        SetFileAttributesW(wideTo.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(wideTo.c_str());
        if (!WideFileExists(wideFrom) && earlier != moved.end()) {
            const std::wstring first = AnsiToWideCP(ExtractFilePath(earlier->second), CP_ACP) + name;
            if (!CopyFileW(first.c_str(), wideTo.c_str(), FALSE)) return false;
            continue;
        }
        if (!MoveFileW(wideFrom.c_str(), wideTo.c_str())) return false;
        moved.emplace_back(AnsiLowerCase(from), AnsiLowerCase(to));
    }
    return true;
}

// One tree of the offline copy as the ANSI file functions list it; when one of its names cannot be reached
// that way, the 8.3 forms of all its files instead, and the copy takes the wide road. A folder whose name
// the ANSI code page cannot hold hides its files from the ANSI listing altogether, so the two listings'
// sizes are compared as well.
PathList ListOfflineTree(const std::string& mask, bool& useWide) {
    PathList files = ListFilesRecursive(mask, true);
    PathList shortNames = FindFilesShortNames(mask, true);
    if (shortNames.size() == files.size() &&
        std::all_of(files.begin(), files.end(), [](const std::string& file) { return FileExistsAnsi(file); }))
        return files;
    useWide = true;
    return shortNames;
}

size_t CountBackslashes(const std::string& path) { return static_cast<size_t>(std::count(path.begin(), path.end(), '\\')); }

// The entry's path below its tree in long names: the 8.3 form of an entry keeps the number of its path
// components, so the long form's last components past the tree's are the relative path.
std::wstring LongRelativePath(const std::string& entry, const std::string& tree) {
    const std::wstring longEntry = WideLongPathName(entry, false);
    if (longEntry.empty()) return AnsiToWideCP(ExtractFileName(entry), CP_ACP);
    size_t components = CountBackslashes(entry) - CountBackslashes(tree) + 1;
    size_t start = longEntry.size();
    while (components > 0 && start > 0) {
        const size_t cut = longEntry.find_last_of(L'\\', start - 1);
        if (cut == std::wstring::npos) break;
        start = cut;
        --components;
    }
    return longEntry.substr(start + 1);
}

// Copies (keep) or moves one offline entry under the target base when it is not there yet, on the wide road
// for names outside the ANSI code page; answers the target's path as the ANSI functions can reach it, empty
// when the target is missing afterwards.
std::string PlaceOfflineEntry(const std::string& entry, const std::string& tree, const std::string& targetBase,
                              bool useWide, bool keep, bool compress) {
    if (!useWide) {
        std::string relative = ExtractFilePath(entry);
        relative = relative.size() >= tree.size() ? relative.substr(tree.size()) : "";
        AnsiForceDirs(targetBase + relative);
        const std::string target = targetBase + relative + ExtractFileName(entry);
        if (!FileExistsAnsi(target)) {
            if (keep) CopyFileA(entry.c_str(), target.c_str(), TRUE);
            else if (!MoveFileA(entry.c_str(), target.c_str())) CopyFileA(entry.c_str(), target.c_str(), TRUE);
            if (compress) SetNtfsCompression(target, true);
        }
        return FileExistsAnsi(target) ? target : std::string();
    }
    const std::wstring source = AnsiToWideCP(entry, CP_ACP);
    const std::wstring target = AnsiToWideCP(targetBase, CP_ACP) + LongRelativePath(entry, tree);
    WideForceDirs(target.substr(0, target.find_last_of(L'\\') + 1));
    if (!WideFileExists(target)) {
        if (keep) CopyFileW(source.c_str(), target.c_str(), TRUE);
        else if (!MoveFileW(source.c_str(), target.c_str())) CopyFileW(source.c_str(), target.c_str(), TRUE);
        if (compress) SetNtfsCompression(WideToShortAnsiPath(target), true);
    }
    return WideFileExists(target) ? WideToShortAnsiPath(target) : std::string();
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
    bool useWide = false;
    const PathList offline = ListOfflineTree(AddBackslash(root) + "offline\\*.*", useWide);
    const PathList mergemod = ListOfflineTree(AddBackslash(root) + "mergemod\\*.*", useWide);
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
        const std::string name = ExtractFileName(entry);
        SetThreadProgress(name + ", " + std::to_string(percent) + SetupMessages[21], percent, 100, 0);
        const std::string target =
            PlaceOfflineEntry(entry, AddBackslash(root) + part, targetBase, useWide, keep, media.CopyMediaCompress);
        WakeWindow(media.CopyMediaWindow);
        if (target.empty()) return;
    }
    const std::string copyTo = GetVariable("COPYWEBLOCK");
    if (!copyTo.empty()) {
        // The package under its long name (SFXPATH and SFXFILE may hold 8.3 forms), unless the ANSI code page
        // cannot write that name: then the 8.3 form is the one that still reaches the file.
        const std::string given = AddBackslash(GetVariable("SFXPATH")) + GetVariable("SFXFILE");
        std::string package = script::GetLongFileName(given);
        if (package.find('?') != std::string::npos) package = given;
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
    SetNtfsCompression(folder, IsTrueText(GetVariable("QORN_COMPRESS_INSTALLER_CACHE")));
    if (DirectoryExistsAnsi(folder)) CopyFileA(source.c_str(), target.c_str(), FALSE);
}
