// The IIS 6 metabase as the IIS layer sees it: objects with properties, children and a few methods,
// reached from the web service object of a server. The default connection goes through the system's
// automation objects ("IIS://server/w3svc"); tests connect a fake. Every failing call raises EngineError.
#pragma once

#include "base/engine_error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

using MetabaseValue = std::variant<std::string, int32_t, bool>;

// The failure of a call whose object does not exist, told apart from every other failure (access denied,
// a server that does not answer): only this one says that a name is free.
class MetabaseNotFound : public EngineError {
public:
    using EngineError::EngineError;
};

class MetabaseObject {
public:
    virtual ~MetabaseObject() = default;
    // A property as text (numbers in decimal, truth values as "True"/"False" are not relied upon).
    virtual std::string Get(const std::string& property) = 0;
    virtual void Put(const std::string& property, const MetabaseValue& value) = 0;
    virtual void SetInfo() = 0;
    // The child object of a class and name (GetObject; MetabaseNotFound when there is none), a new one
    // (Create), or its removal (Delete).
    virtual std::unique_ptr<MetabaseObject> Open(const std::string& className, const std::string& name) = 0;
    virtual std::unique_ptr<MetabaseObject> Create(const std::string& className, const std::string& name) = 0;
    virtual void Delete(const std::string& className, const std::string& name) = 0;
    virtual std::vector<std::unique_ptr<MetabaseObject>> Children() = 0;
    // A method of the object (Start, Stop, Pause, Continue, AppCreate2, EnableWebServiceExtension ...).
    virtual void Call(const std::string& method, const std::vector<MetabaseValue>& arguments) = 0;
    // Grows the object's MimeMap list by one entry and writes it back.
    virtual void AddMimeMapEntry(const std::string& extension, const std::string& type) = 0;
};

// Opens the web service object ("IIsWebService") of a server; raises EngineError when it cannot.
using MetabaseConnector = std::function<std::unique_ptr<MetabaseObject>(const std::string& server)>;
// The connection defaults to the system's automation objects; tests stand in a metabase of their own, as
// no test machine has a web server of version 6.
struct Iis6MetabaseLinks {
    MetabaseConnector connect;
};
Iis6MetabaseLinks& MetabaseLinks();
void ResetMetabaseLinks();
// The connection through the system's automation objects.
std::unique_ptr<MetabaseObject> ConnectAutomationMetabase(const std::string& server);
