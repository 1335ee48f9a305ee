// A metabase held in memory for the IIS 6 forms: objects by path ("w3svc", "w3svc/1", "w3svc/1/Root/app"),
// each with its class, text properties and MIME map, and a log of every call. Failures are asked for by
// object path or by "path:property" / "path:method".
#pragma once

#include "services/iis_metabase.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct FakeMetabaseObjectData {
    std::string className;
    std::map<std::string, std::string> properties;
    std::vector<std::string> mimeMap;  // "ext=type"
};

struct FakeMetabase {
    std::map<std::string, FakeMetabaseObjectData> objects;
    std::vector<std::string> log;
    std::set<std::string> failing;   // "path", "path:Property" or "path:Method" raise
    std::vector<std::string> servers;  // the server of every connection

    FakeMetabase();
    void AddSite(int number, const std::string& comment, const std::string& status = "2");
    // Connects this fake as the IIS 6 metabase; the real connection comes back when it goes.
    MetabaseConnector Connector();
};

// Installs the fake as the connector for the length of a scope.
class FakeMetabaseScope {
public:
    explicit FakeMetabaseScope(FakeMetabase& metabase);
    ~FakeMetabaseScope();
    FakeMetabaseScope(const FakeMetabaseScope&) = delete;
    FakeMetabaseScope& operator=(const FakeMetabaseScope&) = delete;
};
