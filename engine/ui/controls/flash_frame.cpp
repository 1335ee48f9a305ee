/*
 * Keeps a movie player control inside a panel and brings it through loading, playing and window
 * changes. LoadMovie stores a movie as pending; StartPending takes it up as soon as a window
 * exists, and LoadMovieNow creates the player, insists on a complete load, then sizes and places
 * it. BeforeDestroy puts a live movie back into the pending fields, so AfterCreate can start it
 * again. The control is reached through the Player interface, and flash_ may be null at any time
 * between these steps.
 */
#include "ui/controls/flash_frame.h"

#include "base/message_table.h"
#include "base/path_utils.h"
#include "base/win_handles.h"
#include "ui/activex_host.h"
#include "ui/controls/swf_header.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"

#include <winver.h>

#include <vector>

namespace ui {

namespace {

// The player's class: {D27CDB6E-AE6D-11CF-96B8-444553540000}.
constexpr CLSID kPlayerClass = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr DISPID kMovieProperty = 102;
constexpr DISPID kLoopProperty = 106;
// As a signed number this is -1, which is how ShippedPlayerIsNewer recognises it.
constexpr uint32_t kNoVersion = 0xFFFFFFFFu;
constexpr int kMessageNoPlayer = 65;

class ActiveXPlayer : public FlashFrame::Player {
public:
    long Create(HWND parent, const RECT& rect) override { return host_.Create(kPlayerClass, parent, rect); }
    bool Exists() const override { return host_.Exists(); }
    void Destroy() override { host_.Destroy(); }
    bool SetMovie(const std::string& movie) override {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        // The BSTR belongs to this method, so it is freed after the put whether that succeeded or
        // not.
        value.bstrVal = SysAllocString(Wide(movie).c_str());
        const HRESULT hr = host_.PutProperty(kMovieProperty, value);
        SysFreeString(value.bstrVal);
        return SUCCEEDED(hr);
    }
    int PercentLoaded() override {
        VARIANT value;
        VariantInit(&value);
        if (FAILED(host_.GetProperty(L"PercentLoaded", value))) return 0;
        // The number is accepted as a 32-bit or 16-bit integer. Any other type counts as 0, which
        // LoadMovieNow takes as not loaded.
        const int percent = value.vt == VT_I4 ? static_cast<int>(value.lVal) : value.vt == VT_I2 ? value.iVal : 0;
        return percent;
    }
    bool SetLoop(bool loop) override {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BOOL;
        // VARIANT_TRUE is -1 rather than 1, so the bool is mapped and not simply cast.
        value.boolVal = loop ? VARIANT_TRUE : VARIANT_FALSE;
        return SUCCEEDED(host_.PutProperty(kLoopProperty, value));
    }
    void Call(const wchar_t* method) override { host_.CallMethod(method); }
    HWND Window() const override { return host_.Window(); }
    void SetBounds(const RECT& rect) override { host_.SetBounds(rect); }

private:
    static std::wstring Wide(const std::string& text) {
        // With -1 as input length the count includes the terminator: "abc" gives 4, and the resize
        // below cuts the result back to 3. A failed conversion gives 0 and ends as an empty
        // string.
        const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
        std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
        if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
        wide.resize(wcslen(wide.c_str()));
        return wide;
    }
    ActiveXHost host_;
};

std::unique_ptr<FlashFrame::Player> NewActiveXPlayer() { return std::make_unique<ActiveXPlayer>(); }

// Returns a reference to the one shared factory, so SetPlayerFactory replaces it for players
// created afterwards; a player already made is not touched.
FlashFrame::PlayerFactory& Factory() {
    static FlashFrame::PlayerFactory factory = NewActiveXPlayer;
    return factory;
}

// These two results lead CreateFlash to register the player and try again; other failures raise an
// error there.
bool IsUnregisteredClass(long result) { return result == REGDB_E_CLASSNOTREG || result == CLASS_E_CLASSNOTAVAILABLE; }

// The full 64-bit version of a file; 0 without version data.
uint64_t FileVersionFull(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return 0;
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return 0;
    void* fixed = nullptr;
    UINT length = 0;
    // The fixed block lies inside info, so it must be read before that buffer goes away.
    if (!VerQueryValueA(info.data(), "\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO)) return 0;
    const auto* version = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    return (static_cast<uint64_t>(version->dwFileVersionMS) << 32) | version->dwFileVersionLS;
}

bool FileThere(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A directory of that name does not count as the file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

FlashFrameGlobals& FlashFrameState() {
    static FlashFrameGlobals globals;
    return globals;
}

std::string ReadSwfHeader(const std::string& movie) {
    // Other readers may share the file; a writer could change the size under us.
    script::UniqueHandle file(CreateFileA(movie.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return {};
    std::string start(kSwfProbeBytes, '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), start.data(), static_cast<DWORD>(start.size()), &read, nullptr)) return {};
    // A file shorter than the probe leaves fewer bytes, so the header parser sees the length
    // really read.
    start.resize(read);
    return SwfHeaderFromStart(start);
}

int GetSwfWidth(const std::string& header) { return SwfWidth(header); }
int GetSwfHeight(const std::string& header) { return SwfHeight(header); }

uint32_t FileVersionHigh(const std::string& path) {
    const uint64_t version = FileVersionFull(path);
    return version ? static_cast<uint32_t>(version >> 32) : kNoVersion;
}

const ClassInfo& FlashFrame::StaticClass() {
    static const ClassInfo info = [] {
        ClassInfo c{"TFlashFrame", &Panel::StaticClass(), {}, Creator<FlashFrame>()};
        c.properties = {
            Ord("AutoRegisterFlash", &FlashFrame::AutoRegisterFlash, &FlashFrame::SetAutoRegisterFlash, PropKind::Boolean),
            Ord("AutoScale", &FlashFrame::AutoScale, &FlashFrame::SetAutoScale, PropKind::Boolean),
            Ord("AutoSize", &FlashFrame::AutoSize, &FlashFrame::SetAutoSize, PropKind::Boolean),
            Ord("Loop", &FlashFrame::Loop, &FlashFrame::SetLoop, PropKind::Boolean),
        };
        return c;
    }();
    return info;
}

FlashFrame::FlashFrame(Component* owner) : Panel(StaticClass(), owner) {
    SetBevelInner(BevelCut::None);
    SetBevelOuter(BevelCut::None);
}

FlashFrame::~FlashFrame() { FreeFlash(); }

// A null factory brings back the ActiveX player.
void FlashFrame::SetPlayerFactory(PlayerFactory factory) { Factory() = factory ? factory : NewActiveXPlayer; }

// Both tests are needed, since flash_ is set before its control has been created.
bool FlashFrame::HasFlash() const { return flash_ && flash_->Exists(); }

HWND FlashFrame::FlashWindow() const { return HasFlash() ? flash_->Window() : nullptr; }

// A second call finds flash_ null and does nothing, so the failure paths may call this freely.
void FlashFrame::FreeFlash() {
    if (flash_) flash_->Destroy();
    flash_.reset();
}

void FlashFrame::Fail() {
    FreeFlash();
    SetCaption(SetupMessages[kMessageNoPlayer]);
}

// Before the window exists the panel's own size stands in, with its origin at 0, 0.
RECT FlashFrame::ClientArea() const {
    RECT client{0, 0, Width(), Height()};
    if (window_) GetClientRect(window_, &client);
    return client;
}

bool FlashFrame::ShippedPlayerIsNewer() {
    // The newest player already installed anywhere below the system folder.
    uint32_t installed = 0;
    for (const std::string& file : FindFilesByMask(PathGlobals().SystemDir + "*flash*.ocx", true)) {
        const uint32_t version = FileVersionHigh(file);
        if (static_cast<int32_t>(installed) < 0 || installed < version) installed = version;
    }
    // The shipped player's version is read where it lies: nothing is written to the system folder for it.
    const uint32_t shipped = FileVersionHigh(FlashFrameState().FlashOcxSource);
    return static_cast<int32_t>(installed) < 0 || installed < shipped;
}

bool FlashFrame::CreateFlash(const std::string& movie) {
    FreeFlash();
    // The result is not needed here: creation is tried in either case, and an unregistered class
    // gets its own registration below.
    if (ShippedPlayerIsNewer()) RegisterFlash();
    if (!window_) return false;
    flash_ = Factory()();
    long result = flash_->Create(window_, ClientArea());
    // One registration and one retry are allowed. A class still unknown after that returns false
    // instead of raising.
    if (IsUnregisteredClass(result)) {
        if (!RegisterFlash()) {
            FreeFlash();
            return false;
        }
        result = flash_->Create(window_, ClientArea());
        if (IsUnregisteredClass(result)) {
            FreeFlash();
            return false;
        }
    }
    // A negative result is a failed HRESULT. The player is freed before the throw, so no half-made
    // one stays in flash_; the code text needs 8 digits and a terminator, well within 16
    // characters.
    if (result < 0 || !flash_->Exists()) {
        FreeFlash();
        char code[16];
        wsprintfA(code, "%08lX", static_cast<unsigned long>(result));
        throw UiError(std::string("The movie player could not be created (error ") + code + ")");
    }
    flash_->SetMovie(movie);
    return true;
}

bool FlashFrame::RegisterFlash() {
    // Without the shipped player copied there is no file to register.
    if (!autoRegisterFlash_) return false;
    const std::string source = FlashFrameState().FlashOcxSource;
    const std::string target = PathGlobals().SystemDir + "flash.ocx";
    // A newer player already in place stays: it is registered instead of the older shipped one.
    const bool newerInPlace = FileThere(target) && FileVersionFull(target) > FileVersionFull(source);
    // This compares all 64 bits, so a target differing only in its build number can stay in place.
    // FALSE lets the copy overwrite an existing file; a failed copy ends the registration.
    if (!newerInPlace && !CopyFileA(source.c_str(), target.c_str(), FALSE)) return false;
    HMODULE library = LoadLibraryA(target.c_str());
    if (!library) return false;
    using RegisterEntry = HRESULT(WINAPI*)();
    // The entry is looked up by name because the player is loaded at run time; a file without it
    // makes the method return false.
    auto entry = reinterpret_cast<RegisterEntry>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    if (entry) entry();
    FreeLibrary(library);
    return entry != nullptr;
}

void FlashFrame::LoadMovie(const std::string& movie) {
    // The player lives in the frame's window: without one yet, the movie waits for it.
    pendingMovie_ = movie;
    // A play request made for an earlier waiting movie must not carry over to this one.
    pendingPlay_ = false;
    if (window_) StartPending();
}

void FlashFrame::StartPending() {
    // The pending fields are copied and cleared before loading starts. Otherwise Play below would
    // still see a waiting movie and queue the request a second time.
    const std::string movie = pendingMovie_;
    const bool play = pendingPlay_;
    pendingMovie_.clear();
    pendingPlay_ = false;
    if (movie.empty()) return;
    LoadMovieNow(movie);
    if (play) Play();
}

void FlashFrame::LoadMovieNow(const std::string& movie) {
    // Remembered so that BeforeDestroy can queue the same movie again.
    movie_ = movie;
    playing_ = false;
    try {
        if (!CreateFlash(movie)) return Fail();
        // A player reporting less than 100 gets one more chance: it is freed, the shipped one is
        // registered, and the movie is loaded afresh. A second result below 100 ends in Fail.
        if (flash_->PercentLoaded() != 100) {
            FreeFlash();
            if (!RegisterFlash() || !CreateFlash(movie) || flash_->PercentLoaded() != 100) return Fail();
        }
        const std::string header = ReadSwfHeader(movie);
        if (autoSize_ && !header.empty()) {
            const RECT client = ClientArea();
            // The frame's border is kept and only the client area takes the movie's size: width
            // 200 with client 196 and a movie of 320 gives 200 - 196 + 320 = 324.
            SetBounds(Left(), Top(), Width() - (client.right - client.left) + GetSwfWidth(header),
                      Height() - (client.bottom - client.top) + GetSwfHeight(header));
        }
        // Must follow the resizing above, because the placement may be taken from the client area.
        PlaceFlash(header);
        flash_->SetLoop(loop_);
        if (HWND player = flash_->Window()) SendMessageA(player, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    } catch (...) {
        // No error leaves the frame: a movie that cannot play is told in its caption.
        Fail();
    }
}

void FlashFrame::PlaceFlash(const std::string& header) {
    if (autoScale_) {
        flash_->SetBounds(ClientArea());
        return;
    }
    // Placed at the corner with the movie's size, two pixels less for the player's own border.
    RECT place = ClientArea();
    // A 320 by 240 movie is placed as 318 by 238. Without a header the player fills the client
    // area instead.
    if (!header.empty()) place = RECT{0, 0, GetSwfWidth(header) - 2, GetSwfHeight(header) - 2};
    else place = RECT{0, 0, place.right - place.left, place.bottom - place.top};
    flash_->SetBounds(place);
}

void FlashFrame::Play() {
    // Only a movie still waiting for its window records the request; StartPending acts on it after
    // loading.
    if (!pendingMovie_.empty()) pendingPlay_ = true;
    if (!HasFlash()) return;
    flash_->Call(L"Play");
    playing_ = true;
}

void FlashFrame::Stop() {
    // Clearing the pending movie first keeps a window made later from starting a movie that was
    // stopped.
    pendingMovie_.clear();
    pendingPlay_ = false;
    playing_ = false;
    if (!HasFlash()) return;
    flash_->Call(L"Stop");
    FreeFlash();
}

void FlashFrame::AfterCreate() {
    Panel::AfterCreate();
    // LoadMovieNow needs the window as the player's parent, so a waiting movie is started from
    // here.
    StartPending();
}

void FlashFrame::BeforeDestroy() {
    // The player goes with the frame's window; a window made again plays the movie again.
    if (HasFlash()) {
        // Done only for a live player. A movie still waiting in pendingMovie_ is left as it is and
        // survives the loss of the window.
        pendingMovie_ = movie_;
        pendingPlay_ = playing_;
    }
    FreeFlash();
    Panel::BeforeDestroy();
}

LRESULT FlashFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A player that fills the frame follows its size.
    if (message == WM_SIZE && autoScale_ && HasFlash()) flash_->SetBounds(ClientArea());
    // The panel still gets every message, WM_SIZE included.
    return Panel::WindowProc(message, wParam, lParam);
}

} // namespace ui
