// A fake application host administration server: an in-process COM server of the writable admin manager's
// class, registered by the tests in the prefix. It keeps the configuration in the file that the variable
// KVT_FAKE_IIS_STATE names (committed changes only) and logs every section asked for and every commit
// beside it (".log"). Without that variable it refuses to be created, as an unreachable server would.
#include "apphost_ids.h"
#include "apphost_interfaces.h"
#include "config_state.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using fakeiis::ConfigState;
using fakeiis::Node;

LONG g_objects = 0;

// Converts in two passes, first for the size and then for the bytes. The explicit length means no
// terminator is counted. Empty input returns early because the conversion call treats a length of
// 0 as an error.
std::string Narrow(const wchar_t* text, size_t length) {
    if (!text || length == 0) return "";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr, nullptr);
    return narrow;
}
// A null BSTR counts as an empty string. The length comes from the BSTR's prefix, so embedded
// zeros are kept.
std::string Narrow(BSTR text) { return Narrow(text, text ? SysStringLen(text) : 0); }

// The caller owns the result and must free it with SysFreeString. SysAllocStringLen adds the
// terminator itself, so length counts only the text.
BSTR Bstr(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result, length);
    return result;
}

std::string StatePath() {
    char buffer[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("KVT_FAKE_IIS_STATE", buffer, MAX_PATH);
    // On success the call returns the length without the terminator; when the buffer is too small
    // it returns the size needed. An unset, empty or overlong variable therefore gives "".
    return length && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

// Opens and closes the file for each line, so another process can read the line as soon as this
// returns.
void Log(const std::string& line) {
    const std::string path = StatePath();
    if (path.empty()) return;
    if (FILE* file = std::fopen((path + ".log").c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// IUnknown for one interface and, when given, the one it derives from.
template <class Interface>
class Unknown : public Interface {
public:
    // base names an interface that Interface itself derives from. Its default repeats
    // IID_IUnknown, which adds nothing to what QueryInterface accepts.
    explicit Unknown(const IID& id, const IID& base = IID_IUnknown) : id_(id), base_(base) {
        InterlockedIncrement(&g_objects);
    }
    // Must be virtual because Release deletes the object through this class, and derived classes
    // hold strings and shared nodes.
    virtual ~Unknown() { InterlockedDecrement(&g_objects); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // All accepted ids get the same pointer, since the interfaces form a single inheritance
        // chain.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, id_) || IsEqualIID(riid, base_)) {
            *object = this;
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        // Uses the local copy because the object may already be deleted.
        return static_cast<ULONG>(left);
    }

private:
    // Starts at 1 for the creator. The methods below therefore return a new object without AddRef,
    // and the caller's Release destroys it.
    LONG refs_ = 1;
    IID id_;
    IID base_;
};

// A view of one named property, not a copy: reads and writes go straight to the shared node, so
// two objects for the same name see each other's changes.
class FakeProperty : public Unknown<apphost::Property> {
public:
    FakeProperty(std::shared_ptr<Node> node, std::string name)
        : Unknown(fakeiis::kPropertyId), node_(std::move(node)), name_(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
        *name = Bstr(name_);
        return S_OK;
    }
    // A property that was never set reads as an empty string with S_OK, not as an error or an
    // empty VARIANT.
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) override {
        VariantInit(value);
        value->vt = VT_BSTR;
        value->bstrVal = Bstr(node_->Get(name_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) override {
        VARIANT text;
        VariantInit(&text);
        // Values are kept as text, so a VT_I4 of 80 is stored as "80". A value that cannot be
        // converted leaves the node unchanged. The caller still owns value; only the converted
        // copy is cleared here.
        const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        node_->Set(name_, Narrow(text.bstrVal));
        VariantClear(&text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StringValue(BSTR* value) override {
        *value = Bstr(node_->Get(name_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Exception(apphost::Opaque**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMetadata(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMetadata(BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Schema(apphost::Opaque**) override { return E_NOTIMPL; }

private:
    std::shared_ptr<Node> node_;
    std::string name_;
};

// The collection methods that create or read elements are defined after FakeElement, where that
// class is complete.
class FakeElement;

// Shows the entries of the node it shares with its element, so it has no list of its own.
class FakeCollection : public Unknown<apphost::ElementCollection> {
public:
    explicit FakeCollection(std::shared_ptr<Node> node)
        : Unknown(fakeiis::kElementCollectionId), node_(std::move(node)) {}
    HRESULT STDMETHODCALLTYPE get_Count(DWORD* count) override {
        *count = static_cast<DWORD>(node_->entries.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, apphost::Element** element) override;
    HRESULT STDMETHODCALLTYPE AddElement(apphost::Element* element, INT position) override;
    // Takes only a zero-based VT_I4 index. Later entries move down: after index 0 is deleted, the
    // old entry 1 is at 0, so a loop that deletes should run from the end. Elements already handed
    // out keep their node alive but detached from the collection.
    HRESULT STDMETHODCALLTYPE DeleteElement(VARIANT index) override {
        if (index.vt != VT_I4 || index.lVal < 0 || static_cast<size_t>(index.lVal) >= node_->entries.size())
            return E_INVALIDARG;
        node_->entries.erase(node_->entries.begin() + index.lVal);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clear() override {
        node_->entries.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateNewElement(BSTR name, apphost::Element** element) override;
    HRESULT STDMETHODCALLTYPE get_Schema(apphost::Opaque**) override { return E_NOTIMPL; }

private:
    std::shared_ptr<Node> node_;
};

// Wraps a node that other elements may wrap too. Releasing the wrapper does not touch the
// configuration, because the node lives on in the tree.
class FakeElement : public Unknown<apphost::Element> {
public:
    explicit FakeElement(std::shared_ptr<Node> node) : Unknown(fakeiis::kElementId), node_(std::move(node)) {}
    // Lets AddElement put this very node into a collection instead of a copy.
    const std::shared_ptr<Node>& node() const { return node_; }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
        *name = Bstr(node_->name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Collection(apphost::ElementCollection** collection) override {
        *collection = new FakeCollection(node_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Properties(apphost::Opaque**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ChildElements(apphost::Opaque**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMetadata(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMetadata(BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Schema(apphost::Opaque**) override { return E_NOTIMPL; }
    // A missing child is created, so asking for one succeeds and also adds it to the tree, and the
    // next commit saves it.
    HRESULT STDMETHODCALLTYPE GetElementByName(BSTR name, apphost::Element** element) override {
        *element = new FakeElement(node_->Child(Narrow(name)));
        return S_OK;
    }
    // Does not check that the property exists. The node gains it only when put_Value is called.
    HRESULT STDMETHODCALLTYPE GetPropertyByName(BSTR name, apphost::Property** property) override {
        *property = new FakeProperty(node_, Narrow(name));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Methods(apphost::Opaque**) override { return E_NOTIMPL; }

private:
    std::shared_ptr<Node> node_;
};

// Each call makes a new wrapper around the same node, so changes made through it reach the stored
// entry.
HRESULT FakeCollection::get_Item(VARIANT index, apphost::Element** element) {
    if (index.vt != VT_I4 || index.lVal < 0 || static_cast<size_t>(index.lVal) >= node_->entries.size())
        return E_INVALIDARG;
    *element = new FakeElement(node_->entries[static_cast<size_t>(index.lVal)]);
    return S_OK;
}

// Ignores the requested position and appends. The cast requires an element made by this server.
// Since the node is shared, properties set on the element after this call still belong to the
// entry.
HRESULT FakeCollection::AddElement(apphost::Element* element, INT) {
    if (!element) return E_POINTER;
    node_->entries.push_back(static_cast<FakeElement*>(element)->node());
    return S_OK;
}

// The new node belongs to no collection until AddElement is called, so releasing the element
// before that discards it.
HRESULT FakeCollection::CreateNewElement(BSTR name, apphost::Element** element) {
    auto node = std::make_shared<Node>();
    node->name = Narrow(name);
    *element = new FakeElement(node);
    return S_OK;
}

// Holds one loaded copy of the configuration. Every section it returns is part of that copy, and
// changes are lost with the manager unless CommitChanges runs first.
class FakeManager : public Unknown<apphost::WritableAdminManager> {
public:
    FakeManager(std::string path, ConfigState state)
        : Unknown(fakeiis::kWritableAdminManagerId, fakeiis::kAdminManagerId), path_(std::move(path)), state_(std::move(state)) {}
    // Logs before the lookup. A section that does not exist yet is created empty, so a caller gets
    // an element for any name and path, and a later commit writes that section too.
    HRESULT STDMETHODCALLTYPE GetAdminSection(BSTR sectionName, BSTR path, apphost::Element** section) override {
        Log("GetAdminSection " + Narrow(sectionName) + " " + Narrow(path));
        *section = new FakeElement(state_.Section(Narrow(path), Narrow(sectionName)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMetadata(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMetadata(BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ConfigManager(apphost::Opaque**) override { return E_NOTIMPL; }
    // Rewrites the whole file from memory. The log line is written first, so it records the
    // attempt even when the write fails.
    HRESULT STDMETHODCALLTYPE CommitChanges() override {
        Log("CommitChanges");
        return fakeiis::WriteTextFile(path_, state_.Save()) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE get_CommitPath(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_CommitPath(BSTR) override { return E_NOTIMPL; }

private:
    std::string path_;
    ConfigState state_;
};

// Has one static instance, so its reference counts are constants and Release deletes nothing. That
// is why QueryInterface hands out the pointer without AddRef.
class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        const std::string path = StatePath();
        if (path.empty()) return HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE);
        std::string text;
        // A file that cannot be opened leaves text empty, and the manager then starts with no
        // sections.
        fakeiis::ReadTextFile(path, text);
        FakeManager* manager = new FakeManager(path, ConfigState::Load(text));
        const HRESULT hr = manager->QueryInterface(riid, object);
        // Drops the creator's reference. After a successful QueryInterface the count goes from 2
        // to 1, which the caller owns; after a failed one it goes from 1 to 0 and the manager is
        // deleted.
        manager->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

// Answers for the one class id only and lets the factory check the requested interface.
extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!IsEqualCLSID(clsid, fakeiis::kWritableAdminManagerClass)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

// Stays loaded: the tests count on one image for the whole process.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }
