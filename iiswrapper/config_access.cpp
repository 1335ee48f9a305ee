/*
 * Wraps the COM administration objects so that callers deal in wide texts and owned pointers, and
 * a failing call surfaces as a thrown Failure. A ConfigSession starts COM and creates the manager;
 * callers take a section from it, walk down with Child and Collection, and read or write
 * properties with GetText and SetText. The keyed look-ups share FindIndex, which compares keys as
 * text. Edits stay pending until Commit, and element references should be gone before their
 * session ends.
 */
#include "config_access.h"

#include "ahadmin_wrapper.h"
#include "config_text.h"

#include <oleauto.h>

namespace ahadmin {

namespace {

// An owned BSTR made from a wide text.
class Bstr {
public:
    explicit Bstr(const std::wstring& text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
        if (!b_) throw Failure{static_cast<DWORD>(E_OUTOFMEMORY)};
    }
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }

private:
    BSTR b_;
};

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

// VT_I4 owns no memory, so the result can be passed on as a temporary and needs no VariantClear.
VARIANT IndexVariant(DWORD index) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(index);
    return v;
}

ComRef<apphost::Property> PropertyOf(apphost::Element* element, const std::wstring& name) {
    ComRef<apphost::Property> property;
    // The temporary Bstr lives until the end of the full expression, so the name stays valid for
    // the whole call.
    Check(element->GetPropertyByName(Bstr(name).get(), property.receive()));
    return property;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

// The index of the entry whose key equals value, or -1.
long FindIndex(apphost::ElementCollection* collection, const std::wstring& key, const std::wstring& value,
               ElementRef* found) {
    DWORD count = 0;
    Check(collection->get_Count(&count));
    for (DWORD i = 0; i < count; ++i) {
        ElementRef entry;
        Check(collection->get_Item(IndexVariant(i), entry.receive()));
        // The key is read through GetText, so a numeric key of 7 is compared as "7". The first
        // match wins; the other entries are released at the end of their round.
        if (SameText(GetText(entry.get(), key), value)) {
            if (found) *found = std::move(entry);
            return static_cast<long>(i);
        }
    }
    return -1;
}

} // namespace

void Check(HRESULT hr) {
    if (FAILED(hr)) throw Failure{static_cast<DWORD>(hr)};
}

ConfigSession::ConfigSession() {
    // S_FALSE, for a thread that already has COM in this apartment type, counts as success too and
    // must be balanced by CoUninitialize.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A thread already in another apartment still reaches the objects; only a thread COM started here is
    // uninitialised again.
    comStarted_ = SUCCEEDED(started);
    const HRESULT created =
        CoCreateInstance(apphost::kWritableAdminManagerClass, nullptr, CLSCTX_INPROC_SERVER,
                         apphost::kWritableAdminManagerId, reinterpret_cast<void**>(manager_.receive()));
    if (FAILED(created)) {
        // The destructor does not run when the constructor throws, so COM has to be closed here.
        if (comStarted_) CoUninitialize();
        throw Failure{static_cast<DWORD>(created)};
    }
}

ConfigSession::~ConfigSession() {
    // Members are destroyed only after this body, so the manager is released by hand; otherwise
    // its Release would follow CoUninitialize.
    manager_ = ComRef<apphost::WritableAdminManager>();
    if (comStarted_) CoUninitialize();
}

ElementRef ConfigSession::Section(const std::wstring& name, const std::wstring& path) {
    ElementRef section;
    Check(manager_->GetAdminSection(Bstr(name).get(), Bstr(path).get(), section.receive()));
    return section;
}

void ConfigSession::Commit() { Check(manager_->CommitChanges()); }

ElementRef Child(apphost::Element* element, const std::wstring& name) {
    ElementRef child;
    Check(element->GetElementByName(Bstr(name).get(), child.receive()));
    return child;
}

CollectionRef Collection(apphost::Element* element) {
    CollectionRef collection;
    Check(element->get_Collection(collection.receive()));
    return collection;
}

std::wstring GetText(apphost::Element* element, const std::wstring& property) {
    ComRef<apphost::Property> found = PropertyOf(element, property);
    Variant value;
    Check(found->get_Value(value.get()));
    if (value.get()->vt == VT_EMPTY || value.get()->vt == VT_NULL) return L"";
    // Booleans are spelled out before the general conversion, which without VARIANT_ALPHABOOL
    // would give "-1" and "0".
    if (value.get()->vt == VT_BOOL) return value.get()->boolVal ? L"true" : L"false";
    Check(VariantChangeType(value.get(), value.get(), 0, VT_BSTR));
    const BSTR text = value.get()->bstrVal;
    // A null BSTR is a valid empty string, and the stored length is used instead of searching for
    // a terminator.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

void SetText(apphost::Element* element, const std::wstring& property, const std::wstring& value) {
    ComRef<apphost::Property> found = PropertyOf(element, property);
    Bstr text(value);
    // This VARIANT only borrows the string owned by text. It must not be cleared, or the string
    // would be freed twice.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text.get();
    Check(found->put_Value(v));
}

std::vector<ElementRef> Entries(apphost::ElementCollection* collection) {
    DWORD count = 0;
    Check(collection->get_Count(&count));
    std::vector<ElementRef> entries;
    for (DWORD i = 0; i < count; ++i) {
        ElementRef entry;
        Check(collection->get_Item(IndexVariant(i), entry.receive()));
        entries.push_back(std::move(entry));
    }
    return entries;
}

ElementRef FindEntry(apphost::ElementCollection* collection, const std::wstring& key, const std::wstring& value) {
    ElementRef found;
    FindIndex(collection, key, value, &found);
    return found;
}

ElementRef FindOrAddEntry(apphost::ElementCollection* collection, const std::wstring& elementName,
                          const std::wstring& key, const std::wstring& value) {
    ElementRef found = FindEntry(collection, key, value);
    if (found) return found;
    ElementRef created;
    Check(collection->CreateNewElement(Bstr(elementName).get(), created.receive()));
    // The key is set before the element joins the collection; position -1 appends it at the end.
    // Callers fill in the other properties afterwards through the returned reference.
    SetText(created.get(), key, value);
    Check(collection->AddElement(created.get(), -1));
    return created;
}

bool DeleteEntry(apphost::ElementCollection* collection, const std::wstring& key, const std::wstring& value) {
    // The index holds only while the collection is unchanged, so it is looked up right before the
    // deletion. Only the first match is removed.
    const long index = FindIndex(collection, key, value, nullptr);
    if (index < 0) return false;
    Check(collection->DeleteElement(IndexVariant(static_cast<DWORD>(index))));
    return true;
}

ElementRef SiteById(apphost::Element* sites, long long id) {
    ElementRef site = FindEntry(Collection(sites).get(), L"id", DecimalText(id));
    if (!site) throw Failure{kSiteNotFound};
    return site;
}

} // namespace ahadmin
