/*
 * Downloads an address into a file, by URL Moniker where the system has it and by WinInet
 * otherwise. On the first road a COM callback object receives status, headers and data while the
 * calling thread pumps messages; on the second a plain read loop does the same work. Both resume a
 * partial file by asking for a byte range, start again from zero when the range does not fit, and
 * give up when StallWatch sees too little arriving. Progress, the last error and the choice of
 * road live in the process-wide DownloadGlobals, so one download at a time is assumed.
 */
#include "services/download_url.h"
#include "base/system_libraries.h"

#include "services/web_media_text.h"
#include "base/message_table.h"
#include "base/path_utils.h"
#include "base/win_handles.h"
#include "script/system_queries.h"

#include <urlmon.h>
#include <wininet.h>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// The interfaces the download callback answers to; kept here so that the engine needs no uuid library.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidBindStatusCallback = {0x79EAC9C1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID kIidHttpNegotiate = {0x79EAC9D2, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID kIidAuthenticate = {0x79EAC9D0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID kIidStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr ULONG kStatusCacheFileNameAvailable = 14;
// A resumed download fetches the last 2048 bytes of the partial file again: with 10000 bytes
// present it starts at 7952. A file of 2048 bytes or fewer is fetched from its start.
constexpr int64_t kResumeOverlap = 2048;
constexpr const char* kUnfitLengthText = "The server announced a length that no file can have";

bool IsSuccessStatus(DWORD status) { return status >= 200 && status < 300; }

// Copies of a text into memory the binding frees with CoTaskMemFree.
LPWSTR TaskMemWide(const std::string& text) {
    // The length -1 makes the call count the terminator too, so the copy below is terminated
    // without further work.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(static_cast<size_t>(length) * sizeof(WCHAR)));
    if (copy) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, copy, length);
    return copy;
}

// Reports one step of a download to the caller and wakes the waiting main thread when the bar moves.
bool Report(const DownloadProgress& callback, int32_t percent, const std::string& text) {
    DownloadGlobals& state = Downloads();
    const bool goOn = callback ? callback(percent, text) : true;
    // WM_NULL does nothing but end a wait for messages. It is posted only when the percentage
    // differs from the last one, so a run of small blocks does not flood the queue; LastPercent
    // must therefore be updated after this test.
    if (goOn && state.WakeWindow && percent != state.LastPercent) PostMessageA(state.WakeWindow, WM_NULL, 0, 0);
    state.LastPercent = percent;
    return goOn;
}

std::string ByteCountText(int64_t received, int64_t total, int32_t percent) {
    std::string count;
    FormatCount64(count, 3, received);
    std::string text = count + " " + SetupMessages[22];
    // A total of 0 stands for an unknown length, for which a percentage would say nothing.
    if (total != 0) text += ", " + std::to_string(percent) + SetupMessages[21];
    return text;
}

// ---- URL Moniker road ----

// The data is pulled from the binding's stream as it arrives and written straight into the target file,
// in blocks of this size: URL Moniker reads the network in small pieces, and a large read lets it hand
// over everything already received at once.
constexpr ULONG kReadBlock = 1024 * 1024;
// Bytes of the body per window of time: a transfer whose whole window brought fewer than the minimum has
// stalled and is given up, whether the server went silent or trickles a byte now and then.
class StallWatch {
public:
    StallWatch() : windowStart_(GetTickCount()) {}
    // Answers true only when a full window has passed with too little data; otherwise a passed
    // window starts the next one from the current count. With a window of 30000 ms and a minimum
    // of 1000 bytes, going from 5000 to 5900 bytes is a stall and going to 6000 is not.
    bool Stalled(int64_t received) {
        const DownloadGlobals& limits = Downloads();
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // it gives 512 ms.
        if (GetTickCount() - windowStart_ < limits.StallWindowMs) return false;
        if (received - receivedAtStart_ < limits.StallMinimumBytes) return true;
        windowStart_ = GetTickCount();
        receivedAtStart_ = received;
        return false;
    }
    static std::string Reason() {
        const DownloadGlobals& limits = Downloads();
        return "The download stalled: fewer than " + std::to_string(limits.StallMinimumBytes) + " bytes arrived in " +
               std::to_string(limits.StallWindowMs / 1000) + " seconds";
    }

private:
    DWORD windowStart_;
    int64_t receivedAtStart_ = 0;
};

// One binding of an address into the target file: its status callback, its HTTP negotiation (which tells
// an error page from the file asked for, and asks for the rest of a partial file), its answer to the
// server's request for credentials, and the file the arriving data goes to.
class DownloadCallback final : public IBindStatusCallback, public IHttpNegotiate, public IAuthenticate {
public:
    DownloadCallback(const DownloadProgress& progress, std::string user, std::string password, std::string filePath,
                     int64_t start)
        : progress_(progress), user_(std::move(user)), password_(std::move(password)), filePath_(std::move(filePath)),
          start_(start), offset_(start) {}
    ~DownloadCallback() {
        // The password copy is overwritten before its memory is given back.
        SecureZeroMemory(password_.data(), password_.size());
        CloseTarget();
        if (binding_) binding_->Release();
    }

    DWORD HttpStatus() const { return httpStatus_; }
    bool Cancelled() const { return cancelled_; }
    bool Stopped() const { return stopped_; }
    HRESULT StopResult() const { return stopResult_; }
    // The server answered a range other than the one asked for: the file must be fetched from its start.
    bool RestartFromZero() const { return restartFromZero_; }
    const std::string& Failure() const { return failure_; }
    // True when the whole body arrived into the file (as far as the server announced its length).
    bool BodyComplete() const { return targetOpened_ && (expectedBody_ < 0 || written_ == expectedBody_); }
    bool TargetOpened() const { return targetOpened_; }
    int64_t BodyWritten() const { return written_; }
    int64_t ExpectedBody() const { return expectedBody_; }

    // A stop that was asked for inside a callback is carried out from the message loop, outside the binding.
    void AbortIfAsked() {
        // Abort is sent at most once, and only while a binding is held. A request made before
        // OnStartBinding stays noted in abortAsked_ and is carried out by a later pass of the
        // message loop.
        if (!abortAsked_ || abortSent_ || !binding_) return;
        abortSent_ = true;
        binding_->Abort();
    }
    void Abort() {
        abortAsked_ = true;
        AbortIfAsked();
    }
    void GiveUp(const std::string& why) {
        // The reason is stored first because BindOnce reports failure_ ahead of the plain E_ABORT
        // that the stop brings.
        failure_ = why;
        Abort();
    }

    // A successful binding whose body was empty still leaves the (empty) file behind.
    bool FinishEmptyBody() {
        // With no data, OnDataAvailable has not opened the file, so it is opened here by the same
        // rules; that also cuts an older file of that name to zero length.
        if (!targetOpened_ && !OpenTarget()) return false;
        CloseTarget();
        return true;
    }

    // IUnknown. The binding may keep the object after the download call has returned (after a cancel).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // IUnknown is answered through the same base each time: COM requires one identity pointer
        // per object, and each of the three bases has its own address and its own IUnknown.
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
        // The count is kept in a local because the object's fields are gone after delete.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    // After the download call: a binding that goes on in the background reaches nothing of the caller.
    void Detach() {
        // From here on OnProgress and OnDataAvailable answer E_ABORT at once, so a late call
        // reaches neither the caller's progress function nor the file.
        detached_ = true;
        CloseTarget();
    }

    // IBindStatusCallback.
    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* binding) override {
        // Only the first binding is taken, with a reference of its own; OnStopBinding or the
        // destructor gives that reference back.
        if (binding && !binding_) {
            binding_ = binding;
            binding_->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG progressMax, ULONG status, LPCWSTR statusText) override {
        if (detached_) return E_ABORT;
        try {
            if (Progress(progress, progressMax, status, statusText)) return S_OK;
        } catch (const std::exception& error) {
            // Nothing may unwind through the binding: the failure ends the download instead.
            failure_ = error.what();
            // failure_ outranks cancelled_ in BindOnce, so the caller reads the exception's text
            // and not that the download was cancelled.
            cancelled_ = true;
        }
        // Returning E_ABORT alone is not relied on: the flag makes PumpUntilStopped abort the
        // binding as well.
        abortAsked_ = true;
        return E_ABORT;
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR) override {
        stopResult_ = result;
        stopped_ = true;
        CloseTarget();
        // The binding and this object hold references to each other; releasing here breaks that
        // circle. stopped_ is what ends PumpUntilStopped.
        if (binding_) {
            binding_->Release();
            binding_ = nullptr;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO* info) override {
        if (!flags || !info) return E_INVALIDARG;
        // Pulled as it arrives, never from or into the cache: a fresh copy goes straight to the target.
        *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA | BINDF_GETNEWESTVERSION |
                 BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE;
        // cbSize is set by the library and tells how large its BINDINFO is, which can differ from
        // the one compiled here. Exactly that much is zeroed, which leaves the default GET
        // request, and the size is put back.
        const DWORD size = info->cbSize;
        if (size >= sizeof(DWORD)) {
            ZeroMemory(info, size);
            info->cbSize = size;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* medium) override {
        if (detached_ || abortAsked_) return E_ABORT;
        // Data in another form than a stream is passed over without an error.
        if (!medium || medium->tymed != TYMED_ISTREAM || !medium->pstm) return S_OK;
        // The file is opened at the first data and not earlier, because by then OnResponse has
        // stored the status and headers that OpenTarget decides by.
        if (!targetOpened_ && !OpenTarget()) {
            abortAsked_ = true;
            return E_ABORT;
        }
        if (!Drain(medium->pstm)) {
            abortAsked_ = true;
            return E_ABORT;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

    // IHttpNegotiate: asks for the rest of a partial file; the status tells an error page from the file.
    HRESULT STDMETHODCALLTYPE BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additional) override {
        // The range is open-ended: a start_ of 7952 asks for "bytes=7952-", up to the end of the
        // file. With start_ at 0 the null answer adds no header. The binding frees the text.
        if (!additional) return E_INVALIDARG;
        *additional = start_ > 0 ? TaskMemWide("Range: bytes=" + std::to_string(start_) + "-\r\n") : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnResponse(DWORD status, LPCWSTR headers, LPCWSTR, LPWSTR* additional) override {
        if (additional) *additional = nullptr;
        // The status stays 0 when a binding brings no HTTP answer at all; OpenTarget and BindOnce
        // do not treat 0 as an error.
        httpStatus_ = status;
        responseHeaders_ = headers ? NarrowText(headers) : std::string();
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
    static std::string NarrowText(LPCWSTR text) {
        const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
        // The length counts the terminator, so 1 is an empty text and 0 a failed conversion; both
        // read as empty. Below, room is made for the terminator and it is cut off again.
        if (length <= 1) return "";
        std::string narrow(static_cast<size_t>(length), '\0');
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), length, nullptr, nullptr);
        narrow.resize(static_cast<size_t>(length - 1));
        return narrow;
    }

    // Decides from the server's answer where the data goes: after the part already there when the server
    // sent exactly the rest, otherwise over the whole file. An error answer leaves the file untouched.
    bool OpenTarget() {
        // No text is set here: BindOnce builds the message from the status itself and needs
        // failure_ empty to tell a refused login from other errors.
        if (httpStatus_ != 0 && !IsSuccessStatus(httpStatus_)) return false;
        int64_t offset = 0;
        if (httpStatus_ == HTTP_STATUS_PARTIAL_CONTENT) {
            ContentRange range;
            // A partial answer is accepted only if a range was asked for and it begins exactly at
            // start_; anything else would leave a gap or shift the data. failure_ stays empty so
            // that BindOnce can answer RestartFromZero.
            if (start_ == 0 || !ParseContentRange(FindHeaderValue(responseHeaders_, "Content-Range"), range) ||
                range.first != start_) {
                restartFromZero_ = true;
                return false;
            }
            offset = start_;
            // Both ends of a content range are inclusive: "bytes 7952-9999/10000" announces 2048
            // bytes.
            expectedBody_ = range.last - range.first + 1;
        } else {
            // A full answer also comes from servers that ignore the range request. The offset is
            // then still 0, so the whole file is written over the partial one.
            const int64_t announced = ParseAnnouncedLength(FindHeaderValue(responseHeaders_, "Content-Length"));
            if (announced == kUnfitLength) {
                failure_ = kUnfitLengthText;
                return false;
            }
            // A length of 0 or none at all becomes -1, with which BodyComplete makes no check of
            // the count.
            expectedBody_ = announced > 0 ? announced : -1;
        }
        offset_ = offset;
        AnsiForceDirs(ExtractFilePath(filePath_));
        // OPEN_ALWAYS keeps the content of an existing file, which a resumed download needs; what
        // lies behind the offset is cut off below.
        target_ = CreateFileA(filePath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (target_ == INVALID_HANDLE_VALUE) {
            failure_ = "The file " + filePath_ + " cannot be written";
            return false;
        }
        // The 64-bit offset goes in as two halves: 5368709120 (0x140000000) is passed as high 1
        // and low 0x40000000.
        LONG high = static_cast<LONG>(offset >> 32);
        // INVALID_SET_FILE_POINTER is also a valid low half of a large position, so only
        // GetLastError tells a failure. SetEndOfFile then drops the old bytes from the offset on,
        // so that none remain behind a shorter new body.
        if ((SetFilePointer(target_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
             GetLastError() != NO_ERROR) ||
            !SetEndOfFile(target_)) {
            failure_ = "The file " + filePath_ + " cannot be positioned";
            CloseTarget();
            return false;
        }
        targetOpened_ = true;
        buffer_.resize(kReadBlock);
        return true;
    }

    // Everything the stream holds now goes into the file; the binding tells when more has arrived.
    bool Drain(IStream* stream) {
        for (;;) {
            ULONG got = 0;
            const HRESULT result = stream->Read(buffer_.data(), kReadBlock, &got);
            // The bytes are stored before the result is examined, since a read can deliver data
            // together with S_FALSE or E_PENDING.
            if (got > 0) {
                DWORD written = 0;
                if (target_ == INVALID_HANDLE_VALUE || !WriteFile(target_, buffer_.data(), got, &written, nullptr) ||
                    written != got) {
                    failure_ = "The file " + filePath_ + " cannot be written";
                    return false;
                }
                // Only bytes of this body count here, not the part already in the file;
                // expectedBody_ is measured the same way.
                written_ += got;
            }
            // E_PENDING means that nothing more is there for now; though a failure code, it counts
            // as success and the next OnDataAvailable goes on. The other failure codes end the
            // download.
            if (result != S_OK || got == 0) return !FAILED(result) || result == E_PENDING;
        }
    }

    // May be called repeatedly: the handle is reset, so stopping, detaching and destruction can
    // each close without closing twice.
    void CloseTarget() {
        if (target_ != INVALID_HANDLE_VALUE) CloseHandle(target_);
        target_ = INVALID_HANDLE_VALUE;
    }

    bool Progress(ULONG position, ULONG max, ULONG status, LPCWSTR statusText) {
        // Unknown status codes are mapped to 0 to keep the message index below within its table.
        if (status >= kDownloadStatusCount) status = 0;
        const std::string extra = statusText ? NarrowText(statusText) : std::string();
        DownloadGlobals& state = Downloads();
        // With this status the text is a file path. It is remembered in the shared state and is
        // not appended to a message.
        if (status == kStatusCacheFileNameAvailable) state.CacheFileName = extra;

        std::string text = SetupMessages[30 + status];
        if (text.empty()) text = extra;
        else if (!extra.empty() && status != kStatusCacheFileNameAvailable) text += " " + extra;
        // A resumed file counts from the part that was already there.
        const int64_t done = static_cast<int64_t>(position) + offset_;
        // With offset_ at 7952, 1000 of 2048 body bytes show as 8952 of 10000. A maximum of 0
        // means unknown and stays 0 without the offset.
        const int64_t total = max != 0 ? static_cast<int64_t>(max) + offset_ : 0;
        state.Total = total;
        state.Received = done;
        const int32_t percent = DownloadPercent(done, total);
        // Message 35 belongs to status 5, data being downloaded; its fixed text is replaced by the
        // running byte count.
        if (text.rfind(SetupMessages[35], 0) == 0) text = ByteCountText(done, total, percent);
        if (!Report(progress_, percent, text)) {
            cancelled_ = true;
            return false;
        }
        return true;
    }

    // Held by value, as the binding may keep this object after the caller's function object is
    // gone.
    DownloadProgress progress_;
    std::string user_, password_;
    std::string filePath_;
    // start_ is the position asked of the server, while offset_ is where its body really goes;
    // OpenTarget sets offset_ to 0 when the whole file is sent.
    int64_t start_ = 0;
    int64_t offset_ = 0;
    // The object starts with one reference, owned by its creator; BindOnce gives it back through
    // Held.
    LONG references_ = 1;
    IBinding* binding_ = nullptr;
    bool detached_ = false;
    bool abortAsked_ = false;
    bool abortSent_ = false;
    bool stopped_ = false;
    HRESULT stopResult_ = S_OK;
    DWORD httpStatus_ = 0;
    std::string responseHeaders_;
    bool restartFromZero_ = false;
    bool cancelled_ = false;
    std::string failure_;
    HANDLE target_ = INVALID_HANDLE_VALUE;
    // Stays true after the file has been closed: it records that the server's answer was accepted
    // and the file prepared, while target_ tells whether it is open now.
    bool targetOpened_ = false;
    std::vector<char> buffer_;
    int64_t written_ = 0;
    int64_t expectedBody_ = -1;
};

using CreateUrlMonikerCall = HRESULT(WINAPI*)(IMoniker*, LPCWSTR, IMoniker**);
using CreateAsyncBindCtxCall = HRESULT(WINAPI*)(DWORD, IBindStatusCallback*, IEnumFORMATETC*, IBindCtx**);

struct UrlMonikerCalls {
    CreateUrlMonikerCall createMoniker = nullptr;
    CreateAsyncBindCtxCall createBindContext = nullptr;
};

struct KeyCloser {
    HKEY key;
    ~KeyCloser() { RegCloseKey(key); }
};

// When there was no value, the entry is deleted and not written as 0, which would be a setting of
// its own.
void WriteReceiveTimeout(HKEY settings, bool present, DWORD value) {
    if (present) RegSetValueExA(settings, kReceiveTimeoutValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    else RegDeleteValueA(settings, kReceiveTimeoutValue);
}

// Sets the user's download time-out for the time of one download and puts the former one back. The former
// value is recorded under the engine's own key before the change, so that a run killed meanwhile is undone
// by the next one; without that record the time-out is left alone.
class ReceiveTimeoutScope {
public:
    ReceiveTimeoutScope() {
        // Leftovers of a killed run must go first; otherwise the engine's own time-out would be
        // read below and recorded as the user's.
        PutBackReceiveTimeout();
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                            &key_, nullptr) != ERROR_SUCCESS) {
            // A null key_ marks that nothing was changed, and the destructor then does nothing.
            key_ = nullptr;
            return;
        }
        DWORD size = sizeof old_;
        DWORD type = 0;
        hadOld_ = RegQueryValueExA(key_, kReceiveTimeoutValue, nullptr, &type, reinterpret_cast<BYTE*>(&old_), &size) ==
                      ERROR_SUCCESS && type == REG_DWORD;
        // The record has to be written before the change: a run killed between the two then leaves
        // a record that merely puts the unchanged value back.
        if (!Record()) {
            RegCloseKey(key_);
            key_ = nullptr;
            return;
        }
        WriteReceiveTimeout(key_, true, kDownloadReceiveTimeout);
    }
    ~ReceiveTimeoutScope() {
        if (!key_) return;
        // The value is put back before the record is deleted, so being killed in between only
        // leads to the same restoration again.
        WriteReceiveTimeout(key_, hadOld_, old_);
        RegCloseKey(key_);
        HKEY state = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kDownloadStateKey, 0, KEY_WRITE, &state) != ERROR_SUCCESS) return;
        KeyCloser closer{state};
        RegDeleteValueA(state, kSavedReceiveTimeoutValue);
    }
    ReceiveTimeoutScope(const ReceiveTimeoutScope&) = delete;
    ReceiveTimeoutScope& operator=(const ReceiveTimeoutScope&) = delete;

private:
    // The user's value as a number, or an empty text when the user had none.
    bool Record() const {
        HKEY state = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kDownloadStateKey, 0, nullptr, 0, KEY_WRITE, nullptr, &state, nullptr) !=
            ERROR_SUCCESS)
            return false;
        KeyCloser closer{state};
        // The registry type carries the answer: REG_DWORD holds the former number, an empty REG_SZ
        // says there was none. PutBackReceiveTimeout tells them apart by that type.
        const LONG written = hadOld_ ? RegSetValueExA(state, kSavedReceiveTimeoutValue, 0, REG_DWORD,
                                                      reinterpret_cast<const BYTE*>(&old_), sizeof old_)
                                     : RegSetValueExA(state, kSavedReceiveTimeoutValue, 0, REG_SZ,
                                                      reinterpret_cast<const BYTE*>(""), 1);
        return written == ERROR_SUCCESS;
    }

    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool hadOld_ = false;
};

struct ComScope {
    // S_FALSE, COM already initialised on this thread, also counts as success and needs its
    // matching CoUninitialize. A failure, such as a different threading model, must not be
    // balanced.
    ComScope() : initialised(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope() { if (initialised) CoUninitialize(); }
    bool initialised;
};

// The address of object serves as the output argument of a COM call; since it starts as null, a
// call that fails leaves nothing to release.
template <typename Interface>
struct ComReleaser {
    Interface* object = nullptr;
    ~ComReleaser() { if (object) object->Release(); }
};

// Keeps this thread's messages flowing (the binding reports through them) until the binding has stopped.
void PumpUntilStopped(DownloadCallback& bind) {
    bool givenUp = false;
    DWORD givenUpAt = 0;
    StallWatch stall;
    while (!bind.Stopped()) {
        // Abort is sent from here because the callbacks themselves only set a flag while the
        // binding is on the stack.
        bind.AbortIfAsked();
        // The watch is no longer asked after giving up, so the reason and the time of the first
        // stall stand.
        if (!givenUp && stall.Stalled(bind.BodyWritten())) {
            givenUp = true;
            givenUpAt = GetTickCount();
            bind.GiveUp(StallWatch::Reason());
        }
        // A binding that does not even end after being stopped is left to itself.
        if (givenUp && GetTickCount() - givenUpAt > 10000) return;
        // Wakes for any message, or after 50 ms at the latest, so that a requested stop and a
        // stall are noticed even when no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        // The whole queue is emptied, because the wait reports only messages that are new since
        // the last look. The binding's callbacks can run inside DispatchMessageA, as can the
        // window procedures of this thread.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// Denied and RestartFromZero ask the caller for another attempt with changed settings; Done and
// Failed are final.
enum class BindOutcome { Done, Failed, Denied, RestartFromZero };

// One binding of the address into the file, from `start` when the server agrees to send the rest.
BindOutcome BindOnce(const UrlMonikerCalls& calls, const std::string& address, const std::string& filePath,
                     const std::string& user, const std::string& password, int64_t start,
                     const DownloadProgress& callback) {
    DownloadGlobals& state = Downloads();
    auto* callbackObject = new DownloadCallback(callback, user, password, filePath, start);
    // Declared before the moniker and the bind context, so it is destroyed after them. Detaching
    // comes before releasing, because the object may live on in the binding.
    struct Held {
        DownloadCallback* object;
        ~Held() {
            object->Detach();
            object->Release();
        }
    } held{callbackObject};
    DownloadCallback& bind = *callbackObject;

    const int length = MultiByteToWideChar(CP_ACP, 0, address.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, address.c_str(), -1, wide.data(), length);
    ComReleaser<IMoniker> moniker;
    ComReleaser<IBindCtx> context;
    HRESULT result = calls.createMoniker(nullptr, wide.c_str(), &moniker.object);
    if (SUCCEEDED(result)) result = calls.createBindContext(0, &bind, nullptr, &context.object);
    if (SUCCEEDED(result)) {
        // The binding is asynchronous, so this pointer may stay null even on success; the data
        // comes through OnDataAvailable instead.
        ComReleaser<IUnknown> stream;
        result = moniker.object->BindToStorage(context.object, nullptr, kIidStream, reinterpret_cast<void**>(&stream.object));
    }
    if (SUCCEEDED(result)) PumpUntilStopped(bind);
    // The order of these checks matters: a recorded failure is the most exact reason, a range
    // mismatch or an HTTP status comes next, and the bare result code is the last resort.
    if (!bind.Failure().empty()) {
        state.LastError = bind.Failure();
        return BindOutcome::Failed;
    }
    if (bind.RestartFromZero()) return BindOutcome::RestartFromZero;
    const DWORD status = bind.HttpStatus();
    if (status != 0 && !IsSuccessStatus(status)) {
        state.LastError = "The server answered with status " + std::to_string(status);
        return status == HTTP_STATUS_DENIED ? BindOutcome::Denied : BindOutcome::Failed;
    }
    // The success of BindToStorage only says that the binding has started; how it ended is what
    // OnStopBinding was told.
    if (SUCCEEDED(result) && !bind.Stopped()) result = E_ABORT;
    else if (SUCCEEDED(result)) result = bind.StopResult();
    // The text is used only when the file was opened and the body fell short of a known length, so
    // the -1 for an unknown length does not show up in it.
    const std::string broke = "The connection broke after " + std::to_string(bind.BodyWritten()) + " of " +
                              std::to_string(bind.ExpectedBody()) + " bytes";
    if (result != S_OK) {
        if (bind.Cancelled()) state.LastError = "The download was cancelled";
        else if (bind.TargetOpened() && !bind.BodyComplete()) state.LastError = broke;
        else state.LastError = "The download failed (" + std::to_string(static_cast<unsigned long>(result)) + ")";
        return BindOutcome::Failed;
    }
    if (!bind.FinishEmptyBody()) {
        state.LastError = bind.Failure().empty() ? "The file " + filePath + " cannot be written" : bind.Failure();
        return BindOutcome::Failed;
    }
    // A connection closed early can still end with S_OK, so the byte count is compared with the
    // announced length as well.
    if (!bind.BodyComplete()) {
        state.LastError = broke;
        return BindOutcome::Failed;
    }
    return BindOutcome::Done;
}

// Result of one road: done, failed, or the road is not there on this system.
enum class RoadResult { Done, Failed, Unavailable };

int64_t ExistingFileSize(const std::string& path) {
    const int64_t size = script::GetFileSizeByName(path);
    return size > 0 ? size : 0;
}

// Tries up to three bindings and changes one setting between them. Unavailable is returned before
// anything is sent, so DownloadUrl can still take the other road; Failed comes with a text in
// LastError.
RoadResult DownloadThroughUrlMoniker(const std::string& url, const std::string& filePath, bool resume,
                                     const DownloadProgress& callback) {
    DownloadGlobals& state = Downloads();
    ReceiveTimeoutScope timeout;
    ComScope com;
    // Keeps the system from showing its critical-error boxes during the download. The mode belongs
    // to the whole process, so ModeBack restores the former one on every return.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    struct ModeBack {
        UINT mode;
        ~ModeBack() { SetErrorMode(mode); }
    } modeBack{oldMode};

    // Loaded once for the rest of the process: a binding cancelled by the user may still be winding down on
    // a thread of the library when the call returns, and must not find its code gone.
    static const HMODULE urlmon = LoadSystemLibrary("urlmon.dll");
    UrlMonikerCalls calls;
    calls.createMoniker = script::LookUpFunction<CreateUrlMonikerCall>(urlmon, "CreateURLMoniker");
    calls.createBindContext = script::LookUpFunction<CreateAsyncBindCtxCall>(urlmon, "CreateAsyncBindCtx");
    // The two URLDownload functions are looked up but not called; a library lacking one of the
    // four names counts as unavailable.
    if (!calls.createMoniker || !calls.createBindContext ||
        !script::LookUpFunction<FARPROC>(urlmon, "URLDownloadToCacheFileA") ||
        !script::LookUpFunction<FARPROC>(urlmon, "URLDownloadToFileA"))
        return RoadResult::Unavailable;

    std::string address = url, user, password;
    // Takes user name and password out of address, while url keeps them for a possible second
    // attempt.
    SplitUrlCredentials(address, user, password);
    struct Wipe {
        std::string& text;
        ~Wipe() { SecureZeroMemory(text.data(), text.size()); }
    } wipe{password};
    std::string decoded;
    // The call serves as a check here: an address that cannot be decoded ends the download, and
    // the binding gets the address in its undecoded form.
    if (!DecodeUrlText(address, decoded, state.LastError)) return RoadResult::Failed;

    // A fresh download first removes the cache file noted by an earlier one; a resumed download
    // leaves it alone.
    if (!resume && !state.CacheFileName.empty()) {
        DeleteFileA(state.CacheFileName.c_str());
        state.CacheFileName.clear();
    }
    const int64_t existing = resume ? ExistingFileSize(filePath) : 0;
    int64_t start = existing > kResumeOverlap ? existing - kResumeOverlap : 0;
    // The server asks for the credentials through the authentication callback. A URL Moniker that does
    // not ask its callback gets them once more inside the address, where its own HTTP layer finds them.
    bool credentialsInAddress = false;
    // Three attempts are enough because each reason to repeat can occur only once: a refusal
    // switches the credentials into the address, a range mismatch sets start to 0, and a second
    // one of either kind returns Failed.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (BindOnce(calls, credentialsInAddress ? url : address, filePath, user, password, start, callback)) {
        case BindOutcome::Done: return RoadResult::Done;
        case BindOutcome::Failed: return RoadResult::Failed;
        case BindOutcome::Denied:
            if (user.empty() || credentialsInAddress) return RoadResult::Failed;
            credentialsInAddress = true;
            break;
        case BindOutcome::RestartFromZero:
            if (start == 0) {
                state.LastError = "The server did not answer the range asked for";
                return RoadResult::Failed;
            }
            start = 0;
            break;
        }
    }
    return RoadResult::Failed;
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
    decltype(&InternetQueryDataAvailable) dataAvailable = nullptr;

    // Stops at the first missing name and answers false, also for a null module. The pointers may
    // be used only after it has returned true, since later ones can still be null.
    bool Bind(HMODULE module) {
        auto find = [module](auto& call, const char* name) {
            call = script::LookUpFunction<std::remove_reference_t<decltype(call)>>(module, name);
            return call != nullptr;
        };
        return module && find(open, "InternetOpenA") && find(connect, "InternetConnectA") &&
               find(openRequest, "HttpOpenRequestA") && find(sendRequest, "HttpSendRequestA") &&
               find(queryInfo, "HttpQueryInfoA") && find(readFile, "InternetReadFile") &&
               find(close, "InternetCloseHandle") && find(setOption, "InternetSetOptionA") &&
               find(crackUrl, "InternetCrackUrlA") && find(dataAvailable, "InternetQueryDataAvailable");
    }
};

// Closes its handle on leaving the scope. As locals die in reverse order, the request is closed
// before the connection and the connection before the session. The calls object must outlive it.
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
    // On success size is the length without the terminator. A header longer than the buffer makes
    // the query fail and reads as empty, like a missing one.
    return std::string(buffer, size);
}

struct UrlParts {
    std::string host, path, user, password;
    INTERNET_PORT port = 80;
    bool secure = false;
};

bool CrackAddress(const WinInetCalls& calls, const std::string& address, UrlParts& parts) {
    char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    // Neither the path nor the query can be longer than the address, so buffers of its size plus 2
    // hold either with a terminator.
    std::vector<char> path(address.size() + 2);
    std::vector<char> extra(address.size() + 2);
    // Components left at null with length 0, such as user name and password, are not filled in;
    // SplitUrlCredentials has already supplied those.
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
    // The extra part holds the query with its "?", so "/f.zip" and "?v=2" become "/f.zip?v=2";
    // without it the server would see a shorter address.
    parts.path = std::string(path.data()) + extra.data();
    if (parts.path.empty()) parts.path = "/";
    parts.port = components.nPort;
    parts.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
    return true;
}

class WinInetDownload {
public:
    WinInetDownload(const WinInetCalls& calls, const DownloadProgress& callback) : calls_(calls), callback_(callback) {}

    // Opens session and connection once and then makes at most two requests over them: one from
    // the resume point and, if the server's range does not fit, one for the whole file.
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
        // The proxy is given as host:port, with port 80 when none is named. Without a proxy the
        // session uses the system's own settings.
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

        int64_t existing = ExistingFileSize(filePath);
        int64_t start = resume && existing > kResumeOverlap ? existing - kResumeOverlap : 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool restartFromZero = false;
            const bool done = Fetch(connection.get(), parts, filePath, proxyUser, proxyPassword, start, restartFromZero);
            // A range mismatch is the only outcome that repeats; any other failure has already set
            // LastError and is returned as it is.
            if (!restartFromZero) return done;
            start = 0;
        }
        return Fail("The server did not answer the range asked for");
    }

private:
    // Returns false so that a caller can store the reason and leave in one statement.
    bool Fail(const std::string& why) {
        Downloads().LastError = why;
        return false;
    }

    // Sends one GET and writes the body. The file is opened only after status and range have been
    // accepted, so an error answer or a mismatch leaves the existing part as it was.
    bool Fetch(HINTERNET connection, const UrlParts& parts, const std::string& filePath, const std::string& proxyUser,
               const std::string& proxyPassword, int64_t start, bool& restartFromZero) {
        static const char* accept[] = {"*/*", nullptr};
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
        if (parts.secure) flags |= INTERNET_FLAG_SECURE;
        InternetHandle request(calls_, calls_.openRequest(connection, "GET", parts.path.c_str(), nullptr, nullptr, accept, flags, 0));
        if (!request) return Fail("The request cannot be made");
        // The proxy's credentials are set on the request handle and must be there before it is
        // sent.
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
        // Read again, because the second sending replaces the answer that was refused.
        status = HttpStatus(request.get());
        if (!IsSuccessStatus(status)) return Fail("The server answered with status " + std::to_string(status));

        int64_t total = 0;
        if (status == HTTP_STATUS_PARTIAL_CONTENT) {
            ContentRange range;
            // Without a requested range, or with another first byte, a partial answer would land
            // in the wrong place. Setting the flag makes Run ask for the whole file.
            if (start == 0 || !ParseContentRange(QueryHeader(calls_, request.get(), HTTP_QUERY_CONTENT_RANGE), range) ||
                range.first != start) {
                restartFromZero = true;
                return false;
            }
            // The server may leave the full size open; 0 then stands for unknown.
            total = range.total > 0 ? range.total : 0;
        } else {
            // A whole file: whatever lay there is replaced.
            start = 0;
            total = ParseAnnouncedLength(QueryHeader(calls_, request.get(), HTTP_QUERY_CONTENT_LENGTH));
            if (total == kUnfitLength) return Fail(kUnfitLengthText);
        }
        // total covers the whole file, while body counts only what this request brings: 10000 with
        // a start of 7952 leaves 2048. -1 means unknown and turns the final check off.
        const int64_t announcedBody = total > 0 ? total - start : -1;

        AnsiForceDirs(ExtractFilePath(filePath));
        script::UniqueHandle file(CreateFileA(filePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return Fail("The file " + filePath + " cannot be written");
        LONG high = static_cast<LONG>(start >> 32);
        // As a low half of 0xFFFFFFFF can be a valid position, the last error decides whether the
        // call failed.
        if (SetFilePointer(file.get(), static_cast<LONG>(start & 0xFFFFFFFF), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR)
            return Fail("The file " + filePath + " cannot be positioned");
        SetEndOfFile(file.get());

        DownloadGlobals& state = Downloads();
        state.Total = total;
        state.Received = start;
        std::vector<char> buffer(1024 * 1024);
        int64_t body = 0;
        // A silent server ends a wait for data within one stall window; a trickling one is caught between
        // reads, which take only what has arrived.
        DWORD receiveTimeout = Downloads().StallWindowMs;
        // The limit is set on this request alone, so unlike the registry value of the other road
        // it needs no putting back.
        calls_.setOption(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeout, sizeof receiveTimeout);
        StallWatch stall;
        for (;;) {
            if (stall.Stalled(body)) return Fail(StallWatch::Reason());
            DWORD available = 0;
            if (!calls_.dataAvailable(request.get(), &available, 0, 0))
                return Fail("The connection broke after " + std::to_string(body) + " bytes");
            // No available bytes after a successful call means the end of the body; whether it
            // came too early is checked after the loop.
            if (available == 0) break;
            DWORD got = 0;
            // Asking for no more than has arrived keeps the read from waiting to fill the buffer,
            // so the stall check gets its turn.
            if (!calls_.readFile(request.get(), buffer.data(), std::min<DWORD>(available, static_cast<DWORD>(buffer.size())), &got))
                return Fail("The connection broke after " + std::to_string(body) + " bytes");
            if (got == 0) break;
            DWORD written = 0;
            if (!WriteFile(file.get(), buffer.data(), got, &written, nullptr) || written != got)
                return Fail("The file " + filePath + " cannot be written");
            body += got;
            state.Received += got;
            int32_t percent;
            // Without a known length the percentage merely cycles to show movement: 99 goes to 100
            // and 100 back to 0. It differs from the last value each time, so Report wakes the
            // waiting window.
            if (total != 0) percent = DownloadPercent(state.Received, total);
            else percent = static_cast<int32_t>((state.LastPercent + 1) % 101);
            if (!Report(callback_, percent, ByteCountText(state.Received, total, percent)))
                return Fail("The download was cancelled");
        }
        if (announcedBody >= 0 && body != announcedBody)
            return Fail("The connection broke after " + std::to_string(body) + " of " + std::to_string(announcedBody) + " bytes");
        return true;
    }

    // A status that cannot be read gives 0, which this road treats as an error, while the URL
    // Moniker road lets 0 pass.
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
    // Loaded once and kept for the rest of the process; later downloads reuse the module and only
    // look the functions up again.
    static const HMODULE wininet = LoadSystemLibrary("wininet.dll");
    WinInetCalls calls;
    if (!calls.Bind(wininet)) {
        Downloads().LastError = "The Internet functions of this system are missing";
        return false;
    }
    return WinInetDownload(calls, callback).Run(url, filePath, proxy, proxyPort, proxyUser, proxyPassword, resume);
}

} // namespace

DownloadGlobals& Downloads() {
    // Created at the first call and shared by both roads; what one download leaves here, such as
    // LastPercent or CacheFileName, is seen by the next.
    static DownloadGlobals globals;
    return globals;
}

void PutBackReceiveTimeout() {
    HKEY state = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDownloadStateKey, 0, KEY_READ | KEY_WRITE, &state) != ERROR_SUCCESS) return;
    KeyCloser closeState{state};
    DWORD type = 0, saved = 0, size = sizeof saved;
    const LONG read = RegQueryValueExA(state, kSavedReceiveTimeoutValue, nullptr, &type, reinterpret_cast<BYTE*>(&saved), &size);
    // ERROR_MORE_DATA means that a value exists but is too large for a number; it is handled like
    // the empty text, as no former time-out. Without a record there is nothing to undo.
    if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA) return;
    HKEY settings = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_WRITE, &settings) != ERROR_SUCCESS) return;
    KeyCloser closeSettings{settings};
    WriteReceiveTimeout(settings, read == ERROR_SUCCESS && type == REG_DWORD, saved);
    // The record goes last: if the settings key cannot be opened above, it stays for the next
    // attempt.
    RegDeleteValueA(state, kSavedReceiveTimeoutValue);
}

// The proxy arguments reach only the WinInet road. Error text and byte counts are reset first, so
// that afterwards they describe this download.
bool DownloadUrl(const std::string& url, const std::string& filePath, const std::string& proxy,
                 const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                 bool resume, const DownloadProgress& callback) {
    DownloadGlobals& state = Downloads();
    state.LastError.clear();
    state.Received = state.Total = 0;
    if (state.UrlMonAvailable) {
        // Only a missing library leads on to WinInet, and the flag makes later calls go there
        // directly. A download that failed by URL Moniker is final and is not repeated by the
        // other road.
        switch (DownloadThroughUrlMoniker(url, filePath, resume, callback)) {
        case RoadResult::Done: return true;
        case RoadResult::Failed: return false;
        case RoadResult::Unavailable: state.UrlMonAvailable = false; break;
        }
    }
    return DownloadThroughWinInet(url, filePath, proxy, proxyPort, proxyUser, proxyPassword, resume, callback);
}
