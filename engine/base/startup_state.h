// State of the engine's program block that the rest of the engine reads: its folders, the command-line
// options and the process exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StartupGlobals {
    std::string ExeFolder;       // folder of the engine executable, with one trailing backslash
    std::string ExeBaseName;     // its file name without folder and extension
    std::string EngineTempDir;   // the user's temporary folder, with one trailing backslash
    std::string SupportArchive;  // ExeFolder + ExeBaseName + ".res"
    std::string SupportFolder;   // per-run folder "kvt<N>\" under EngineTempDir; empty until chosen
    std::string DataDir;         // ExeFolder + "data\"; the engine cache may move it
    std::string InitialDataDir;

    std::string SetupCmdLine;    // command line without the program name
    bool SilentMode = false;
    std::string GpoPath;
    std::string SfxPath;
    std::string PatchSourcesDir;
    std::vector<std::string> CommandLineVariables; // name, value, name, value, ...

    uint32_t ExitCode = 0;
};

StartupGlobals& Startup();
