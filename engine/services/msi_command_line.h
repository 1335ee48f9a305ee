// The installer command line of one run: install, maintenance, advertisement, patch or removal. Pure
// logic, built from the run's facts so that every road can be checked without an installer.
#pragma once

#include <string>

enum class MsiRunKind { Patch, Install, Removal };

struct MsiCommandInputs {
    MsiRunKind kind = MsiRunKind::Install;
    // The variable ALLUSERS is exactly "TRUE" (other spellings give the empty ALLUSERS).
    bool allUsers = false;
    bool disableRollback = false;
    bool disableRestartManager = false;
    bool advertise = false;
    bool productInstalled = false;
    // The installed copy was only advertised (its cache holds the "__ad" marker).
    bool advertisedInstall = false;
    // A folder's short form could not be had or holds a blank: folder values go in double quotes.
    bool quoteFolders = false;
    // The same for the package's own folder, which only the source list holds.
    bool quotePackageFolder = false;
    std::string mediaFolder;
    std::string dataFolder;
    std::string mediaPackagePath;
    std::string packageFolder;
    std::string installLocation;
};

// The folders Windows Installer may take the package from: data folder, then package folder.
std::string MsiSourceListText(const MsiCommandInputs& inputs);
std::string BuildMsiCommandLine(const MsiCommandInputs& inputs);
