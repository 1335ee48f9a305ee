// Plug-in statements: kinds that the script's plug-in list names are served by a plug-in library instead
// of the engine's own statements. The library gets the whole variable store and the statement's parameter
// text on the script thread, and what it hands back replaces the store.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class StatementRun;

// Finds the statement's library, runs it on the script thread and loads its output.
void RunPluginStatement(StatementRun& run);

// What the plug-in road shows that a test cannot click through.
struct PluginStatementLinks {
    // The shell's folder dialog; true when a folder was chosen.
    std::function<bool(const std::string& title, std::string& folder, HWND owner)> browseForFolder;
};
PluginStatementLinks& PluginLinks();
void ResetPluginLinks();

// The text of the box shown when the library is missing.
extern const char* const kPluginMissingText;
