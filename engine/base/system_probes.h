// Small system helpers of the start-up unit that the whole engine uses: processor affinity, the engine's
// standard existence tests and the two virtual-machine probes of "Get System Settings".
#pragma once

#include <windows.h>

#include <string>

// Calls SetProcessAffinityMask when the system has it (bound at run time: Windows 9x lacks it);
// 0 when it is missing, else its result.
int SetCpuAffinity(HANDLE process, DWORD_PTR mask);

// Existence tests with the file functions switched to the ANSI code page. A file's date does not matter.
bool FileExistsAnsi(const std::string& path);
bool DirectoryExistsAnsi(const std::string& path);

// Both probes run an instruction that faults on ordinary machines; the fault is absorbed, so they are safe
// to call anywhere.
bool IsInsideVirtualPC();
bool IsInsideVMware();
