// The entry through which the system's list of installed programs removes or changes the product: the
// cached engine is the program it starts. Written after an installation, removed with the product.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The key name of a product title: a backslash would open sub-keys, so it becomes an underscore.
std::string UninstallKeyName(const std::string& title);
// The program of an uninstall command: the first double quote dropped, everything from the next one on.
std::string UninstallProgram(std::string command);
// "UninstallString" under the title's key of root; empty when there is none.
std::string ReadUninstallString(HKEY root, const std::string& title);

// The first two numbers of a product version: the leading digits of each part, 0 where there are none.
struct ProductVersionNumbers {
    uint32_t major = 0;
    uint32_t minor = 0;
};
ProductVersionNumbers ReadProductVersion(const std::string& version);

struct UninstallEntry {
    std::string title;
    std::string productCode;
    std::string cacheFolder;  // with one trailing backslash
    std::string engineFile;   // file name of the cached engine
    std::string packageName;  // the package's name without extension
    std::string publisher, contact, helpLink, updateUrl, comments, version;
    std::string installLocation;
};

// Writes the entry under root (raising EngineError when a key cannot be written). With productCodeKey
// the installer's own entry of the product also gets the cached engine as its uninstall program.
void WriteUninstallEntry(HKEY root, const UninstallEntry& entry, bool productCodeKey);
// Deletes the title's entry in both hives where it belongs to this product: where its uninstall program
// lies in one of cacheFolders (compared without letter case). Another installation that happens to carry
// the same title keeps its entry.
void DeleteOwnUninstallEntries(const std::string& title, const std::string& cacheFolderA,
                               const std::string& cacheFolderB);
