// The engine's IIS layer: twelve operations, each in two forms. On IIS 6 and earlier they work on the
// metabase through its automation objects (iis_metabase.h); on IIS 7 and later they call the export of
// the same purpose in the wrapper library the engine carries, written once into the support folder and
// loaded around every call.
//
// Every operation answers the value its callers expect (on failure: 0, -1, an empty text, or "!ERROR!"
// for a property) together with the reason of a failure, so that a statement can report it.
#pragma once

#include <string>

struct IisSiteSettings {
    std::string description;
    std::string siteNumber;  // not a number: the first free one
    std::string ipAddress, hostHeader, port, sslPort;
    int connectionTimeout = 0;
    bool allowKeepAlive = false, enableLogging = false, enableAsp = false, enableExe = false;
    bool unlimited = false;
    bool reserved = false;  // handed on to the wrapper unchanged; no form uses it
    int maxConnections = 0;
    int serverSize = 0;
};

struct IisFolderSettings {
    std::string path;  // below the site root; empty: the root
    int site = 0;
    std::string physicalPath;
    bool accessSource = false, accessRead = false, accessWrite = false;
    bool dirBrowsing = false, logVisits = false, indexContent = false;
    int appMode = 0;      // 0 no application, 1 in process, 2 pooled, 3 isolated
    int scriptLevel = 0;  // 0 none, 1 scripts, 2 scripts and executables
    bool enableDefaultDoc = false;
    std::string defaultDocs, docFooter;
    bool authAnonymous = false, authNtlm = false, authBasic = false;
    std::string mimeMap;  // "ext=type,ext=type"
    std::string appPool;
};

template <class T>
struct IisAnswer {
    T value{};
    std::string failure;  // empty when the operation did its work
    bool Failed() const { return !failure.empty(); }
};

// The property value of a failed read.
inline constexpr const char* kIisPropertyError = "!ERROR!";

// Administration state of the run.
struct IisAdminGlobals {
    // Server part of every metabase path; the statements set it from IISHOST.
    std::string IISServerName = "localhost";
    // Where the wrapper library was written (SUPPORTDIR + "ahadmin_wrapper.dll").
    std::string IisWrapperPath;
    bool IisWrapperExtracted = false;
    // The unit's end deletes a library it wrote.
    ~IisAdminGlobals();
};
IisAdminGlobals& IisAdmin();

inline constexpr const char* kIisWrapperFileName = "ahadmin_wrapper.dll";
// The engine resource (RCDATA) that holds the library.
inline constexpr const char* kIisWrapperResource = "DLL";

// The installed IIS version as MajorVersion * 10 + MinorVersion of the INetStp key (75 for 7.5); 0 when
// IIS is not installed. The system-information queries ask it too.
int InstalledIisVersion();

// IIS 7.0 or later. Its first true answer of the process writes the wrapper library into SUPPORTDIR;
// raises EngineError when that fails.
bool IsIis7Available();
void ExtractIisWrapper(const std::string& folder);
// Deletes the written library (at the end of the engine process).
void DeleteIisWrapper();

IisAnswer<int> IISCreateSite(const IisSiteSettings& settings);
IisAnswer<std::string> IISGetSiteList();
IisAnswer<std::string> IISGetProperty(int site, bool isSiteProperty, const std::string& path,
                                      const std::string& name);
IisAnswer<int> IISSetProperty(int site, bool isSiteProperty, const std::string& path, const std::string& name,
                              const std::string& value);
IisAnswer<int> IISCreateVirtualFolder(const IisFolderSettings& settings);
IisAnswer<int> IISDeleteVirtualFolder(int site, const std::string& path);
IisAnswer<int> IISGetSiteState(int site);
IisAnswer<int> IISControlSite(int site, int action);
IisAnswer<int> IISDeleteSite(int site);
IisAnswer<int> IISGetSiteIndex(const std::string& description);
IisAnswer<std::string> IISGetAnonymousUser();
IisAnswer<int> IISGetFreeSiteNumber();
