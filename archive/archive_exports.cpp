// The four functions of "kvt.lib". Nothing may leave them as an exception: the callers are another module
// (and on i686 another unwinder), so every failure becomes a code for GetLastArchiveError.
#include "archive_error.h"
#include "archive_reader.h"
#include "extractor.h"
#include "kvt_archive.h"

#include <windows.h>

#include <memory>
#include <new>
#include <set>
#include <vector>

namespace kvt::archive {
namespace {

// The last call's code is kept per thread, as the system keeps its own last error: a setup's worker
// threads extract and list at the same time, and one thread's success must not wipe another's failure
// before that thread asks for it.
class LastErrorSlot {
public:
    LastErrorSlot() : index_(TlsAlloc()) {}
    ~LastErrorSlot() {
        if (index_ != TLS_OUT_OF_INDEXES) TlsFree(index_);
    }
    LastErrorSlot(const LastErrorSlot&) = delete;
    LastErrorSlot& operator=(const LastErrorSlot&) = delete;
    void Set(int32_t code) {
        if (index_ != TLS_OUT_OF_INDEXES) TlsSetValue(index_, reinterpret_cast<void*>(static_cast<intptr_t>(code)));
    }
    // A thread that never called the library reads 0 (KVT_ARCHIVE_OK), as a fresh slot holds null. Without
    // a slot (the system had none left at load) no code can be kept: callers ask only after a failure, so
    // they are told of one.
    int32_t Get() const {
        return index_ == TLS_OUT_OF_INDEXES ? KVT_ARCHIVE_DATA_ERROR
                                            : static_cast<int32_t>(reinterpret_cast<intptr_t>(TlsGetValue(index_)));
    }

private:
    DWORD index_;
};

LastErrorSlot g_lastError;

// The password argument wins; otherwise the callback is asked once per call, at the first encrypted block.
// The only copy kept is the UTF-16 form the key derivation needs, wiped with everything else on the way
// when the call ends.
class CallerPassword : public PasswordSource {
public:
    CallerPassword(const char* argument, KvtPasswordCallback callback)
        : argument_(argument ? argument : ""), callback_(callback) {}
    ~CallerPassword() override { WipeSecret(password_); }
    CallerPassword(const CallerPassword&) = delete;
    CallerPassword& operator=(const CallerPassword&) = delete;

    const std::u16string& Password() override {
        if (known_) return password_;
        if (*argument_) {
            password_ = ToUtf16(argument_);
            known_ = true;
        } else if (!asked_) {
            asked_ = true;
            if (callback_) {
                std::vector<char> buffer(KVT_ARCHIVE_PASSWORD_BUFFER_SIZE, '\0');
                if (callback_(buffer.data()) != 0) {
                    buffer.back() = '\0';
                    password_ = ToUtf16(buffer.data());
                    known_ = true;
                }
                WipeSecret(buffer);
            }
        }
        if (!known_) throw ArchiveFailure(KVT_ARCHIVE_PASSWORD_NEEDED, "no password given");
        return password_;
    }

private:
    static std::u16string ToUtf16(const char* text) {
        int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (length <= 1) return {};
        // Through wchar_t units, which are wider than UTF-16 units where the readers are built for fuzzing.
        std::wstring wide(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
        std::u16string units(wide.begin(), wide.end() - 1);
        WipeSecret(wide);
        return units;
    }

    const char* argument_;
    KvtPasswordCallback callback_;
    bool asked_ = false;
    bool known_ = false;
    std::u16string password_;
};

struct Listing {
    std::vector<std::string> names;
    std::vector<KvtArchiveEntry> entries;
};

// A plain critical section: the library loads on systems whose C++ thread runtime would need newer calls.
class ListingsLock {
public:
    ListingsLock() { InitializeCriticalSection(&section_); }
    ~ListingsLock() { DeleteCriticalSection(&section_); }
    ListingsLock(const ListingsLock&) = delete;
    ListingsLock& operator=(const ListingsLock&) = delete;

    class Held {
    public:
        explicit Held(ListingsLock& lock) : lock_(lock) { EnterCriticalSection(&lock_.section_); }
        ~Held() { LeaveCriticalSection(&lock_.section_); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        ListingsLock& lock_;
    };

private:
    CRITICAL_SECTION section_;
};

ListingsLock g_listingsLock;
std::set<Listing*> g_listings;

template <typename Body> int32_t Guarded(Body body) {
    try {
        PrepareSdkTables();
        body();
        g_lastError.Set(KVT_ARCHIVE_OK);
        return 1;
    } catch (const ArchiveFailure& failure) {
        g_lastError.Set(failure.code());
    } catch (const std::bad_alloc&) {
        g_lastError.Set(KVT_ARCHIVE_OUT_OF_MEMORY);
    } catch (...) {
        g_lastError.Set(KVT_ARCHIVE_DATA_ERROR);
    }
    return 0;
}

} // namespace
} // namespace kvt::archive

using namespace kvt::archive;

extern "C" int32_t __stdcall ExtractArchive(const char* archivePath, int32_t, const char* destination,
                                            const TSZW_TARGETFILES* targets, int32_t paths,
                                            const char* password, KvtPasswordCallback passwordCallback,
                                            KvtProgressCallback progressCallback,
                                            KvtEventCallback eventCallback,
                                            KvtOverwriteCallback overwriteCallback) {
    return Guarded([&] {
        if (!archivePath || !destination || !targets || targets->Count < 0 ||
            (targets->Count > 0 && !targets->Names))
            throw ArchiveFailure(KVT_ARCHIVE_INVALID_ARGUMENT, "missing argument");
        CallerPassword passwords(password, passwordCallback);
        ExtractRequest request;
        request.archivePath = AnsiToWide(archivePath);
        request.destination = AnsiToWide(destination);
        for (int32_t i = 0; i < targets->Count; ++i) {
            if (!targets->Names[i]) throw ArchiveFailure(KVT_ARCHIVE_INVALID_ARGUMENT, "missing name");
            request.targets.emplace_back(targets->Names[i]);
        }
        request.keepFolderPaths = paths == 0;
        request.passwords = &passwords;
        request.progress = progressCallback;
        request.event = eventCallback;
        request.overwrite = overwriteCallback;
        ExtractEntries(request);
    });
}

extern "C" int32_t __stdcall GetLastArchiveError() { return g_lastError.Get(); }

extern "C" void* __stdcall OpenListArchive(const char* archivePath, int32_t,
                                           KvtPasswordCallback passwordCallback, int32_t, int32_t, int32_t,
                                           const char* password, KvtArchiveEntry** entries, int32_t* count) {
    Listing* result = nullptr;
    Guarded([&] {
        if (!archivePath || !entries || !count)
            throw ArchiveFailure(KVT_ARCHIVE_INVALID_ARGUMENT, "missing argument");
        *entries = nullptr;
        *count = 0;
        CallerPassword passwords(password, passwordCallback);
        SevenZipArchive archive(AnsiToWide(archivePath), &passwords);
        auto listing = std::make_unique<Listing>();
        const auto& infos = archive.entries();
        listing->names.reserve(infos.size());
        listing->entries.resize(infos.size());
        for (size_t i = 0; i < infos.size(); ++i) {
            listing->names.push_back(infos[i].ansiName);
            KvtArchiveEntry& entry = listing->entries[i];
            entry.NameSlot = 0;
            entry.Name = listing->names.back().c_str();
            entry.Size = static_cast<int64_t>(infos[i].size);
            entry.PackedSize = static_cast<int64_t>(infos[i].packedSize);
            entry.Reserved1 = 0;
            entry.ModificationTime = infos[i].modificationTime;
            entry.Attributes = infos[i].attributes;
            entry.Reserved2 = 0;
        }
        ListingsLock::Held lock(g_listingsLock);
        result = listing.release();
        g_listings.insert(result);
        *entries = result->entries.empty() ? nullptr : result->entries.data();
        *count = static_cast<int32_t>(result->entries.size());
    });
    return result;
}

extern "C" int32_t __stdcall CloseListArchive(void* handle) {
    Listing* listing = static_cast<Listing*>(handle);
    {
        ListingsLock::Held lock(g_listingsLock);
        if (!g_listings.erase(listing)) return 0;
    }
    delete listing;
    return 1;
}
