// Reading and changing the application host configuration through the administration objects: one
// session per export (COM started, the writable manager created, changes committed at the end), and the
// keyed look-ups of sites, bindings, applications, folders and pools. A failing call throws Failure.
#pragma once

#include "apphost_interfaces.h"

#include <string>
#include <vector>

namespace ahadmin {

// Why an export fails: a code for SetLastError (an HRESULT, a Win32 code or one of the wrapper's own).
struct Failure {
    DWORD code;
};

// Throws Failure{hr} when hr reports failure.
void Check(HRESULT hr);

// An owned interface pointer.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ~ComRef() { Reset(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** receive() {
        Reset();
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* p_ = nullptr;
};

using ElementRef = ComRef<apphost::Element>;
using CollectionRef = ComRef<apphost::ElementCollection>;

// Configuration path of the server-wide sections.
inline constexpr const wchar_t* kAppHostPath = L"MACHINE/WEBROOT/APPHOST";

class ConfigSession {
public:
    ConfigSession();
    ~ConfigSession();
    ConfigSession(const ConfigSession&) = delete;
    ConfigSession& operator=(const ConfigSession&) = delete;

    ElementRef Section(const std::wstring& name, const std::wstring& path = kAppHostPath);
    void Commit();

private:
    bool comStarted_ = false;
    ComRef<apphost::WritableAdminManager> manager_;
};

ElementRef Child(apphost::Element* element, const std::wstring& name);
CollectionRef Collection(apphost::Element* element);
std::wstring GetText(apphost::Element* element, const std::wstring& property);
void SetText(apphost::Element* element, const std::wstring& property, const std::wstring& value);

// The entries of a collection, in order.
std::vector<ElementRef> Entries(apphost::ElementCollection* collection);
// The entry whose key property equals value (letter case ignored); empty when there is none.
ElementRef FindEntry(apphost::ElementCollection* collection, const std::wstring& key, const std::wstring& value);
// That entry, or a new entry of elementName with the key set, added to the collection.
ElementRef FindOrAddEntry(apphost::ElementCollection* collection, const std::wstring& elementName,
                          const std::wstring& key, const std::wstring& value);
// Removes the entry; false when there is none.
bool DeleteEntry(apphost::ElementCollection* collection, const std::wstring& key, const std::wstring& value);

// The site element of "system.applicationHost/sites" whose "id" is the number; Failure{kSiteNotFound}
// when there is none.
ElementRef SiteById(apphost::Element* sites, long long id);

} // namespace ahadmin
