// The worker threads of the program runs: TRunApp starts a program through the shell as the current user
// (also the light-mode setup), TRunAs as another account or as the desktop user. The starting statement
// writes the inputs just before the thread starts; the thread reads them once, leaves its exit code, and
// its finisher sets the done flag on the main thread.
#pragma once

#include "script/worker_thread.h"

#include <windows.h>

#include <atomic>
#include <string>

class TRunApp;
class TRunAs;

struct RunAppGlobals {
    std::string RunAppProgram;
    std::string RunAppParameters;
    bool RunAppHidden = false;
    bool RunAppWait = false;
    int RunAppExitCode = 0;
    std::atomic<bool> RunAppDone{false};
    TRunApp* RunAppThread = nullptr;
};
RunAppGlobals& RunApp();

struct RunAsGlobals {
    std::string RunAsProgram;
    std::string RunAsParameters;
    std::string RunAsUser;
    // Wiped by the thread as soon as the start has used it.
    std::string RunAsPassword;
    std::string RunAsDomain;
    // NAME=value per CR LF line; empty inherits the engine's environment.
    std::string RunAsEnvironment;
    int RunAsShowMode = 0;
    bool RunAsWait = false;
    int RunAsExitCode = 0;
    std::atomic<bool> RunAsDone{false};
    TRunAs* RunAsThread = nullptr;
};
RunAsGlobals& RunAs();

// The account name that asks for the desktop user of an elevated setup.
inline constexpr const char* kDesktopUserMarker = "$QORN_UAC$";

// The program in its own folder through the shell. A thread asked to terminate stops waiting within one
// wait step; the program keeps running.
class TRunApp : public script::TWorkerThread {
public:
    // With startedProcess, a run that does not wait leaves the started process's handle there for its
    // starter, who closes it (the light-mode setup waits for it before putting its file back).
    explicit TRunApp(HANDLE* startedProcess = nullptr) : startedProcess_(startedProcess) {}

protected:
    void Execute() override;
    void Finish() override;

private:
    HANDLE* startedProcess_;
};

class TRunAs : public script::TWorkerThread {
protected:
    void Execute() override;
    void Finish() override;
};
