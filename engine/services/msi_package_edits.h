// What the engine writes into its Windows Installer package before each run: the properties the install
// statements recorded, fresh codes for a new instance of the product, the platform that matches the
// engine's 64-bit mode, the no-elevation word count, translated shortcut and ProgId texts; and, before a
// removal, the product's source list pointed at the folders the engine now runs from. Every value reaches
// the package as a record parameter, never as part of a query's text. None of these edits reports an
// error: a package or key that cannot be opened is left as it is and the run goes on.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class StringList;

struct PackageEditGlobals {
    // Recorded properties in order (a name may come twice: the later value wins); values carry their line
    // breaks as "$NEWLINE$". Empty and not `recorded` until the first RecordMsiProperty.
    std::vector<std::pair<std::string, std::string>> Recorded;
    bool recorded = false;
    // Set once the component codes were renewed in this process.
    bool ComponentCodesRenewed = false;
    // This run installs a new instance of the product (Transform Instance).
    bool NewInstance = false;
    // The package that received the new instance's codes.
    std::string NewInstancePackage;
};
PackageEditGlobals& PackageEdits();

void RecordMsiProperty(const std::string& name, const std::string& value);
// Writes the recorded properties into the Property table and forgets them; "'" is stored as "$QUOTE$",
// the form the package's own actions read.
void WriteRecordedProperties(const std::string& packagePath);
void RegenerateComponentIds(const std::string& packagePath);
// Makes the summary's platform and the components' 64-bit bit match "Win32", "ia64" or "x64".
void SetPackagePlatform(const std::string& packagePath, const std::string& platform);
// Long names, uncompressed source, no administrative image, no elevation needed.
void SetMsiWordCount(const std::string& packagePath);
// Triples of directory key, shortcut name ("short|long") and description.
void UpdateMsiShortcuts(const std::string& packagePath, const StringList& triples);
// Triples of old ProgId, new ProgId and description.
void UpdateMsiProgIds(const std::string& packagePath, const StringList& triples);
void UpdateSourceList(const std::string& productCode, const std::string& msiFolder, const std::string& dataFolder,
                      const std::string& mediaPackagePath);
void UpdateSourceListKey(const std::string& keyPrefix, HKEY root, const std::string& productCode,
                         const std::string& msiFolder, const std::string& dataFolder,
                         const std::string& mediaPackagePath);

// The "short|long" name pair of a Shortcut row for a shortcut name: the short name is made of the first
// six characters of the name with its blanks trimmed and "~1"; blanks and the characters Windows Installer
// forbids in short names are left out of it, so the row always holds a short name the installer accepts.
std::string ShortcutNamePair(const std::string& name);
// The value of a Property row of the package; empty when it has none or cannot be read.
std::string ReadPackageProperty(const std::string& packagePath, const std::string& name);
