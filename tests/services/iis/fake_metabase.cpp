/*
 * Keeps a metabase in memory behind handles that hold just a path and a reference to the shared
 * FakeMetabase. Data is looked up in the object map at each access, so two handles to one path see
 * the same properties and a test can seed or inspect them directly. A key found in the failing set
 * makes a call raise, and changes such as Put, Create and Delete leave lines in the log. The scope
 * class swaps the global connector for one that hands out the root object, and puts the former one
 * back.
 */
#include "fake_metabase.h"

#include "base/engine_error.h"

#include <algorithm>

namespace {

std::string ValueText(const MetabaseValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
    return std::get<bool>(value) ? "True" : "False";
}

class FakeObject : public MetabaseObject {
public:
    FakeObject(FakeMetabase& metabase, std::string path) : metabase_(metabase), path_(std::move(path)) {}

    std::string Get(const std::string& property) override {
        FailWhen(path_ + ":" + property);
        if (property == "Class") return Data().className;
        // The name is the last path segment: "w3svc/1" gives "1". Without a slash rfind gives
        // npos, npos + 1 wraps to 0 and the whole "w3svc" comes back.
        if (property == "Name") return path_.substr(path_.rfind('/') + 1);
        auto found = Data().properties.find(property);
        if (found == Data().properties.end()) throw EngineError("no property " + property);
        return found->second;
    }
    void Put(const std::string& property, const MetabaseValue& value) override {
        FailWhen(path_ + ":" + property);
        metabase_.log.push_back("Put " + path_ + " " + property + "=" + ValueText(value));
        Data().properties[property] = ValueText(value);
    }
    void SetInfo() override {
        FailWhen(path_ + ":SetInfo");
        metabase_.log.push_back("SetInfo " + path_);
    }
    std::unique_ptr<MetabaseObject> Open(const std::string& className, const std::string& name) override {
        const std::string child = path_ + "/" + name;
        FailWhen(child);
        auto found = metabase_.objects.find(child);
        // An object of another class counts as not there. This raises MetabaseNotFound, while a
        // refusal raises a plain EngineError, so a caller can tell a free path from an unreadable
        // one.
        if (found == metabase_.objects.end() || found->second.className != className)
            throw MetabaseNotFound("no object " + child);
        return std::make_unique<FakeObject>(metabase_, child);
    }
    std::unique_ptr<MetabaseObject> Create(const std::string& className, const std::string& name) override {
        const std::string child = path_ + "/" + name;
        FailWhen(child + ":Create");
        metabase_.log.push_back("Create " + className + " " + child);
        // An entry that already exists keeps its properties and gets just the class, so a test can
        // seed values that a new site will show.
        metabase_.objects[child].className = className;
        return std::make_unique<FakeObject>(metabase_, child);
    }
    void Delete(const std::string& className, const std::string& name) override {
        const std::string child = path_ + "/" + name;
        metabase_.log.push_back("Delete " + className + " " + child);
        FailWhen(child + ":Delete");
        metabase_.objects.erase(child);
    }
    std::vector<std::unique_ptr<MetabaseObject>> Children() override {
        FailWhen(path_ + ":Children");
        std::vector<std::unique_ptr<MetabaseObject>> children;
        // Keeps direct children: for "w3svc", "w3svc/1" passes and "w3svc/1/Root" is dropped for
        // its further slash.
        for (const auto& [path, data] : metabase_.objects)
            if (path.rfind(path_ + "/", 0) == 0 && path.find('/', path_.size() + 1) == std::string::npos)
                children.push_back(std::make_unique<FakeObject>(metabase_, path));
        return children;
    }
    void Call(const std::string& method, const std::vector<MetabaseValue>& arguments) override {
        std::string line = "Call ";
        line.append(path_).append(" ").append(method);
        for (const MetabaseValue& argument : arguments) line.append(" ").append(ValueText(argument));
        metabase_.log.push_back(line);
        FailWhen(path_ + ":" + method);
    }
    void AddMimeMapEntry(const std::string& extension, const std::string& type) override {
        Data().mimeMap.push_back(extension + "=" + type);
    }

private:
    // A missing path gets an empty entry here, so using a handle after its object's Delete brings
    // the entry back without a class.
    FakeMetabaseObjectData& Data() { return metabase_.objects[path_]; }
    void FailWhen(const std::string& what) {
        if (metabase_.failing.count(what)) throw EngineError("fake metabase refuses " + what);
    }

    FakeMetabase& metabase_;
    std::string path_;
};

// One slot for the saved connector, so scopes must not be nested: an inner one would overwrite
// what the outer has to restore.
MetabaseConnector g_saved;

} // namespace

FakeMetabase::FakeMetabase() { objects["w3svc"].className = "IIsWebService"; }

void FakeMetabase::AddSite(int number, const std::string& comment, const std::string& status) {
    FakeMetabaseObjectData& site = objects["w3svc/" + std::to_string(number)];
    site.className = "IIsWebServer";
    site.properties["ServerComment"] = comment;
    site.properties["Status"] = status;
}

MetabaseConnector FakeMetabase::Connector() {
    // The lambda holds this, so the FakeMetabase must outlive the connector.
    return [this](const std::string& server) -> std::unique_ptr<MetabaseObject> {
        servers.push_back(server);
        if (failing.count("connect")) throw EngineError("The server \"" + server + "\" cannot be reached");
        return std::make_unique<FakeObject>(*this, "w3svc");
    };
}

FakeMetabaseScope::FakeMetabaseScope(FakeMetabase& metabase) {
    g_saved = MetabaseLinks().connect;
    MetabaseLinks().connect = metabase.Connector();
}

FakeMetabaseScope::~FakeMetabaseScope() { MetabaseLinks().connect = g_saved; }
