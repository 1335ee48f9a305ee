/*
 * Runs one in-place COM control through a site object that tells it which window and rectangle to
 * use. Create starts OLE, makes the control, connects the site and only then activates it; Destroy
 * undoes this and also serves as cleanup for a failed or repeated Create. The host and the control
 * share the site by reference count, so it can outlive the host's use of it. Property and method
 * calls go through the control's IDispatch, by way of the private Invoke.
 */
#include "ui/activex_host.h"

namespace ui {

// The control's view of its container: one window to live in, at one place, with no frame tools.
class ActiveXSite : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    ActiveXSite(HWND parent, const RECT& rect) : parent_(parent), rect_(rect) {}
    virtual ~ActiveXSite() = default;

    void SetRect(const RECT& rect) { rect_ = rect; }
    // The control may still hold references after the host lets go; from here on GetWindow fails
    // and CanInPlaceActivate answers S_FALSE instead of handing out the old parent.
    void Detach() { parent_ = nullptr; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each base has its own vtable pointer, so the cast must pick the one matching the
        // requested interface. IUnknown is reachable through all three bases; answering it through
        // IOleClientSite every time keeps the object's COM identity stable.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
            *out = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite))
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(iid, IID_IOleInPlaceFrame) || IsEqualIID(iid, IID_IOleInPlaceUIWindow))
            *out = static_cast<IOleInPlaceFrame*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        // The site must live on the heap, as the last Release deletes it; left is a local copy
        // because refs_ is gone by the return.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        if (container) *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = parent_;
        return parent_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return parent_ ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        if (frame) {
            *frame = this;
            // The caller receives a counted reference to the frame and releases it when done.
            AddRef();
        }
        if (document) *document = nullptr;
        if (position) *position = rect_;
        // Clip and position are the same rectangle, so the control may draw over its whole area.
        if (clip) *clip = rect_;
        if (info) {
            info->fMDIApp = FALSE;
            info->hwndFrame = parent_;
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
        if (rect) rect_ = *rect;
        return S_OK;
    }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: no tool space, menus or status line to share.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    // Starts at 1 for the creator, which Destroy gives back with its Release.
    LONG refs_ = 1;
    HWND parent_;
    RECT rect_;
};

ActiveXHost::~ActiveXHost() { Destroy(); }

HRESULT ActiveXHost::Create(const CLSID& clsid, HWND parent, const RECT& rect) {
    Destroy();
    const HRESULT started = OleInitialize(nullptr);
    // S_FALSE, meaning OLE was already started on this thread, counts as success and also needs
    // its own OleUninitialize. A failed start must not be balanced by one.
    oleStarted_ = SUCCEEDED(started);
    HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&object_));
    if (FAILED(result)) {
        object_ = nullptr;
        Destroy();
        return result;
    }
    site_ = new ActiveXSite(parent, rect);
    // The site has to be set before the activation verb, since the control asks it for its window
    // and rectangle while activating.
    object_->SetClientSite(site_);
    // A control without IDispatch is still hosted; dispatch_ stays null and property and method
    // calls then return E_NOINTERFACE.
    object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
    result = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, parent, &rect);
    // A control that fails to activate is torn down at once, so Exists is false after any failed
    // Create.
    if (FAILED(result)) Destroy();
    return result;
}

// The order matters: the control is closed and told to drop its site while its interfaces are
// still held, then those are released, then the site. OleUninitialize comes last because it may
// unload the control's library. Every member is reset, so a second call does nothing.
void ActiveXHost::Destroy() {
    if (object_) {
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
    }
    if (dispatch_) dispatch_->Release();
    if (object_) object_->Release();
    dispatch_ = nullptr;
    object_ = nullptr;
    if (site_) {
        site_->Detach();
        site_->Release();
        site_ = nullptr;
    }
    if (oleStarted_) OleUninitialize();
    oleStarted_ = false;
}

HWND ActiveXHost::Window() const {
    if (!object_) return nullptr;
    IOleInPlaceObject* inPlace = nullptr;
    if (FAILED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) || !inPlace)
        return nullptr;
    // Stays null when the control reports no window, as GetWindow's own result is not looked at.
    HWND window = nullptr;
    inPlace->GetWindow(&window);
    inPlace->Release();
    return window;
}

void ActiveXHost::SetBounds(const RECT& rect) {
    if (!object_) return;
    // The site is updated first, so a control that asks for its window context during or after the
    // move gets the new rectangle.
    if (site_) site_->SetRect(rect);
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) && inPlace) {
        inPlace->SetObjectRects(&rect, &rect);
        inPlace->Release();
    }
}

HRESULT ActiveXHost::Invoke(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result) {
    if (!dispatch_) return E_NOINTERFACE;
    EXCEPINFO exception{};
    UINT badArgument = 0;
    const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, &badArgument);
    // A callee that raises an exception hands these strings over to the caller, who must free
    // them. Only the HRESULT goes back, so their text is dropped.
    if (exception.bstrSource) SysFreeString(exception.bstrSource);
    if (exception.bstrDescription) SysFreeString(exception.bstrDescription);
    if (exception.bstrHelpFile) SysFreeString(exception.bstrHelpFile);
    return hr;
}

HRESULT ActiveXHost::IdOf(const wchar_t* name, DISPID& id) {
    if (!dispatch_) return E_NOINTERFACE;
    // GetIDsOfNames takes non-const strings but only reads them, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

HRESULT ActiveXHost::PutProperty(DISPID id, VARIANT& value) {
    // IDispatch requires the new value of a property put to be passed as a named argument with
    // this special id; hence one argument, one of them named.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    return Invoke(id, DISPATCH_PROPERTYPUT, params, nullptr);
}

// The id is looked up afresh on each call. What arrives in value belongs to the caller, who clears
// it.
HRESULT ActiveXHost::GetProperty(const wchar_t* name, VARIANT& value) {
    DISPID id = 0;
    HRESULT hr = IdOf(name, id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return Invoke(id, DISPATCH_PROPERTYGET, none, &value);
}

HRESULT ActiveXHost::CallMethod(const wchar_t* name) {
    DISPID id = 0;
    HRESULT hr = IdOf(name, id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The null result pointer tells the control that a return value is not wanted.
    return Invoke(id, DISPATCH_METHOD, none, nullptr);
}

} // namespace ui
