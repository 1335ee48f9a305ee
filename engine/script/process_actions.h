// Processes, services and top-level windows of the machine, and the end of the Windows session.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace script {

// ExitWindowsEx(flags, 0). Tests replace it: they must never end the session.
struct ShutdownActionLinks {
    std::function<BOOL(UINT flags)> exitWindows;
};
ShutdownActionLinks& ShutdownLinks();
void ResetShutdownLinks();

bool IsProcessRunning(const std::string& exeName);
// The service's current state (1 stopped ... 4 running), or -1.
int GetServiceState(const std::string& computer, const std::string& service);
bool CloseMatchingWindow(const std::string& classPart, const std::string& titlePart, bool close);
bool ShutdownWindows(UINT flags);

} // namespace script
