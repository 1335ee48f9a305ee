// The compiled setup script appended behind the engine: its twenty sections and the form in which the
// statement executor receives the script.
#pragma once

#include "base/string_list.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Every list is hashed: statement keys and section entries are looked up by name throughout the run.
// What the executor runs. Line i of Kinds, Keys, Marks and MediaBlocks belongs to statement i (0-based).
struct TCompiledScript {
    StringList Kinds{true};  // statement kind, e.g. "Set Variable"
    StringList Keys{true};   // statement key (a GUID text)
    StringList Marks{true};  // "C" for a statement that is commented out
    StringList MediaBlocks{true}; // web media block a statement needs, or empty
    // Field stores: a statement's key line followed by its field lines; a key is looked up in the first
    // list that holds it. The start-up code hands exactly one.
    std::vector<StringList> Parameters;
    // Asked before each statement with its index; False ends the run. None at start-up.
    std::function<bool(int)> OnStatement;
    std::string MsiFile;     // support folder + executable base name + ".msi"
};

// The other sections: product data and lists that the script engine reads during the run.
struct ScriptSections {
    std::string ProductCode;
    std::string ProductTitle;
    std::string ScriptProductTitle;
    StringList PluginCommands{true};  // statement kinds served by plug-in libraries
    std::string ProductPublisher;
    std::string ProductContact;
    std::string ProductHelpLink;
    std::string ProductUpdateUrl;
    std::string ProductComments;
    std::string ProductVersion;
    StringList MediaBlockPasswords{true}; // pairs: block name, scrambled password
    int MediaMode = 0;                // 2: web media in the engine cache; 3: works on an installed product
    StringList ComponentSizes{true};  // pairs: component path, size in bytes
    std::string RevisionCode;
    StringList OfflineFileMap{true};  // triples: media block folder, relative file path, target folder
    bool AskLanguage = false;
    std::string DefaultLanguage;
    StringList CommandHeaders{true};  // pairs: 8 hex digits, statement index
    StringList BuildConstants{true};  // pairs: name without number signs, value
    uint32_t ScriptCodePage = 0;
    StringList StatementSourceMap{true}; // "source path*line" per statement
};

// The process-wide section data of the running script.
ScriptSections& ScriptData();

// Reads the twenty sections from the script text, appending to the lists (lists that hold entries keep
// them). A script that ends before its twenty sections are complete raises EngineError.
void ReadSetupScript(const std::string& content, TCompiledScript& script, ScriptSections& sections);

// The stored dialog of a "Display Dialog" statement: support folder + name + ".dfm".
std::string GetDialogFilePath(const std::string& name);
