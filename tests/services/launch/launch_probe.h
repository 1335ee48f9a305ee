// The record the launch probe (fixtures/launch_probe.cpp) leaves of each of its runs.
#pragma once

#include <string>
#include <vector>

struct ProbeRun {
    std::string commandLine;
    std::string folder;
    std::vector<std::string> environment;
};

// The environment entries a run saw, less those Wine adds to every process it starts.
std::vector<std::string> OwnEnvironment(const ProbeRun& run);
// A folder as the current-folder query gives it: without a trailing backslash.
std::string WithoutTrailingBackslash(std::string path);

// The runs recorded in the probe's log ("<exe without .exe>.log"), oldest first.
std::vector<ProbeRun> ReadProbeRuns(const std::string& exePath);
// The probe program as built for the tests.
std::string BuiltProbePath();
// Copies the probe to path (creating its folders); exitCode, when not empty, is written to path + ".exit".
void InstallProbe(const std::string& path, const std::string& exitCode = "");
