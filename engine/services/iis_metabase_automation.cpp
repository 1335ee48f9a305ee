// The metabase through the system's automation objects: "IIS://server/w3svc" bound by its display name
// (the "IIS" name space object parses it), every property and method reached by name.
#include "services/iis_metabase.h"

#include "base/engine_error.h"

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace {

// Converts from the ANSI code page. A length of -1 makes the system count the terminator too, so
// "abc" reports 4 and the last character is cut off again to leave 3.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return L"";
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// Takes an explicit length, so no terminator is counted or needed. Zero returns early because the
// system function rejects a length of 0; this also covers a null BSTR, whose SysStringLen is 0.
std::string Narrow(const wchar_t* text, size_t length) {
    if (length == 0) return "";
    const int size = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// Throws MetabaseNotFound for a missing path and EngineError for the rest. FreeSiteNumber relies
// on the difference to end its search.
[[noreturn]] void Fail(const std::string& what, HRESULT hr) {
    char code[16];
    wsprintfA(code, "%08lX", static_cast<unsigned long>(hr));
    const std::string message = "IIS metabase: " + what + " failed (0x" + code + ")";
    // The metabase answers a path it does not hold as the system's "path not found".
    if (hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) throw MetabaseNotFound(message);
    throw EngineError(message);
}

// Success codes other than S_OK, such as S_FALSE, pass too.
void Check(HRESULT hr, const std::string& what) {
    if (FAILED(hr)) Fail(what, hr);
}

// Owns what the VARIANT holds: VariantClear frees its string or array or releases its interface.
// Whoever keeps an interface pointer beyond this object's life needs a reference of his own.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* get() { return &v_; }

private:
    VARIANT v_;
};

// COM is started for as long as one object of the connection lives.
class ComScope {
public:
    // CoInitialize also succeeds, with S_FALSE, when the thread already runs COM, and that call
    // must be balanced too. When it fails because the thread uses another threading model,
    // CoUninitialize must not follow, hence the flag.
    ComScope() : started_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope() {
        if (started_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool started_;
};

// Overwrites the target without releasing earlier contents, and leaves the caller to call
// VariantClear. Automation's true is VARIANT_TRUE, which is -1, so the bool is not simply copied.
void SetVariant(VARIANT& target, const MetabaseValue& value) {
    VariantInit(&target);
    if (const auto* text = std::get_if<std::string>(&value)) {
        target.vt = VT_BSTR;
        target.bstrVal = SysAllocString(Wide(*text).c_str());
    } else if (const auto* number = std::get_if<int32_t>(&value)) {
        target.vt = VT_I4;
        target.lVal = *number;
    } else {
        target.vt = VT_BOOL;
        target.boolVal = std::get<bool>(value) ? VARIANT_TRUE : VARIANT_FALSE;
    }
}

// Wraps one IDispatch pointer and takes over the caller's reference without AddRef. Objects
// reached from this one share its ComScope, so they may outlive it.
class AutomationObject : public MetabaseObject {
public:
    AutomationObject(std::shared_ptr<ComScope> com, IDispatch* object) : com_(std::move(com)), object_(object) {}
    // Release runs in the body, before the member com_ is destroyed. COM therefore cannot be shut
    // down by the last object while its interface is still held.
    ~AutomationObject() override {
        if (object_) object_->Release();
    }

    std::string Get(const std::string& property) override {
        Variant value;
        Invoke(property, DISPATCH_PROPERTYGET, {}, value.get());
        // Truth values are handled apart, because VariantChangeType without flags would turn them
        // into "-1" and "0". Other types are converted to a string in place.
        if (value.get()->vt == VT_BOOL) return value.get()->boolVal ? "True" : "False";
        Check(VariantChangeType(value.get(), value.get(), 0, VT_BSTR), "reading " + property);
        return Narrow(value.get()->bstrVal, SysStringLen(value.get()->bstrVal));
    }

    void Put(const std::string& property, const MetabaseValue& value) override {
        Invoke(property, DISPATCH_PROPERTYPUT, {value}, nullptr);
    }

    void SetInfo() override { Invoke("SetInfo", DISPATCH_METHOD, {}, nullptr); }

    std::unique_ptr<MetabaseObject> Open(const std::string& className, const std::string& name) override {
        return ObjectResult("GetObject", className, name);
    }
    std::unique_ptr<MetabaseObject> Create(const std::string& className, const std::string& name) override {
        return ObjectResult("Create", className, name);
    }
    void Delete(const std::string& className, const std::string& name) override {
        Invoke("Delete", DISPATCH_METHOD, {className, name}, nullptr);
    }

    std::vector<std::unique_ptr<MetabaseObject>> Children() override {
        Variant enumerator;
        // Asks for the enumerator as property and method at once, since automation objects may
        // offer it as either.
        Check(InvokeId(DISPID_NEWENUM, DISPATCH_PROPERTYGET | DISPATCH_METHOD, nullptr, 0, enumerator.get()),
              "listing children");
        // punkVal is right for both types, as IDispatch derives from IUnknown and the two pointers
        // share the union's storage.
        if (enumerator.get()->vt != VT_UNKNOWN && enumerator.get()->vt != VT_DISPATCH)
            Fail("listing children", E_NOINTERFACE);
        IEnumVARIANT* items = nullptr;
        Check(enumerator.get()->punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)),
              "listing children");
        std::vector<std::unique_ptr<MetabaseObject>> children;
        for (;;) {
            Variant item;
            ULONG fetched = 0;
            if (items->Next(1, item.get(), &fetched) != S_OK || fetched == 0) break;
            if (item.get()->vt == VT_DISPATCH && item.get()->pdispVal) {
                // The Variant drops its reference at the end of this pass, so the new
                // AutomationObject needs one of its own. Items that are no objects are skipped.
                item.get()->pdispVal->AddRef();
                children.push_back(std::make_unique<AutomationObject>(com_, item.get()->pdispVal));
            }
        }
        items->Release();
        return children;
    }

    void Call(const std::string& method, const std::vector<MetabaseValue>& arguments) override {
        Invoke(method, DISPATCH_METHOD, arguments, nullptr);
    }

    // Builds an entry object, reads the current list, copies it into an array one longer, puts the
    // entry last and writes the whole array back. The caller still calls SetInfo.
    void AddMimeMapEntry(const std::string& extension, const std::string& type) override {
        CLSID mimeClass;
        Check(CLSIDFromProgID(L"MimeMap", &mimeClass), "creating a MimeMap entry");
        IDispatch* entry = nullptr;
        Check(CoCreateInstance(mimeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&entry)),
              "creating a MimeMap entry");
        // Takes over the reference from CoCreateInstance and releases it on every way out, also
        // when a later step throws.
        AutomationObject entryObject(com_, entry);
        entryObject.Put("Extension", extension);
        entryObject.Put("MimeType", type);

        Variant old;
        Invoke("MimeMap", DISPATCH_PROPERTYGET, {}, old.get());
        // These start values make the count -1 - 0 + 1 = 0 when the property holds no array, so
        // the new list has just the new entry.
        LONG lower = 0, upper = -1;
        SAFEARRAY* oldArray = (old.get()->vt & VT_ARRAY) ? old.get()->parray : nullptr;
        if (oldArray) {
            SafeArrayGetLBound(oldArray, 1, &lower);
            SafeArrayGetUBound(oldArray, 1, &upper);
        }
        const ULONG count = static_cast<ULONG>(upper - lower + 1);
        SAFEARRAY* grown = SafeArrayCreateVector(VT_VARIANT, 0, count + 1);
        if (!grown) Fail("growing the MimeMap", E_OUTOFMEMORY);
        // Moves the elements to a zero-based array: bounds 1 to 3 give count 3, indexes 1, 2, 3 go
        // to 0, 1, 2 and the new entry goes to 3. SafeArrayPutElement copies, so each temporary is
        // cleared on its own.
        for (ULONG i = 0; i < count; ++i) {
            Variant element;
            LONG from = lower + static_cast<LONG>(i), to = static_cast<LONG>(i);
            if (SUCCEEDED(SafeArrayGetElement(oldArray, &from, element.get())))
                SafeArrayPutElement(grown, &to, element.get());
        }
        Variant added;
        added.get()->vt = VT_DISPATCH;
        added.get()->pdispVal = entry;
        // Both added and entryObject release the entry, so it needs this second reference.
        entry->AddRef();
        LONG last = static_cast<LONG>(count);
        SafeArrayPutElement(grown, &last, added.get());

        Variant array;
        array.get()->vt = VT_ARRAY | VT_VARIANT;
        // From here the Variant owns the array and destroys it, even when the write below throws.
        array.get()->parray = grown;
        DISPID name = Id("MimeMap");
        DISPID named = DISPID_PROPERTYPUT;
        // Calls the object directly because MetabaseValue has no array alternative. A property put
        // must name its value argument DISPID_PROPERTYPUT.
        DISPPARAMS parameters{array.get(), &named, 1, 1};
        Check(object_->Invoke(name, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr,
                              nullptr, nullptr),
              "writing the MimeMap");
    }

private:
    DISPID Id(const std::string& name) {
        // GetIDsOfNames takes non-const strings, so the name needs a writable copy that lives
        // through the call.
        std::wstring wide = Wide(name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        Check(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), "finding " + name);
        return id;
    }

    // The call's result; a failure the object reports through an exception comes back as its own code.
    HRESULT InvokeId(DISPID id, WORD flags, VARIANT* arguments, UINT count, VARIANT* result) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS parameters{arguments, nullptr, count, 0};
        // Automation requires the new value of a property put to be passed as the named argument
        // DISPID_PROPERTYPUT; other calls have none.
        if (flags == DISPATCH_PROPERTYPUT) {
            parameters.rgdispidNamedArgs = &named;
            parameters.cNamedArgs = 1;
        }
        EXCEPINFO exception{};
        HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception, nullptr);
        if (hr == DISP_E_EXCEPTION) {
            // An object may put off filling in the details until asked. If scode holds no failure,
            // DISP_E_EXCEPTION stays the result. The three strings belong to the caller and are
            // freed here.
            if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
            if (FAILED(exception.scode)) hr = exception.scode;
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
        }
        return hr;
    }

    void Invoke(const std::string& name, WORD flags, const std::vector<MetabaseValue>& arguments, VARIANT* result) {
        // The automation order of arguments is the reverse of the call's.
        std::vector<VARIANT> reversed(arguments.size());
        // With a class and a name, the class goes to index 1 and the name to index 0.
        for (size_t i = 0; i < arguments.size(); ++i) SetVariant(reversed[arguments.size() - 1 - i], arguments[i]);
        const HRESULT hr = InvokeId(Id(name), flags, reversed.data(), static_cast<UINT>(reversed.size()), result);
        // The vector does not free what its VARIANTs hold, so they are cleared before Check, which
        // may throw.
        for (VARIANT& argument : reversed) VariantClear(&argument);
        Check(hr, name);
    }

    // Shared by Open and Create. A call that succeeds but returns no object counts as a failure,
    // so the result is never null.
    std::unique_ptr<MetabaseObject> ObjectResult(const std::string& method, const std::string& className,
                                                 const std::string& name) {
        Variant result;
        Invoke(method, DISPATCH_METHOD, {className, name}, result.get());
        if (result.get()->vt != VT_DISPATCH || !result.get()->pdispVal) Fail(method, E_NOINTERFACE);
        IDispatch* object = result.get()->pdispVal;
        // The Variant releases its reference on return, so the new object gets its own.
        object->AddRef();
        return std::make_unique<AutomationObject>(com_, object);
    }

    std::shared_ptr<ComScope> com_;
    IDispatch* object_;
};

} // namespace

std::unique_ptr<MetabaseObject> ConnectAutomationMetabase(const std::string& server) {
    // Declared first, so COM outlives the pointers used below; the returned object then shares the
    // scope and keeps COM running.
    auto com = std::make_shared<ComScope>();
    IBindCtx* context = nullptr;
    Check(CreateBindCtx(0, &context), "connecting to " + server);
    const std::wstring name = Wide("IIS://" + server + "/w3svc");
    ULONG eaten = 0;
    IMoniker* moniker = nullptr;
    HRESULT hr = MkParseDisplayName(context, name.c_str(), &eaten, &moniker);
    IDispatch* service = nullptr;
    if (SUCCEEDED(hr)) {
        hr = moniker->BindToObject(context, nullptr, IID_IDispatch, reinterpret_cast<void**>(&service));
        moniker->Release();
    }
    // The moniker and context are released before Check, which throws if either parsing or binding
    // failed.
    context->Release();
    Check(hr, "connecting to " + server);
    return std::make_unique<AutomationObject>(com, service);
}

namespace {

Iis6MetabaseLinks DefaultMetabaseLinks() {
    Iis6MetabaseLinks links;
    links.connect = ConnectAutomationMetabase;
    return links;
}

} // namespace

Iis6MetabaseLinks& MetabaseLinks() {
    static Iis6MetabaseLinks links = DefaultMetabaseLinks();
    return links;
}

// Assigns into the existing object, so references obtained from MetabaseLinks() stay valid and see
// the default connection again.
void ResetMetabaseLinks() { MetabaseLinks() = DefaultMetabaseLinks(); }
