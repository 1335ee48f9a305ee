#include "services/download_url.h"

#include "services/web_media_text.h"
#include "base/message_table.h"
#include "base/path_utils.h"
#include "base/win_handles.h"
#include "script/system_queries.h"
#include "base/text_compare.h"

#include <urlmon.h>
#include <wininet.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace {

// The interfaces the download callback answers to; kept here so that the engine needs no uuid library.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidBindStatusCallback = {0x79EAC9C1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID kIidHttpNegotiate = {0x79EAC9D2, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID kIidAuthenticate = {0x79EAC9D0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};

constexpr ULONG kStatusDownloadingData = 5;
constexpr ULONG kStatusCacheFileNameAvailable = 14;
constexpr int64_t kResumeOverlap = 2048;

bool IsSuccessStatus(DWORD status) { return status >= 200 && status < 300; }

// Copies of a text into memory the binding frees with CoTaskMemFree.
LPWSTR TaskMemWide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(static_cast<size_t>(length) * sizeof(WCHAR)));
    if (copy) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, copy, length);
    return copy;
}

// Reports one step of a download to the caller and wakes the waiting main thread when the bar moves.
bool Report(const DownloadProgress& callback, int32_t percent, const std::string& text) {
    DownloadGlobals& state = Downloads();
    const bool goOn = callback ? callback(percent, text) : true;
    if (goOn && state.WakeWindow && percent != state.LastPercent) PostMessageA(state.WakeWindow, WM_NULL, 0, 0);
    state.LastPercent = percent;
    return goOn;
}

std::string ByteCountText(int64_t received, int64_t total, int32_t percent) {
    std::string count;
    FormatCount64(count, 3, received);
    std::string text = count + " " + SetupMessages[22];
    if (total != 0) text += ", " + std::to_string(percent) + SetupMessages[21];
    return text;
}

// ---- URL Moniker road ----

class DownloadCallback final : public IBindStatusCallback, public IHttpNegotiate, public IAuthenticate {
public:
    DownloadCallback(const DownloadProgress& progress, std::string user, std::string password)
        : progress_(progress), user_(std::move(user)), password_(std::move(password)) {}
    ~DownloadCallback() { SecureZeroMemory(password_.data(), password_.size()); }

    DWORD HttpStatus() const { return httpStatus_; }
    bool Cancelled() const { return cancelled_; }
    const std::string& Failure() const { return failure_; }

    // IUnknown. The binding may keep the object after the download call has returned (after a cancel).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(riid, kIidUnknown) || IsEqualGUID(riid, kIidBindStatusCallback))
            *object = static_cast<IBindStatusCallback*>(this);
        else if (IsEqualGUID(riid, kIidHttpNegotiate))
            *object = static_cast<IHttpNegotiate*>(this);
        else if (IsEqualGUID(riid, kIidAuthenticate))
            *object = static_cast<IAuthenticate*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    // After the download call: a binding that goes on in the background reaches nothing of the caller.
    void Detach() { detached_ = true; }

    // IBindStatusCallback.
    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG progressMax, ULONG status, LPCWSTR statusText) override {
        if (detached_) return E_ABORT;
        try {
            return Progress(progress, progressMax, status, statusText) ? S_OK : E_ABORT;
        } catch (const std::exception& error) {
            // Nothing may unwind through the binding: the failure ends the download instead.
            failure_ = error.what();
            cancelled_ = true;
            return E_ABORT;
        }
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

    // IHttpNegotiate: the status tells an error page from the file asked for.
    HRESULT STDMETHODCALLTYPE BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additional) override {
        if (additional) *additional = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnResponse(DWORD status, LPCWSTR, LPCWSTR, LPWSTR* additional) override {
        if (additional) *additional = nullptr;
        httpStatus_ = status;
        return S_OK;
    }

    // IAuthenticate: the credentials written into the address go to the server that asks for them.
    HRESULT STDMETHODCALLTYPE Authenticate(HWND* window, LPWSTR* user, LPWSTR* password) override {
        if (!window || !user || !password) return E_INVALIDARG;
        *window = nullptr;
        *user = user_.empty() ? nullptr : TaskMemWide(user_);
        *password = user_.empty() ? nullptr : TaskMemWide(password_);
        return S_OK;
    }

private:
    bool Progress(ULONG position, ULONG max, ULONG status, LPCWSTR statusText) {
        if (status >= kDownloadStatusCount) status = 0;
        std::string extra;
        if (statusText) {
            const int length = WideCharToMultiByte(CP_ACP, 0, statusText, -1, nullptr, 0, nullptr, nullptr);
            if (length > 1) {
                extra.resize(static_cast<size_t>(length));
                WideCharToMultiByte(CP_ACP, 0, statusText, -1, extra.data(), length, nullptr, nullptr);
                extra.resize(static_cast<size_t>(length - 1));
            }
        }
        DownloadGlobals& state = Downloads();
        if (status == kStatusCacheFileNameAvailable) state.CacheFileName = extra;
        if (status == kStatusDownloadingData && !started_) started_ = true;

        std::string text = SetupMessages[30 + status];
        if (text.empty()) text = extra;
        else if (!extra.empty() && status != kStatusCacheFileNameAvailable) text += " " + extra;
        state.Total = max;
        state.Received = position;
        const int32_t percent = DownloadPercent(position, max);
        if (text.rfind(SetupMessages[35], 0) == 0) text = ByteCountText(position, max, percent);
        if (!Report(progress_, percent, text)) {
            cancelled_ = true;
            return false;
        }
        return true;
    }

    DownloadProgress progress_;
    std::string user_, password_;
    LONG references_ = 1;
    bool detached_ = false;
    DWORD httpStatus_ = 0;
    bool started_ = false;
    bool cancelled_ = false;
    std::string failure_;
};

using UrlDownloadToCacheFileA = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPSTR, DWORD, DWORD, LPBINDSTATUSCALLBACK);

// Sets the user's download time-out for the time of one download and puts the former one back.
class ReceiveTimeoutScope {
public:
    ReceiveTimeoutScope() {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                            &key_, nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD size = sizeof old_;
        DWORD type = 0;
        hadOld_ = RegQueryValueExA(key_, kReceiveTimeoutValue, nullptr, &type, reinterpret_cast<BYTE*>(&old_), &size) ==
                      ERROR_SUCCESS && type == REG_DWORD;
        const DWORD timeout = kDownloadReceiveTimeout;
        RegSetValueExA(key_, kReceiveTimeoutValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&timeout), sizeof timeout);
    }
    ~ReceiveTimeoutScope() {
        if (!key_) return;
        if (hadOld_) RegSetValueExA(key_, kReceiveTimeoutValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
        else RegDeleteValueA(key_, kReceiveTimeoutValue);
        RegCloseKey(key_);
    }
    ReceiveTimeoutScope(const ReceiveTimeoutScope&) = delete;
    ReceiveTimeoutScope& operator=(const ReceiveTimeoutScope&) = delete;

private:
    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool hadOld_ = false;
};

struct ComScope {
    ComScope() : initialised(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope() { if (initialised) CoUninitialize(); }
    bool initialised;
};

bool CopyCacheToTarget(const std::string& cacheFile, const std::string& target) {
    if (SameTextLocale(cacheFile, target)) return true;
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(target.c_str());
    AnsiForceDirs(ExtractFilePath(target));
    return CopyFileA(cacheFile.c_str(), target.c_str(), FALSE) != 0;
}

// Result of one road: done, failed, or the road is not there on this system.
enum class RoadResult { Done, Failed, Unavailable };

RoadResult DownloadThroughUrlMoniker(const std::string& url, const std::string& filePath, bool resume,
                                     const DownloadProgress& callback) {
    DownloadGlobals& state = Downloads();
    ReceiveTimeoutScope timeout;
    ComScope com;
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    struct ModeBack {
        UINT mode;
        ~ModeBack() { SetErrorMode(mode); }
    } modeBack{oldMode};

    // Loaded once for the rest of the process: a binding cancelled by the user may still be winding down on
    // a thread of the library when the call returns, and must not find its code gone.
    static const HMODULE urlmon = LoadLibraryA("urlmon.dll");
    const auto toCache = script::LookUpFunction<UrlDownloadToCacheFileA>(urlmon, "URLDownloadToCacheFileA");
    if (!toCache || !script::LookUpFunction<FARPROC>(urlmon, "URLDownloadToFileA")) return RoadResult::Unavailable;

    std::string address = url, user, password;
    SplitUrlCredentials(address, user, password);
    std::string decoded;
    if (!DecodeUrlText(address, decoded, state.LastError)) return RoadResult::Failed;

    if (!resume && !state.CacheFileName.empty()) {
        DeleteFileA(state.CacheFileName.c_str());
        state.CacheFileName.clear();
    }
    // The server asks for the credentials through the authentication callback. A URL Moniker that does
    // not ask its callback gets them once more inside the address, where its own HTTP layer finds them.
    HRESULT result = E_FAIL;
    char cacheFile[MAX_PATH + 1] = {};
    DWORD httpStatus = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* callbackObject = new DownloadCallback(callback, user, password);
        struct Held {
            DownloadCallback* object;
            ~Held() {
                object->Detach();
                object->Release();
            }
        } held{callbackObject};
        DownloadCallback& bind = *callbackObject;
        cacheFile[0] = 0;
        result = toCache(nullptr, attempt == 0 ? address.c_str() : url.c_str(), cacheFile, MAX_PATH, 0, &bind);
        if (!bind.Failure().empty()) {
            state.LastError = bind.Failure();
            return RoadResult::Failed;
        }
        if (result != S_OK) {
            state.LastError = bind.Cancelled() ? "The download was cancelled"
                                               : "The download failed (" + std::to_string(static_cast<unsigned long>(result)) + ")";
            return RoadResult::Failed;
        }
        httpStatus = bind.HttpStatus();
        if (httpStatus != HTTP_STATUS_DENIED || user.empty()) break;
    }
    SecureZeroMemory(password.data(), password.size());
    if (cacheFile[0]) state.CacheFileName = cacheFile;
    if (httpStatus != 0 && !IsSuccessStatus(httpStatus)) {
        // The cached copy is the server's error page: it must not be taken for the file next time.
        DeleteFileA(state.CacheFileName.c_str());
        state.CacheFileName.clear();
        state.LastError = "The server answered with status " + std::to_string(httpStatus);
        return RoadResult::Failed;
    }
    if (!CopyCacheToTarget(state.CacheFileName, filePath)) {
        state.LastError = "The downloaded file cannot be copied to " + filePath;
        return RoadResult::Failed;
    }
    return RoadResult::Done;
}

// ---- WinInet road ----

struct WinInetCalls {
    decltype(&InternetOpenA) open = nullptr;
    decltype(&InternetConnectA) connect = nullptr;
    decltype(&HttpOpenRequestA) openRequest = nullptr;
    decltype(&HttpSendRequestA) sendRequest = nullptr;
    decltype(&HttpQueryInfoA) queryInfo = nullptr;
    decltype(&InternetReadFile) readFile = nullptr;
    decltype(&InternetCloseHandle) close = nullptr;
    decltype(&InternetSetOptionA) setOption = nullptr;
    decltype(&InternetCrackUrlA) crackUrl = nullptr;

    bool Bind(HMODULE module) {
        auto find = [module](auto& call, const char* name) {
            call = script::LookUpFunction<std::remove_reference_t<decltype(call)>>(module, name);
            return call != nullptr;
        };
        return module && find(open, "InternetOpenA") && find(connect, "InternetConnectA") &&
               find(openRequest, "HttpOpenRequestA") && find(sendRequest, "HttpSendRequestA") &&
               find(queryInfo, "HttpQueryInfoA") && find(readFile, "InternetReadFile") &&
               find(close, "InternetCloseHandle") && find(setOption, "InternetSetOptionA") &&
               find(crackUrl, "InternetCrackUrlA");
    }
};

class InternetHandle {
public:
    InternetHandle(const WinInetCalls& calls, HINTERNET handle) : calls_(calls), handle_(handle) {}
    ~InternetHandle() { if (handle_) calls_.close(handle_); }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    const WinInetCalls& calls_;
    HINTERNET handle_;
};

std::string QueryHeader(const WinInetCalls& calls, HINTERNET request, DWORD info) {
    char buffer[256];
    DWORD size = sizeof buffer - 1;
    DWORD index = 0;
    if (!calls.queryInfo(request, info, buffer, &size, &index)) return "";
    return std::string(buffer, size);
}

struct UrlParts {
    std::string host, path, user, password;
    INTERNET_PORT port = 80;
    bool secure = false;
};

bool CrackAddress(const WinInetCalls& calls, const std::string& address, UrlParts& parts) {
    char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    std::vector<char> path(address.size() + 2);
    std::vector<char> extra(address.size() + 2);
    URL_COMPONENTSA components{};
    components.dwStructSize = sizeof components;
    components.lpszHostName = host;
    components.dwHostNameLength = sizeof host;
    components.lpszUrlPath = path.data();
    components.dwUrlPathLength = static_cast<DWORD>(path.size());
    components.lpszExtraInfo = extra.data();
    components.dwExtraInfoLength = static_cast<DWORD>(extra.size());
    if (!calls.crackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &components)) return false;
    if (components.nScheme != INTERNET_SCHEME_HTTP && components.nScheme != INTERNET_SCHEME_HTTPS) return false;
    parts.host = host;
    parts.path = std::string(path.data()) + extra.data();
    if (parts.path.empty()) parts.path = "/";
    parts.port = components.nPort;
    parts.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
    return true;
}

class WinInetDownload {
public:
    WinInetDownload(const WinInetCalls& calls, const DownloadProgress& callback) : calls_(calls), callback_(callback) {}

    bool Run(const std::string& url, const std::string& filePath, const std::string& proxy, const std::string& proxyPort,
             const std::string& proxyUser, const std::string& proxyPassword, bool resume) {
        DownloadGlobals& state = Downloads();
        std::string address = url;
        UrlParts parts;
        SplitUrlCredentials(address, parts.user, parts.password);
        struct Wipe {
            std::string& text;
            ~Wipe() { SecureZeroMemory(text.data(), text.size()); }
        } wipe{parts.password};
        std::string decoded;
        if (!DecodeUrlText(address, decoded, state.LastError)) return false;
        if (!CrackAddress(calls_, address, parts)) {
            state.LastError = "The address cannot be read";
            return false;
        }
        const std::string proxyServer = proxy.empty() ? "" : proxy + ":" + (proxyPort.empty() ? "80" : proxyPort);
        InternetHandle session(calls_, calls_.open("Mozilla/3.0 (compatible)",
                                                   proxy.empty() ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PROXY,
                                                   proxy.empty() ? nullptr : proxyServer.c_str(), nullptr, 0));
        if (!session) return Fail("The Internet functions cannot be started");
        InternetHandle connection(calls_, calls_.connect(session.get(), parts.host.c_str(), parts.port,
                                                         parts.user.empty() ? nullptr : parts.user.c_str(),
                                                         parts.user.empty() ? nullptr : parts.password.c_str(),
                                                         INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection) return Fail("The server cannot be reached");

        int64_t existing = FileSize(filePath);
        int64_t start = resume && existing > kResumeOverlap ? existing - kResumeOverlap : 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool restartFromZero = false;
            const bool done = Fetch(connection.get(), parts, filePath, proxyUser, proxyPassword, start, restartFromZero);
            if (!restartFromZero) return done;
            start = 0;
        }
        return Fail("The server did not answer the range asked for");
    }

private:
    bool Fail(const std::string& why) {
        Downloads().LastError = why;
        return false;
    }

    static int64_t FileSize(const std::string& path) {
        const int64_t size = script::GetFileSizeByName(path);
        return size > 0 ? size : 0;
    }

    bool Fetch(HINTERNET connection, const UrlParts& parts, const std::string& filePath, const std::string& proxyUser,
               const std::string& proxyPassword, int64_t start, bool& restartFromZero) {
        static const char* accept[] = {"*/*", nullptr};
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
        if (parts.secure) flags |= INTERNET_FLAG_SECURE;
        InternetHandle request(calls_, calls_.openRequest(connection, "GET", parts.path.c_str(), nullptr, nullptr, accept, flags, 0));
        if (!request) return Fail("The request cannot be made");
        if (!proxyUser.empty()) {
            calls_.setOption(request.get(), INTERNET_OPTION_PROXY_USERNAME, const_cast<char*>(proxyUser.c_str()),
                             static_cast<DWORD>(proxyUser.size()));
            calls_.setOption(request.get(), INTERNET_OPTION_PROXY_PASSWORD, const_cast<char*>(proxyPassword.c_str()),
                             static_cast<DWORD>(proxyPassword.size()));
        }
        const std::string headers = start > 0 ? "Range: bytes=" + std::to_string(start) + "-\r\n" : "";
        if (!calls_.sendRequest(request.get(), headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0))
            return Fail("The request was not answered (" + std::to_string(GetLastError()) + ")");
        DWORD status = 0;
        if (!parts.user.empty() && HttpStatus(request.get()) == HTTP_STATUS_DENIED) {
            // Some versions hand the challenge back instead of answering it: send once more, now with the
            // credentials known to the connection.
            if (!calls_.sendRequest(request.get(), headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0))
                return Fail("The request was not answered (" + std::to_string(GetLastError()) + ")");
        }
        status = HttpStatus(request.get());
        if (!IsSuccessStatus(status)) return Fail("The server answered with status " + std::to_string(status));

        int64_t total = 0;
        if (status == HTTP_STATUS_PARTIAL_CONTENT) {
            ContentRange range;
            if (start == 0 || !ParseContentRange(QueryHeader(calls_, request.get(), HTTP_QUERY_CONTENT_RANGE), range) ||
                range.first != start) {
                restartFromZero = true;
                return false;
            }
            total = range.total > 0 ? range.total : 0;
        } else {
            // A whole file: whatever lay there is replaced.
            start = 0;
            total = ParseAnnouncedLength(QueryHeader(calls_, request.get(), HTTP_QUERY_CONTENT_LENGTH));
        }
        const int64_t announcedBody = total > 0 ? total - start : -1;

        AnsiForceDirs(ExtractFilePath(filePath));
        script::UniqueHandle file(CreateFileA(filePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return Fail("The file " + filePath + " cannot be written");
        LONG high = static_cast<LONG>(start >> 32);
        if (SetFilePointer(file.get(), static_cast<LONG>(start & 0xFFFFFFFF), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR)
            return Fail("The file " + filePath + " cannot be positioned");
        SetEndOfFile(file.get());

        DownloadGlobals& state = Downloads();
        state.Total = total;
        state.Received = start;
        std::vector<char> buffer(1024 * 1024);
        int64_t body = 0;
        for (;;) {
            DWORD got = 0;
            if (!calls_.readFile(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got))
                return Fail("The connection broke after " + std::to_string(body) + " bytes");
            if (got == 0) break;
            DWORD written = 0;
            if (!WriteFile(file.get(), buffer.data(), got, &written, nullptr) || written != got)
                return Fail("The file " + filePath + " cannot be written");
            body += got;
            state.Received += got;
            int32_t percent;
            if (total != 0) percent = DownloadPercent(state.Received, total);
            else percent = static_cast<int32_t>((state.LastPercent + 1) % 101);
            if (!Report(callback_, percent, ByteCountText(state.Received, total, percent)))
                return Fail("The download was cancelled");
        }
        if (announcedBody >= 0 && body != announcedBody)
            return Fail("The connection broke after " + std::to_string(body) + " of " + std::to_string(announcedBody) + " bytes");
        return true;
    }

    DWORD HttpStatus(HINTERNET request) {
        DWORD status = 0, size = sizeof status, index = 0;
        if (!calls_.queryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, &index)) return 0;
        return status;
    }

    const WinInetCalls& calls_;
    const DownloadProgress& callback_;
};

bool DownloadThroughWinInet(const std::string& url, const std::string& filePath, const std::string& proxy,
                            const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                            bool resume, const DownloadProgress& callback) {
    static const HMODULE wininet = LoadLibraryA("wininet.dll");
    WinInetCalls calls;
    if (!calls.Bind(wininet)) {
        Downloads().LastError = "The Internet functions of this system are missing";
        return false;
    }
    return WinInetDownload(calls, callback).Run(url, filePath, proxy, proxyPort, proxyUser, proxyPassword, resume);
}

} // namespace

DownloadGlobals& Downloads() {
    static DownloadGlobals globals;
    return globals;
}

bool DownloadUrl(const std::string& url, const std::string& filePath, const std::string& proxy,
                 const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                 bool resume, const DownloadProgress& callback) {
    DownloadGlobals& state = Downloads();
    state.LastError.clear();
    state.Received = state.Total = 0;
    if (state.UrlMonAvailable) {
        switch (DownloadThroughUrlMoniker(url, filePath, resume, callback)) {
        case RoadResult::Done: return true;
        case RoadResult::Failed: return false;
        case RoadResult::Unavailable: state.UrlMonAvailable = false; break;
        }
    }
    return DownloadThroughWinInet(url, filePath, proxy, proxyPort, proxyUser, proxyPassword, resume, callback);
}
