// The two forms of the IIS operations, chosen by iis_admin.cpp: the IIS 6 metabase forms and the callers
// of the IIS 7 wrapper library's exports.
#pragma once

#include "services/iis_admin.h"

namespace iis6 {
// These forms turn exceptions into an IisAnswer, so callers check Failed() instead of catching.
IisAnswer<int> CreateSite(const IisSiteSettings& settings);
// The value can hold the sites read before a failure.
IisAnswer<std::string> GetSiteList();
IisAnswer<std::string> GetProperty(int site, bool isSiteProperty, const std::string& path, const std::string& name);
IisAnswer<int> SetProperty(int site, bool isSiteProperty, const std::string& path, const std::string& name,
                           const std::string& value);
IisAnswer<int> CreateVirtualFolder(const IisFolderSettings& settings);
IisAnswer<int> DeleteVirtualFolder(int site, const std::string& path);
IisAnswer<int> GetSiteState(int site);
// Actions: 0 start, 1 stop, 2 start and pause, 3 start and continue; others fail.
IisAnswer<int> ControlSite(int site, int action);
IisAnswer<int> DeleteSite(int site);
// 0 without a failure reason means that no site matched.
IisAnswer<int> GetSiteIndex(const std::string& description);
// Creates and deletes a temporary site, so it needs the right to change the metabase.
IisAnswer<std::string> GetAnonymousUser();
IisAnswer<int> GetFreeSiteNumber();
} // namespace iis6

namespace iis7 {
// IisAdmin's dispatch reaches these forms only after IsIis7Available has written the wrapper
// library.
IisAnswer<int> WrapCreateIISSite(const IisSiteSettings& settings);
IisAnswer<std::string> WrapGetIISSiteList();
IisAnswer<std::string> WrapGetIISProperty(int site, const std::string& path, const std::string& name);
IisAnswer<int> WrapSetIISProperty(int site, const std::string& path, const std::string& name,
                                  const std::string& value);
IisAnswer<int> WrapCreateIISSiteFolder(const IisFolderSettings& settings);
IisAnswer<int> WrapDeleteIISSiteFolder(int site, const std::string& path);
IisAnswer<int> WrapGetIISSiteState(int site);
IisAnswer<int> WrapControlIISSite(int site, int action);
IisAnswer<int> WrapDeleteIISSite(int site);
IisAnswer<int> WrapGetIISSiteIndex(const std::string& description);
IisAnswer<std::string> WrapGetIISAnonUser();
// Despite its name, this is the counterpart of GetFreeSiteNumber.
IisAnswer<int> WrapGetIISUniqueAccountID();
} // namespace iis7
