/*
 * Runs one program start per worker thread, with inputs and results in two global records,
 * RunApp() and RunAs(). Execute builds the call from the record, blocks in the launch routine and
 * stores the exit code; Finish then raises the done flag. The exit code is meaningful only once
 * that flag is set.
 */
#include "services/program_run_threads.h"

#include "services/launch_text.h"
#include "services/program_launch.h"
#include "base/path_utils.h"
#include "script/redirection_bracket.h"

#include <objbase.h>

RunAppGlobals& RunApp() {
    static RunAppGlobals globals;
    return globals;
}

RunAsGlobals& RunAs() {
    static RunAsGlobals globals;
    return globals;
}

namespace {

// The shell may hand a file to a component that needs COM on the calling thread.
class ComOnThisThread {
public:
    // S_FALSE, COM being already initialised on this thread, counts as success and needs its own
    // CoUninitialize. A failed call must not be balanced, hence the flag.
    ComOnThisThread() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComOnThisThread() {
        if (initialised_) CoUninitialize();
    }
    // A copy would uninitialise COM a second time.
    ComOnThisThread(const ComOnThisThread&) = delete;
    ComOnThisThread& operator=(const ComOnThisThread&) = delete;

private:
    bool initialised_;
};

} // namespace

void TRunApp::Execute() {
    RunAppGlobals& globals = RunApp();
    RedirectionOff redirection(true);
    ComOnThisThread com;
    globals.RunAppExitCode = launch::ShellExecuteAndWait(
        globals.RunAppProgram, globals.RunAppParameters, AddBackslash(ExtractFilePath(globals.RunAppProgram)),
        !globals.RunAppHidden, globals.RunAppWait, [this] { return Terminated(); }, startedProcess_);
}

void TRunApp::Finish() { RunApp().RunAppDone = true; }

void TRunAs::Execute() {
    RunAsGlobals& globals = RunAs();
    RedirectionOff redirection(true);
    const std::string commandLine = QuotedCommandLine(globals.RunAsProgram, globals.RunAsParameters);
    auto stop = [this] { return Terminated(); };
    if (globals.RunAsUser == kDesktopUserMarker) {
        // The desktop user's start takes no password, so it is wiped here; on the other path
        // RunProcess does it.
        launch::WipeText(globals.RunAsPassword);
        globals.RunAsExitCode = launch::RunAsDesktopUser(commandLine, globals.RunAsEnvironment, globals.RunAsWait,
                                                         globals.RunAsShowMode, stop);
        return;
    }
    globals.RunAsExitCode = launch::RunProcess(globals.RunAsDomain, globals.RunAsUser, globals.RunAsPassword,
                                               commandLine, globals.RunAsEnvironment, globals.RunAsWait,
                                               globals.RunAsShowMode, stop);
}

void TRunAs::Finish() { RunAs().RunAsDone = true; }
