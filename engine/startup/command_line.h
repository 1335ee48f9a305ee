// The engine's command line: the text handed to the script (SETUPCMDLINE) and the options read from the
// arguments as the runtime splits them.
#pragma once

#include <string>
#include <vector>

struct CommandLineOptions {
    bool SilentMode = false;
    // "update" or "updatesetup": a maintenance start that shows no start-up forms.
    bool UpdateSwitch = false;
    std::string GpoPath;
    std::string SfxPath;
    std::string TraceLogFile;
    std::string PatchSourcesDir;
    // Presets in argument order: name (upper case), then value, line after line.
    std::vector<std::string> CommandLineVariables;
};

// The command line without the program name, cut the way the engine always has: a quoted program name
// loses its quotes and the one character after the closing quote; otherwise up to the first blank.
std::string StripProgramName(const std::string& commandLine);

// Arguments after the program name, up to the first empty one.
CommandLineOptions ParseCommandLineOptions(const std::vector<std::string>& arguments);

// True when an argument is "/name" or "-name", compared without letter case.
bool HasSwitch(const std::vector<std::string>& arguments, const std::string& name);
