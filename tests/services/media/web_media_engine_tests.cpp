// Web media through the real engine: setups built by the setup builder in media mode 2 fetch their block
// archive from the tests' own HTTP server, extract it into the engine cache with its password, copy the
// offline folders beside the package and install the product; a broken download resumes where it stopped;
// failed downloads and extractions end in the retry forms and the error box a user sees, or, in a silent run,
// in no window at all and the reason in the trace.
#include "services/download_url.h"
#include "services/msi_api.h"

#include "archive_fixtures.h"
#include "loopback_http.h"
#include "setup_fixture.h"
#include "media_test_data.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;

const std::string kCode = "{3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F}";
const std::string kRevision = "{9E8D7C6B-5A4F-4E3D-9C2B-1A0F9E8D7C6B}";
const std::string kTitle = "Kvt Web Media Probe";
const std::string kPassword = "kvt-7z";
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// A setup of this name runs without the URL Moniker library (Wine's loader settings for that program),
// so the engine takes its WinInet road.
const std::string kNoUrlMonikerSetup = "kvtnourlmon";
const std::string kNoUrlMonikerKey = "Software\\Wine\\AppDefaults\\" + kNoUrlMonikerSetup + ".exe\\DllOverrides";

// A setup whose Install Files statement needs the block WEBBLOCK, downloaded from `url`; with `apply`
// the product is installed afterwards (which also fetches the offline folders) and the run ends with
// exit code 7 unless that succeeded.
std::string WebMediaScript(const std::string& url, bool apply) {
    std::string script =
        "product\n"
        "  code " + kCode + "\n"
        "  title " + kTitle + "\n"
        "  mediamode 2\n"
        "  revision " + kRevision + "\n"
        "mediapassword WEBBLOCK " + kPassword + "\n"  // the builder scrambles it
        "header 0A1B2C3D 1\n"
        "statement Web Media Block\n"
        "  field WEBBLOCK\n"
        "  field " + url + "\n"
        "statement Install Files\n"
        "  media WEBBLOCK\\\n"
        "  field\n"
        "  field\n"
        "  field $TARGETDIR$\n";
    if (!apply) return script;
    return script +
           "statement Apply Changes\n"
           "  field Progress\n"
           "  field RESULT\n"
           "  field TRUE\n"
           "  field FALSE\n"
           "statement If\n"
           "  field RESULT\n"
           "  field 4\n"
           "  field COMPLETE\n"
           "  field TRUE\n"
           "statement Terminate with Exit Code\n"
           "  field 7\n"
           "statement End\n";
}

// The picture of a window as the display shows it, kept as a BMP file in the folder that
// KVT_SCREENSHOT_DIR names (for a person to look at); nothing when it is not set.
void KeepPicture(HWND window, const std::string& name) {
    char folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("KVT_SCREENSHOT_DIR", folder, sizeof folder)) return;
    // Painted now, through the window's own thread, rather than whenever that thread next gets to it.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const std::string bytes = WindowPictureBmp(window);
    if (!bytes.empty()) WriteFileBytes(std::string(folder) + "\\" + name + ".bmp", bytes);
}

// What the engine's trace says about failed downloads.
std::string DownloadFailures(const std::string& traceFile) {
    std::string failures;
    if (!PathExists(traceFile)) return failures;
    for (const std::string& line : ReadTraceLines(traceFile))
        if (line.find("DownloadFailed") != std::string::npos) failures += line + "\n";
    return failures;
}

// The trace line of the failed download, inside the statement loop's block.
const std::string kCannotDownload = "      Error: Unable to download installation data from the web";

class WebMediaEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kNoUrlMonikerKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "urlmon", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
            RegCloseKey(key);
        }
        WriteFileBytes(source / "WEBBLOCK\\readme.txt", "fetched from the web");
        WriteFileBytes(source / "WEBBLOCK\\bin\\payload.dat", NoiseBytes(300000));
        MakeArchive(source.path(), archives / "WEBBLOCK.7zip", "-t7z -mhe=on -p" + kPassword);
        archive = ReadFileBytes(archives / "WEBBLOCK.7zip");
        MakeArchive(source.path(), archives / "wrong.7zip", "-t7z -mhe=on -pnot-the-one");
        server.Serve("/media/WEBBLOCK.7zip", archive);
        server.Serve("/media/wrong.7zip", ReadFileBytes(archives / "wrong.7zip"));
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Wine\\AppDefaults\\" + kNoUrlMonikerSetup + ".exe").c_str());
        if (MsiCalls().QueryProductState(kCode.c_str()) == 5) RunProcess("msiexec /x " + kCode + " /qn");
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeA(root, (kUninstall + kTitle).c_str());
            RegDeleteTreeA(root, ("SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\" + kCode).c_str());
        }
    }

    std::string Build(const std::string& script, const std::string& name = "setup") {
        SetupSpec spec;
        spec.script = script;
        spec.name = name;
        return BuildSetup(setup, spec);
    }

    std::string CacheArguments() const {
        return "OVERRIDECACHE=" + QuoteArgument(cacheRoot.path().substr(0, cacheRoot.path().size() - 1));
    }

    EngineRun RunSilent(const std::string& exe) {
        return RunEngine(exe, "/S " + CacheArguments(), temp.path(), temp / "trace.log");
    }

    std::string Cache(const std::string& relative = "") const { return cacheRoot.path() + kRevision + "\\" + relative; }

    TempFolder source{"kvtwebsrc"}, archives{"kvtwebarc"}, setup{"kvtwebsetup"}, temp{"kvtwebtmp"}, cacheRoot{"kvtwebcache"};
    LoopbackHttpServer server;
    std::string archive;
};

TEST_F(WebMediaEngineTest, DownloadsExtractsCopiesTheOfflineFoldersAndInstalls) {
    const std::string exe = Build(WebMediaScript(server.Url("/media/WEBBLOCK.7zip"), true));
    WriteFileBytes(setup / "offline\\docs\\manual.txt", "offline manual");
    const EngineRun run = RunSilent(exe);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u);
    EXPECT_EQ(ReadFileBytes(Cache("WEBBLOCK\\readme.txt")), "fetched from the web");
    EXPECT_EQ(ReadFileBytes(Cache("WEBBLOCK\\bin\\payload.dat")), NoiseBytes(300000));
    EXPECT_TRUE(PathExists(Cache("WEBBLOCK\\" + kRevision)));
    EXPECT_FALSE(PathExists(Cache("WEBBLOCK.7zip"))) << "the archive goes once its files are in place";
    EXPECT_EQ(ReadFileBytes(Cache("offline\\docs\\manual.txt")), "offline manual");
    EXPECT_TRUE(PathExists(Cache("OFFLINE\\" + kRevision)));
    EXPECT_EQ(MsiCalls().QueryProductState(kCode.c_str()), 5);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A file of the offline folders whose name the ANSI code page cannot hold ("Ωμέγα.txt" in a folder
// "Δέλτα") reaches the cache under its own name, and the installation goes on.
TEST_F(WebMediaEngineTest, OfflineNamesOutsideTheAnsiCodePageReachTheCache) {
    const std::string exe = Build(WebMediaScript(server.Url("/media/WEBBLOCK.7zip"), true));
    const std::wstring folder = Utf8ToWide(setup / "offline\\") + L"\u0394\u03AD\u03BB\u03C4\u03B1";
    const std::wstring name = L"\\\u03A9\u03BC\u03AD\u03B3\u03B1.txt";
    WriteFileBytes(setup / "offline\\docs\\manual.txt", "offline manual");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "omega", 5, &written, nullptr);
    CloseHandle(file);

    const EngineRun run = RunSilent(exe);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_EQ(run.process.exitCode, 0u);
    const std::wstring cached = Utf8ToWide(Cache("offline\\")) + L"\u0394\u03AD\u03BB\u03C4\u03B1" + name;
    EXPECT_NE(GetFileAttributesW(cached.c_str()), INVALID_FILE_ATTRIBUTES) << "not in the cache under its own name";
    EXPECT_EQ(ReadFileBytes(Cache("offline\\docs\\manual.txt")), "offline manual");
    EXPECT_TRUE(PathExists(Cache("OFFLINE\\" + kRevision)));
    EXPECT_EQ(MsiCalls().QueryProductState(kCode.c_str()), 5);
}

// A download broken off half-way leaves its part in the engine cache; the next run asks for the rest, 2048
// bytes before the end of the part, or, from a server that ignores ranges, takes the whole file again.
// Either way the archive is whole and extracts. Both roads: URL Moniker, and WinInet where the system has
// no URL Moniker library.
TEST_F(WebMediaEngineTest, BrokenDownloadIsResumedByTheNextRun) {
    struct Case {
        const char* name;
        bool withoutUrlMoniker;
        bool ignoreRange;
    } cases[] = {{"URL Moniker, server honours ranges", false, false},
                 {"URL Moniker, server ignores ranges", false, true},
                 {"WinInet, server honours ranges", true, false},
                 {"WinInet, server ignores ranges", true, true}};
    const int64_t size = static_cast<int64_t>(archive.size());
    const int64_t cut = size / 2;
    const std::string script = WebMediaScript(server.Url("/media/WEBBLOCK.7zip"), false);
    const std::string withUrlMoniker = Build(script);
    const std::string withoutUrlMoniker = Build(script, kNoUrlMonikerSetup);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(Cache());
        HttpBehaviour broken;
        broken.cutAfter = cut;
        server.SetBehaviour(broken);
        const int64_t sentBefore = server.BodyBytesSent();
        const std::string& exe = c.withoutUrlMoniker ? withoutUrlMoniker : withUrlMoniker;
        const std::string trace = temp / "trace.log";
        WatchedEngineRun first =
            RunEngineWatched(exe, "/S " + CacheArguments(), temp.path(), trace, ConfirmOrClose, AnyWindow);
        ASSERT_FALSE(first.process.timedOut);
        for (const WindowSeen& seen : first.windows) ADD_FAILURE() << "the silent run showed " << seen.AllTexts();
        EXPECT_TRUE(TraceHolds(first.trace, kCannotDownload)) << "the trace keeps the reason";
        EXPECT_NE(first.process.exitCode, 0u);
        const std::string part = ReadFileBytes(Cache("WEBBLOCK.7zip"));
        ASSERT_GT(part.size(), 2048u);
        EXPECT_EQ(part, archive.substr(0, part.size()));
        EXPECT_FALSE(PathExists(Cache("WEBBLOCK\\" + kRevision)));

        HttpBehaviour healthy;
        healthy.ignoreRange = c.ignoreRange;
        server.SetBehaviour(healthy);
        const int64_t sentFirst = server.BodyBytesSent() - sentBefore;
        WatchedEngineRun second =
            RunEngineWatched(exe, "/S " + CacheArguments(), temp.path(), "", ConfirmOrClose, AnyWindow);
        ASSERT_FALSE(second.process.timedOut);
        EXPECT_TRUE(second.windows.empty());
        EXPECT_EQ(second.process.exitCode, 0u);
        EXPECT_EQ(ReadFileBytes(Cache("WEBBLOCK\\bin\\payload.dat")), NoiseBytes(300000));
        EXPECT_TRUE(PathExists(Cache("WEBBLOCK\\" + kRevision)));
        const int64_t sentSecond = server.BodyBytesSent() - sentBefore - sentFirst;
        EXPECT_EQ(sentFirst, cut);
        if (c.ignoreRange) EXPECT_EQ(sentSecond, size);
        else EXPECT_LE(sentFirst + sentSecond - size, 2048) << "bytes fetched twice";
        EXPECT_EQ(server.Requests().back().range, "bytes=" + std::to_string(part.size() - 2048) + "-");
    }
}

// An archive that does not open with the script's password is tried ten times from the one download, then
// the user is asked; cancelling ends with the error box of the failed extraction.
TEST_F(WebMediaEngineTest, WrongPasswordIsRetriedThenTheExtractFormAsks) {
    const std::string exe = Build(WebMediaScript(server.Url("/media/wrong.7zip"), false));
    const std::string trace = temp / "trace.log";
    WatchedEngineRun run = RunEngineWatched(exe, CacheArguments(), temp.path(), trace, [&](const WindowSeen& seen) {
        if (seen.caption == "Retry Extraction?") KeepPicture(seen.window, "retry-extraction");
        ConfirmOrClose(seen);
    });
    ASSERT_FALSE(run.process.timedOut);
    ASSERT_EQ(run.windows.size(), 2u);
    EXPECT_EQ(run.windows[0].caption, "Retry Extraction?") << DownloadFailures(trace);
    EXPECT_TRUE(run.windows[0].Shows("Try to &extract the existing download data again."));
    EXPECT_TRUE(run.windows[1].Shows("Unable to extract installation data downloaded from the web"));
    EXPECT_EQ(server.Requests().size(), 1u) << "the archive is downloaded once for all the tries";
    EXPECT_FALSE(PathExists(Cache("WEBBLOCK\\" + kRevision)));
    // Cancel keeps the download for a later run.
    EXPECT_TRUE(PathExists(Cache("WEBBLOCK.7zip")));
}

// Error answers of the server: the interactive run asks with the retry form (the user cancels) and ends
// with the error box of the failed download; the silent run shows no window at all and leaves the reason in
// its trace. Both install nothing.
TEST_F(WebMediaEngineTest, ServerErrorsEndInTheRetryFormOrTheSilentTrace) {
    struct Case {
        int status;
        bool silent;
    } cases[] = {{404, false}, {500, false}, {404, true}, {500, true}};
    const std::string exe = Build(WebMediaScript(server.Url("/media/WEBBLOCK.7zip"), true));
    const std::string trace = temp / "trace.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.silent ? " silent" : " interactive"));
        HttpBehaviour failing;
        failing.status = c.status;
        server.SetBehaviour(failing);
        const auto answer = [&](const WindowSeen& seen) {
            if (seen.caption == "Retry Download?") KeepPicture(seen.window, "retry-download-" + std::to_string(c.status));
            ConfirmOrClose(seen);
        };
        WatchedEngineRun run = RunEngineWatched(exe, (c.silent ? "/S " : "") + CacheArguments(), temp.path(), trace,
                                                answer, c.silent ? WindowFilter(AnyWindow) : WindowFilter(AsksTheUser));
        ASSERT_FALSE(run.process.timedOut);
        EXPECT_TRUE(TraceHolds(run.trace, kCannotDownload)) << "shown or not, the reason is in the trace";
        if (!c.silent) {
            ASSERT_EQ(run.windows.size(), 2u);
            const WindowSeen& form = run.windows[0];
            EXPECT_EQ(form.caption, "Retry Download?");
            EXPECT_TRUE(form.Shows("Try to &resume the broken download?"));
            EXPECT_TRUE(form.Shows("Download a &new copy of the data instead?"));
            EXPECT_TRUE(run.windows[1].Shows("Unable to download installation data from the web"));
        } else {
            for (const WindowSeen& seen : run.windows) ADD_FAILURE() << "the silent run showed " << seen.AllTexts();
        }
        EXPECT_FALSE(PathExists(Cache("WEBBLOCK\\" + kRevision)));
        EXPECT_EQ(run.process.exitCode, 11u);
        EXPECT_NE(MsiCalls().QueryProductState(kCode.c_str()), 5) << "the run ends at the failure";
    }
    server.SetBehaviour({});
}

// The user's download time-out as the test found it, put back when the test ends.
class ReceiveTimeoutKept {
public:
    ReceiveTimeoutKept() { present_ = Read(value_); }
    ~ReceiveTimeoutKept() {
        Write(present_, value_);
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kDownloadStateKey, kSavedReceiveTimeoutValue);
    }
    ReceiveTimeoutKept(const ReceiveTimeoutKept&) = delete;
    ReceiveTimeoutKept& operator=(const ReceiveTimeoutKept&) = delete;

    static bool Read(DWORD& value) {
        DWORD size = sizeof value;
        return RegGetValueA(HKEY_CURRENT_USER, kInternetSettingsKey, kReceiveTimeoutValue, RRF_RT_REG_DWORD, nullptr,
                            &value, &size) == ERROR_SUCCESS;
    }
    static void Write(bool present, DWORD value) {
        if (present)
            RegSetKeyValueA(HKEY_CURRENT_USER, kInternetSettingsKey, kReceiveTimeoutValue, REG_DWORD, &value, sizeof value);
        else
            RegDeleteKeyValueA(HKEY_CURRENT_USER, kInternetSettingsKey, kReceiveTimeoutValue);
    }

private:
    bool present_ = false;
    DWORD value_ = 0;
};

// A run killed while its download waits on the server leaves the user's time-out changed; the next run
// finds the record of the user's value and puts it back (a value, or none at all).
TEST_F(WebMediaEngineTest, TheTimeOutAKilledDownloadLeftIsPutBackByTheNextRun) {
    ReceiveTimeoutKept kept;
    const std::string exe = Build(WebMediaScript(server.Url("/media/WEBBLOCK.7zip"), false));
    struct Case {
        const char* name;
        bool userHadOne;
    } cases[] = {{"the user had a time-out of his own", true}, {"the user had none", false}};
    const DWORD users = 123456;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(Cache());
        ReceiveTimeoutKept::Write(c.userHadOne, users);
        HttpBehaviour stalled;
        stalled.stallMs = 600000;
        server.SetBehaviour(stalled);
        const size_t requestsBefore = server.Requests().size();

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::string commandLine = QuoteArgument(exe) + " /S " + CacheArguments();
        std::wstring environment = EnvironmentBlock(TempDirEnvironment(temp.path()));
        const bool started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                                            CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                                            &info) != 0;
        ASSERT_TRUE(started);
        struct Closer {
            PROCESS_INFORMATION& info;
            ~Closer() {
                TerminateProcess(info.hProcess, 999);
                WaitForSingleObject(info.hProcess, kHangCeilingMs);
                CloseHandle(info.hThread);
                CloseHandle(info.hProcess);
            }
        } closer{info};
        // Killed while the body is awaited: the request is in and the download's own time-out is set.
        DWORD value = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                return WaitForSingleObject(info.hProcess, 0) != WAIT_TIMEOUT ||
                       (server.Requests().size() > requestsBefore && ReceiveTimeoutKept::Read(value) &&
                        value == kDownloadReceiveTimeout);
            },
            "the run ended, or asked for the body with the download's own time-out set"));
        ASSERT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the run ended by itself";
        ASSERT_EQ(value, kDownloadReceiveTimeout) << "the download never began";
        TerminateProcess(info.hProcess, 999);
        WaitForSingleObject(info.hProcess, kHangCeilingMs);
        ASSERT_TRUE(ReceiveTimeoutKept::Read(value));
        EXPECT_EQ(value, kDownloadReceiveTimeout) << "the killed run left its own time-out";

        server.SetBehaviour({});
        const EngineRun next = RunSilent(exe);
        ASSERT_FALSE(next.process.timedOut);
        EXPECT_EQ(next.process.exitCode, 0u);
        value = 0;
        EXPECT_EQ(ReceiveTimeoutKept::Read(value), c.userHadOne);
        if (c.userHadOne) {
            EXPECT_EQ(value, users);
        }
        EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, kDownloadStateKey, kSavedReceiveTimeoutValue), "<none>");
    }
}

// The wizard is on screen while the block trickles in over a slow line; the user presses Cancel and confirms.
// The fetch ends as cancelled: no retry form and no failed-download box, only the box of the cancel, and
// the statement after the block's never runs.
TEST_F(WebMediaEngineTest, CancelDuringASlowDownloadEndsWithoutTheRetryForm) {
    const std::string script =
        "product\n"
        "  code " + kCode + "\n"
        "  title " + kTitle + "\n"
        "  mediamode 2\n"
        "  revision " + kRevision + "\n"
        "header 0A1B2C3D 2\n"
        "statement Display Dialog\n  field Welcome\n  field PAGE\n  field FALSE\n  field\n"
        "statement Web Media Block\n  field WEBBLOCK\n  field " + server.Url("/media/slow.7zip") + "\n"
        "statement Install Files\n  media WEBBLOCK\\\n  field\n  field\n  field $TARGETDIR$\n"
        "statement Terminate with Exit Code\n  field 1000\n";
    SetupSpec spec;
    spec.script = script;
    spec.support = {{"Welcome.dfm", StoredDialog("object Welcome: TPoolTemplate\n  Caption = 'Welcome'\n"
                                                 "  object CancelButton: TButton\n    Left = 370\n    Top = 150\n"
                                                 "    Width = 75\n    Height = 25\n    Caption = 'Cancel'\n    Tag = 3\n"
                                                 "  end\nend\n")},
                    {"Welcome.dfm.kvtf", ""}};
    const std::string exe = BuildSetup(setup, spec);
    server.ServePattern("/media/slow.7zip", 64 << 20);
    HttpBehaviour slow;
    slow.bytesPerSecond = 20000;
    server.SetBehaviour(slow);

    bool downloading = false;
    const auto user = [&](const WindowSeen& seen) {
        if (seen.className == "#32770") {
            // The wizard's question is answered Yes; every other box is confirmed.
            const bool question = seen.Shows("Are you sure you want to cancel?");
            PostMessageA(seen.window, WM_COMMAND, question ? IDYES : IDOK, 0);
            return;
        }
        if (!seen.Shows("Cancel") || seen.caption.rfind("Retry ", 0) == 0) {
            ConfirmOrClose(seen);
            return;
        }
        downloading = kvt::test::WaitUntil([&] { return server.BodyBytesSent() > 0; }, "the download began");
        HWND button = FindWindowExA(seen.window, nullptr, nullptr, "Cancel");
        PostMessageA(button, BM_CLICK, 0, 0);
    };
    const WatchedEngineRun run =
        RunEngineWatched(exe, CacheArguments(), temp.path(), temp / "trace.log", user, AnyWindow);
    ASSERT_FALSE(run.process.timedOut);
    EXPECT_TRUE(downloading) << "the cancel came during the download";
    std::vector<std::string> boxes;
    for (const WindowSeen& seen : run.windows) {
        EXPECT_NE(seen.caption, "Retry Download?");
        EXPECT_FALSE(seen.Shows("Unable to download installation data from the web")) << seen.AllTexts();
        if (seen.className == "#32770") boxes.push_back(seen.texts.back());
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"Are you sure you want to cancel?", "Setup cancelled"}));
    EXPECT_TRUE(TraceHolds(run.trace, "      Error: Setup cancelled"));
    EXPECT_NE(run.process.exitCode, 1000u) << "the run ends at the cancel";
    EXPECT_FALSE(PathExists(Cache("WEBBLOCK\\" + kRevision)));
}

} // namespace
