/*
 * Copies the probe program to where a test wants it and turns the log such a copy leaves into
 * ProbeRun records. Both sides depend on the same exe path, since the log is looked for beside it.
 * Small helpers then trim a record down to what a test can compare.
 */
#include "launch_probe.h"

#include "test_support.h"

#include <sstream>

using namespace kvt::test;

std::vector<ProbeRun> ReadProbeRuns(const std::string& exePath) {
    // Cuts the four characters of ".exe", so C:\t\probe.exe leads to C:\t\probe.log.
    const std::string log = exePath.substr(0, exePath.size() - 4) + ".log";
    std::vector<ProbeRun> runs;
    if (!PathExists(log)) return runs;
    std::istringstream lines(ReadFileBytes(log));
    std::string line;
    while (std::getline(lines, line)) {
        // getline splits at the line feed only, so a CRLF log leaves a carriage return here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "[run]") runs.emplace_back();
        else if (runs.empty()) continue;
        else if (line.rfind("cmd:", 0) == 0) runs.back().commandLine = line.substr(4);
        else if (line.rfind("cwd:", 0) == 0) runs.back().folder = line.substr(4);
        else if (line.rfind("env:", 0) == 0) runs.back().environment.push_back(line.substr(4));
    }
    return runs;
}

std::string BuiltProbePath() { return BinaryDir() + "tests\\kvt_launch_probe.exe"; }

void InstallProbe(const std::string& path, const std::string& exitCode) {
    WriteFileBytes(path, ReadFileBytes(BuiltProbePath()));
    if (!exitCode.empty()) WriteFileBytes(path + ".exit", exitCode);
}

std::vector<std::string> OwnEnvironment(const ProbeRun& run) {
    std::vector<std::string> own;
    for (const std::string& entry : run.environment)
        if (entry.rfind("WINE", 0) != 0 && entry.rfind("SystemDrive=", 0) != 0 && entry.rfind("SystemRoot=", 0) != 0)
            own.push_back(entry);
    return own;
}

std::string WithoutTrailingBackslash(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}
