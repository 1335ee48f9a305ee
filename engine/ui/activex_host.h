// A small host for one in-place ActiveX control inside a window of ours: it creates the control, gives it
// a site that places it in the parent window, and reaches its properties and methods through IDispatch.
#pragma once

#include <windows.h>

#include <ole2.h>

#include <string>

namespace ui {

class ActiveXSite;

class ActiveXHost {
public:
    ActiveXHost() = default;
    ~ActiveXHost();
    ActiveXHost(const ActiveXHost&) = delete;
    ActiveXHost& operator=(const ActiveXHost&) = delete;

    // Creates the control of the class inside parent at rect (client coordinates) and activates it in
    // place. The result is the system's: REGDB_E_CLASSNOTREG when the class is not registered.
    HRESULT Create(const CLSID& clsid, HWND parent, const RECT& rect);
    void Destroy();
    bool Exists() const { return object_ != nullptr; }
    // The control's own window once it is active; nullptr when it has none.
    HWND Window() const;
    void SetBounds(const RECT& rect);

    HRESULT PutProperty(DISPID id, VARIANT& value);
    HRESULT GetProperty(const wchar_t* name, VARIANT& value);
    HRESULT CallMethod(const wchar_t* name);

private:
    HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result);
    HRESULT IdOf(const wchar_t* name, DISPID& id);

    IOleObject* object_ = nullptr;
    IDispatch* dispatch_ = nullptr;
    ActiveXSite* site_ = nullptr;
    bool oleStarted_ = false;
};

} // namespace ui
