// The compiled setup script appended behind the engine: its twenty sections and the form in which the
// statement executor receives the script.
#pragma once

#include "base/script_list.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the executor runs. Line i of Kinds, Keys, Marks and MediaBlocks belongs to statement i (0-based).
struct TCompiledScript {
    ScriptList Kinds;        // statement kind, e.g. "Set Variable"
    ScriptList Keys;         // statement key (a GUID text)
    ScriptList Marks;        // "C" for a statement that is commented out
    ScriptList MediaBlocks;  // web media block a statement needs, or empty
    // Field stores: a statement's key line followed by its field lines; a key is looked up in the first
    // list that holds it. The start-up code hands exactly one.
    std::vector<ScriptList> Parameters;
    // Asked before each statement with its index; False ends the run. None at start-up.
    std::function<bool(int)> OnStatement;
    std::string MsiFile;     // support folder + executable base name + ".msi"
};

// The other sections: product data and lists that the script engine reads during the run.
struct ScriptSections {
    std::string ProductCode;
    std::string ProductTitle;
    std::string ScriptProductTitle;
    ScriptList PluginCommands;        // statement kinds served by plug-in libraries
    std::string ProductPublisher;
    std::string ProductContact;
    std::string ProductHelpLink;
    std::string ProductUpdateUrl;
    std::string ProductComments;
    std::string ProductVersion;
    ScriptList MediaBlockPasswords;   // pairs: block name, scrambled password
    int MediaMode = 0;                // 2: web media in the engine cache; 3: works on an installed product
    ScriptList ComponentSizes;        // pairs: component path, size in bytes
    std::string RevisionCode;
    ScriptList OfflineFileMap;        // triples: media block folder, relative file path, target folder
    bool AskLanguage = false;
    std::string DefaultLanguage;
    ScriptList CommandHeaders;        // pairs: 8 hex digits, statement index
    ScriptList BuildConstants;        // pairs: name without number signs, value
    uint32_t ScriptCodePage = 0;
    ScriptList StatementSourceMap;    // "source path*line" per statement
};

// The process-wide section data of the running script.
ScriptSections& ScriptData();

// Reads the twenty sections from the script text, appending to the lists (lists that hold entries keep
// them). A script that ends before its twenty sections are complete raises EngineError.
void ReadSetupScript(const std::string& content, TCompiledScript& script, ScriptSections& sections);

// The stored dialog of a "Display Dialog" statement: support folder + name + ".dfm".
std::string GetDialogFilePath(const std::string& name);
