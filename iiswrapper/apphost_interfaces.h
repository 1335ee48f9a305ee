// The application host administration objects of IIS 7 and later, declared here from the few methods the
// wrapper needs (the objects' full method tables are kept in order, since a call goes through its slot).
// The test build registers a fake server of the same class; it shares these method tables but declares
// its identifiers on its own, so the two can be compared.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace apphost {

// {2B72133B-3F5B-4602-8952-803546CE3344}
inline constexpr CLSID kWritableAdminManagerClass = {
    0x2b72133b, 0x3f5b, 0x4602, {0x89, 0x52, 0x80, 0x35, 0x46, 0xce, 0x33, 0x44}};
// {9BE77978-73ED-4A9A-87FD-13F09FEC1B13}
inline constexpr IID kAdminManagerId = {0x9be77978, 0x73ed, 0x4a9a, {0x87, 0xfd, 0x13, 0xf0, 0x9f, 0xec, 0x1b, 0x13}};
// {FA7660F6-7B3F-4237-A8BF-ED0AD0DCBBD9}
inline constexpr IID kWritableAdminManagerId = {
    0xfa7660f6, 0x7b3f, 0x4237, {0xa8, 0xbf, 0xed, 0x0a, 0xd0, 0xdc, 0xbb, 0xd9}};
// {64FF8CCC-B287-4DAE-B08A-A72CBF45F453}
inline constexpr IID kElementId = {0x64ff8ccc, 0xb287, 0x4dae, {0xb0, 0x8a, 0xa7, 0x2c, 0xbf, 0x45, 0xf4, 0x53}};
// {C8550BFF-5281-4B1E-AC34-99B6FA38464D}
inline constexpr IID kElementCollectionId = {
    0xc8550bff, 0x5281, 0x4b1e, {0xac, 0x34, 0x99, 0xb6, 0xfa, 0x38, 0x46, 0x4d}};
// {ED35F7A1-5024-4E7B-A44D-07DDAF4B524D}
inline constexpr IID kPropertyId = {0xed35f7a1, 0x5024, 0x4e7b, {0xa4, 0x4d, 0x07, 0xdd, 0xaf, 0x4b, 0x52, 0x4d}};

struct Element;
struct ElementCollection;
struct Property;

// Everything the wrapper never calls is passed through as an opaque interface pointer.
using Opaque = IUnknown;

struct Property : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StringValue(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Exception(Opaque** exception) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMetadata(BSTR type, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMetadata(BSTR type, VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Schema(Opaque** schema) = 0;
};

struct ElementCollection : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Count(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, Element** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddElement(Element* element, INT position) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteElement(VARIANT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateNewElement(BSTR name, Element** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Schema(Opaque** schema) = 0;
};

struct Element : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Collection(ElementCollection** collection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Properties(Opaque** properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ChildElements(Opaque** children) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMetadata(BSTR type, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMetadata(BSTR type, VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Schema(Opaque** schema) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetElementByName(BSTR name, Element** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyByName(BSTR name, Property** property) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Methods(Opaque** methods) = 0;
};

struct AdminManager : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAdminSection(BSTR sectionName, BSTR path, Element** section) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMetadata(BSTR type, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMetadata(BSTR type, VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ConfigManager(Opaque** manager) = 0;
};

struct WritableAdminManager : AdminManager {
    virtual HRESULT STDMETHODCALLTYPE CommitChanges() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CommitPath(BSTR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CommitPath(BSTR path) = 0;
};

} // namespace apphost
