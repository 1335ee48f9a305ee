// The property file of an installer run: the run's folders, its recorded properties and the script
// variables, for the package's own custom actions, which read it from the temporary folder under the
// product code. It holds what the script knows, passwords included, so only the account running the setup
// (and the system) may read it, and it lives only as long as the run.
#pragma once

#include "base/win_handles.h"

#include <functional>
#include <string>
#include <vector>

// Standard installer property names, which the file leaves out (letter case ignored).
bool IsStandardMsiProperty(const std::string& name);
const std::vector<std::string>& StandardMsiProperties();

// Variable references expanded, then doubled backslashes folded; a UNC path keeps its two leading ones.
std::string CollapseBackslashes(const std::string& text);

struct PropertyFileInputs {
    bool isPatch = false;
    bool removal = false;
    std::string mediaFolder;
    std::string dataFolder;
    std::string mediaPackagePath;
    // Name and value lines in turn (a lone name at the end is left out).
    std::vector<std::string> changeList;
    std::vector<std::string> variables;
    // Whether a path names an existing file or folder (removals put the data folder in place of gone ones).
    std::function<bool(const std::string& path)> pathExists;
};

// The file's text: name, value and "$ex" lines, each ended by CR LF.
std::string FormatPropertyFile(const PropertyFileInputs& inputs);

// Replaces whatever lies under path by a new file with content, readable and writable only by the
// account of the process and the system. A file that cannot be removed first (another account's) is never
// written through: false then.
bool WritePrivateFile(const std::string& path, const std::string& content);
// The same, and the file stays open for reading until the handle goes: readers get in, but no one can
// have it alone, which tells a later run that this one is still under way. None on failure.
script::UniqueHandle WriteHeldPrivateFile(const std::string& path, const std::string& content);
// Deletes the property files in folder ("{product code}" starting "SourceDir") that no run holds open: a
// run that was killed or crashed could not delete its own, and it holds the script's passwords.
void RemoveStalePropertyFiles(const std::string& folder);

// For the trace log: the variable names whose values are never written out. Names the package lists in
// MsiHiddenProperties (";"-separated) and names that say they hold a password.
bool IsSecretName(const std::string& name, const std::string& hiddenProperties);
// Comma text of name and value pairs with the values of secret names replaced by "********"; the other
// values are masked as command lines (CMDLINE carries the presets of the engine's own command line).
std::string MaskSecretPairs(const std::string& commaText, const std::string& hiddenProperties);
// A command line with the value of every secret NAME=value argument replaced by "********"; switches and
// other arguments, blanks and quoting stay as they were.
std::string MaskSecretArguments(const std::string& commandLine, const std::string& hiddenProperties);
