// Statements around media and other setups: the web media block settings, the extraction of any archive,
// and a light-mode setup run by a bound copy of this engine.
#include "statements/statements_media.h"

#include "statements/executor_links.h"
#include "base/message_table.h"
#include "statements/statement_groups.h"
#include "statements/statement_steps.h"
#include "services/media_fetch.h"
#include "services/media_threads.h"
#include "services/program_run_threads.h"
#include "services/web_media_text.h"
#include "script/conditions.h"
#include "script/wait_step.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "script/statement_fields.h"
#include "script/thread_progress.h"
#include "script/variables.h"
#include "base/engine_error.h"
#include "base/path_utils.h"
#include "base/string_list.h"
#include "base/startup_state.h"


namespace {

CheckVerdict CheckWebMediaBlock(const CheckedStatement& s) {
    const std::string name = s.Field(1);
    if (!name.empty() && s.Field(2).empty()) return "Web Media Block must have at least one download URL";
    if (!IsLegalFileName(name)) return "Web Media Block name must be a legal file name";
    return std::nullopt;
}

// The download addresses, one per line; empty lines name none. (A string stream here would pull the
// runtime's whole locale and stream machinery into the engine.)
std::vector<std::string> SplitLines(const std::string& text) {
    StringList split;
    split.SetText(text);
    std::vector<std::string> lines;
    for (const std::string& line : split)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

void RunWebMediaBlock(StatementRun& run) {
    WebMediaSettings& web = MediaFetch().Web;
    web.Urls = SplitLines(UnescapeNewlines(ExpandVariables(run.Field(2))));
    web.Archive = Startup().DataDir + run.Field(1) + ".7zip";
    std::string scrambled;
    GetMediaBlockPassword(run.Field(1), scrambled);
    if (scrambled.empty()) GetMediaBlockPassword("offline", scrambled);
    DescrambleText(scrambled, web.Password);
}

void RunExtract7ZipArchive(StatementRun& run) {
    RedirectionOff redirection;
    MediaThreadGlobals& media = MediaThreads();
    media.DirectExtractWindow = Executor().DialogWindowHandle;
    media.DirectExtractArchive = ExpandPath(run.Field(1));
    media.DirectExtractTarget = ExpandPath(run.Field(2));
    media.DirectExtractPassword = ExpandVariables(run.Field(4));
    media.DirectExtractFlag = IsTrueText(run.Field(6));
    media.DirectExtractOverwrite = IsTrueText(run.Field(5));
    media.DirectExtractDone = media.DirectExtractResult = false;
    media.DirectExtractError.clear();
    TDirectExtractMedia worker;
    WaitForWorker(run, worker, {[&media] { return media.DirectExtractDone; }, {}, "Cancel at Extract-7Zip Time"});
    if (run.ResultField().empty()) return;
    run.SetResult(run.ResultField(), media.DirectExtractResult ? "SUCCESS" : media.DirectExtractError, run.ActionReason());
}

// The program-run workers end at the first tick of their watchdog after a cancel.
constexpr UINT kLaunchWatchdogMs = 5000;

// Waits for the light-mode setup, reporting the script's progress as the thread's; a cancel asks the
// launch to stop, arms its watchdog and makes the exit code -314. True when the run was cancelled.
bool WaitForLightModeSetup(script::TWorkerThread& worker, ProgramLaunch& launch) {
    bool asked = false;
    DWORD askedAt = 0;
    UINT_PTR watchdog = 0;
    struct TimerEnd {
        UINT_PTR& timer;
        ~TimerEnd() { if (timer) KillTimer(nullptr, timer); }
    } timerEnd{watchdog};
    while (!launch.done && !worker.Done()) {
        SetThreadProgress(GetVariable("PROGRESSTEXT"), TextToInt32OrRaise(GetVariable("PROGRESS")), 100, 0);
        script::WaitStep(&worker);
        if (!IsTrueText(GetVariable("QORN_IsCancelled"))) continue;
        if (!asked) {
            asked = true;
            askedAt = GetTickCount();
            worker.Terminate();
            // The timer's messages wake the wait even when the setup sends nothing.
            watchdog = SetTimer(nullptr, 0, kLaunchWatchdogMs, nullptr);
            launch.exitCode = -314;
        } else if (GetTickCount() - askedAt >= kLaunchWatchdogMs && !worker.HasEnded()) {
            worker.Kill();
        }
    }
    if (asked) launch.exitCode = -314;
    return IsTrueText(GetVariable("QORN_IsCancelled"));
}

void RestoreLightModeFile(const std::string& file) {
    DeleteFileA((ExtractFilePath(file) + "kvt.lib").c_str());
    DeleteFileA(file.c_str());
    MoveFileA((file + ".nox").c_str(), file.c_str());
}

void RunLightModeSetup(StatementRun& run) {
    RedirectionOff redirection;
    const std::string file = ExpandPath(run.Field(1));
    const std::string resultField = run.ResultField();
    MediaStatementLinks& links = MediaLinks();
    if (!links.bindScriptToEngine || !links.bindScriptToEngine(file)) {
        if (!resultField.empty()) run.SetResult(resultField, "-1", run.ActionReason());
        return;
    }
    // The user's file comes back whatever happens from here on, but only after the setup has ended.
    bool restored = false;
    struct RestoreAtEnd {
        const std::string& file;
        bool& restored;
        ~RestoreAtEnd() {
            if (!restored) RestoreLightModeFile(file);
        }
    } restoreAtEnd{file, restored};

    CopyFileA((Startup().ExeFolder + "kvt.lib").c_str(), (ExtractFilePath(file) + "kvt.lib").c_str(), FALSE);
    if (!links.startProgram) throw EngineError("Programs cannot be started by this engine");
    ProgramLaunch launch;
    launch.program = file;
    launch.parameters = ExpandPath(run.Field(3));
    launch.hidden = false;
    launch.wait = IsTrueText(run.Field(4));
    bool cancelled;
    {
        Executor().WorkerBusy = true;
        struct BusyEnd {
            ~BusyEnd() { Executor().WorkerBusy = false; }
        } busyEnd;
        script::OwnedWorker<script::TWorkerThread> worker = links.startProgram(launch);
        cancelled = WaitForLightModeSetup(*worker, launch);
        // The worker is gone, and the setup it started has ended, before the file is touched.
        worker.reset();
        if (launch.process) {
            script::WaitRunningSynchronize(launch.process);
            CloseHandle(launch.process);
        }
    }
    if (cancelled) {
        if (!IsTrueText(GetVariable("ABORTEDONERROR"))) run.ShowErrorBox(kSetupCancelledText);
        run.ApplyAbortRule("Cancel at Light-Mode Time", false);
    }
    restored = true;
    RestoreLightModeFile(file);
    if (!resultField.empty()) run.SetResult(resultField, std::to_string(launch.exitCode), run.ActionReason());
}

} // namespace

namespace {

// The shell start of the program runs, reporting into the light-mode launch when it ends.
class LightModeProgramRun : public TRunApp {
public:
    // A setup started without waiting hands its process over: the bound file stays until it has ended.
    explicit LightModeProgramRun(ProgramLaunch& launch) : TRunApp(&launch.process), launch_(launch) {}

protected:
    void Finish() override {
        TRunApp::Finish();
        launch_.exitCode = RunApp().RunAppExitCode;
        launch_.done = true;
    }

private:
    ProgramLaunch& launch_;
};

script::OwnedWorker<script::TWorkerThread> StartLightModeProgram(ProgramLaunch& launch) {
    RunAppGlobals& globals = RunApp();
    globals.RunAppProgram = launch.program;
    globals.RunAppParameters = launch.parameters;
    globals.RunAppHidden = launch.hidden;
    globals.RunAppWait = launch.wait;
    globals.RunAppExitCode = 0;
    globals.RunAppDone = false;
    return script::StartWorker<LightModeProgramRun>(launch);
}

MediaStatementLinks DefaultMediaLinks() {
    MediaStatementLinks links;
    links.startProgram = StartLightModeProgram;
    return links;
}

} // namespace

MediaStatementLinks& MediaLinks() {
    static MediaStatementLinks links = DefaultMediaLinks();
    return links;
}

void ResetMediaLinks() { MediaLinks() = DefaultMediaLinks(); }

void PrepareRunMediaBlock(const std::string& block) {
    WebMediaSettings& web = MediaFetch().Web;
    PrepareMediaBlock(block, web.Urls, web.Archive, web.Password, web.Proxy, web.ProxyPort, web.ProxyUser,
                      web.ProxyPassword, web.Resume);
}

std::vector<StatementKind> MediaStatementKinds() {
    return {
        {.name = "Web Media Block", .handler = RunWebMediaBlock, .check = CheckWebMediaBlock},
        {.name = "Extract 7Zip Archive", .handler = RunExtract7ZipArchive, .resultFields = {3}},
        {.name = "Run Light Mode Setup", .handler = RunLightModeSetup, .resultFields = {2}},
    };
}
