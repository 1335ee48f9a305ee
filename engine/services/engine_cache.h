// The engine cache: where an installed product keeps a copy of the engine and what it needs for later
// maintenance, repair, upgrade and removal runs; how a run finds that copy again; and the bootstrap that
// decides at the start of every run between first installation, maintenance and upgrade.
#pragma once

#include <string>

class StringList;

struct EngineCacheGlobals {
    // Where the product goes unless the user or the instance data says otherwise.
    std::string DefaultTargetDir;
    // Where this run's media come from, and the data folder beside the package once the web media of
    // media mode 2 move the data folder into the engine cache.
    std::string MediaFolder;
    std::string PackageDataDir;
    // The cache folder this run made fresh; it holds no instance data until the installation is kept.
    std::string FolderMadeThisRun;
};
EngineCacheGlobals& EngineCache();

// Registry key (under HKLM or HKCU) whose default value names the cache folder of the installed
// revision; the product code is appended.
inline constexpr const char* kIdentCacheKey = "SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\";
// Written beside the cached engine: product code, revision code and product title.
inline constexpr const char* kInstanceFileName = "instance.dat";

// The default value of the product's Ident.Cache key, machine first, then user; empty when unreadable.
std::string ReadIdentCacheFolder(const std::string& productCode);
// Records the cache folder of the installed revision: for the machine when the product is installed
// for all users or on Windows 9x, else for the user. Raises EngineError when the key cannot be written.
void WriteIdentCacheFolder(const std::string& productCode, const std::string& cacheFolder, bool allUsers);
// Forgets the installed revision for the machine and the user alike.
void DeleteIdentCacheKey(const std::string& productCode);
// Writes "instance.dat" into the cache folder: product code, revision code and the product title (the
// TITLE variable). Raises EngineError when the file cannot be written.
void WriteInstanceFile(const std::string& cacheFolder);
// Makes sure the cache folder of a new installation is this product's own before anything goes into it or
// is run from it: a folder that holds this product's instance data, or that this run made, stays; any other
// folder under that name (made by someone else, who knows the public revision code) is moved aside whole,
// and a fresh folder made with an access list that lets only administrators, the system and the installing
// account change it. Raises EngineError when the folder can be neither moved aside nor made.
void PrepareEngineCacheFolder(const std::string& cacheFolder);
// The folder under which revision folders of the cache lie, with one trailing backslash.
std::string GetEngineCacheRoot(bool allUsers);
// True when the per-user cache holds no instance data file of this product.
bool UseCommonEngineCache(const std::string& packagePath);
bool IsAdminOnNT();
// The folder under which a product is installed by default, with one trailing backslash.
std::string GetDefaultTargetBase();
// The revision whose cache folder this run uses: the installed one in media mode 3.
std::string CacheRevisionCode();
// The cache folder of this run's revision, with one trailing backslash.
std::string GetEngineCacheFolder(const std::string& packagePath);

// The executor's working state that the bootstrap fills or replaces.
struct BootstrapContext {
    std::string packagePath;
    StringList& changeList;
    // The build constant "#LOADOLDDATA#" expanded to exactly "TRUE".
    bool loadOldData = false;
};
void BootstrapInstance(BootstrapContext& context);

// The single-instance marker of this revision in the engine's temporary folder.
std::string SingleInstanceMarkerPath();
// Ends a run that passed the run start: with the single-instance rule in force its marker goes; the open
// text file is forgotten and the run's working lists are emptied.
void FinishScriptRun(bool singleInstance);

// After-run tasks of the engine cache. With the build constant "#CACHESOURCES#" false in media mode 2,
// the fetched web media (every sub-folder but "OFFLINE") leave the cache; exceptions are swallowed.
void CleanWebMediaCache(const std::string& msiFile, const std::string& cacheSourcesConstant);
// Unless the run removed the cache: hides the cache folder and writes the instance data file when
// variables are to be kept, in full after an installation of this run, else only its variable part.
void SaveInstanceDataAfterRun(const std::string& msiFile, bool installedInThisRun, bool engineCacheRemoved);
