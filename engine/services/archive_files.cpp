/*
 * Lists and extracts archives through a library that takes plain function pointers, and turns its
 * answers into text lists, error texts and a bool. Each library call needs the caller's
 * std::function objects in an ActiveCallbacks on the stack, which ActiveScope publishes through
 * t_active for the trampolines to find, so callbacks must arrive on the calling thread. Once the
 * library has returned, RaiseParked has to run before the result is judged, or a callback's
 * exception would be lost behind an error code. Extraction without a file list runs a complete
 * listing first and feeds its names back in.
 */
#include "archive_files.h"

#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <memory>

const char* const kArchiveNotFoundText = "The archive file was not found";
const char* const kArchiveIllegalPathText = "Illegal path used in a wildcard expression";
const char* const kArchiveCannotOpenText =
    "The archive cannot be opened: unsupported archive or incorrect password";
const char* const kArchiveGeneralFailureText = "General failure opening archive";

namespace {

// The caller's callbacks for the library call running on this thread. The library is another module: an
// exception must not unwind through it, so a trampoline parks it here, answers "stop", and the wrapper
// raises it again once the library has returned.
struct ActiveCallbacks {
    ArchivePasswordCallback password;
    ArchiveProgressCallback progress;
    ArchiveEventCallback event;
    ArchiveOverwriteCallback overwrite;
    std::exception_ptr failure;
};
// One pointer per thread, so archive calls on different threads do not see each other's callbacks.
// It is null outside a library call, and the trampolines use it unchecked.
thread_local ActiveCallbacks* t_active = nullptr;

class ActiveScope {
public:
    // The former pointer is kept because scopes may nest: a callback that itself lists an archive
    // gets its own set, and the outer one is back in force afterwards.
    explicit ActiveScope(ActiveCallbacks& callbacks) : previous_(t_active) { t_active = &callbacks; }
    ~ActiveScope() { t_active = previous_; }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;
    // Raises what a callback raised during the library call.
    static void RaiseParked(ActiveCallbacks& callbacks) {
        // The exchange empties the field before raising, so the same exception cannot be raised
        // twice.
        if (callbacks.failure) std::rethrow_exception(std::exchange(callbacks.failure, nullptr));
    }

private:
    ActiveCallbacks* previous_;
};

template <typename Call> int32_t Guard(Call call) {
    try {
        return call();
    } catch (...) {
        // Only the first exception is kept; if the library calls back again after the "stop"
        // answer, a later failure does not hide the cause.
        if (!t_active->failure) t_active->failure = std::current_exception();
        return 0;
    }
}

int32_t __stdcall PasswordTrampoline(char* buffer) {
    return Guard([&] { return t_active->password(buffer); });
}

int32_t __stdcall ProgressTrampoline(const char* name, int64_t done, int64_t total) {
    return Guard([&] { return t_active->progress(name, done, total); });
}

int32_t __stdcall EventTrampoline(int32_t event, int32_t index) {
    return Guard([&] { return t_active->event(event, index); });
}

int32_t __stdcall OverwriteTrampoline(const char* existingPath, uint32_t existingSizeLow,
                                      uint32_t existingSizeHigh, uint32_t existingTimeLow,
                                      uint32_t existingTimeHigh, const char* entryName, uint32_t entrySizeLow,
                                      uint32_t entrySizeHigh, uint32_t entryTimeLow, uint32_t entryTimeHigh) {
    return Guard([&] {
        return t_active->overwrite(existingPath, existingSizeLow, existingSizeHigh, existingTimeLow,
                                   existingTimeHigh, entryName, entrySizeLow, entrySizeHigh, entryTimeLow,
                                   entryTimeHigh);
    });
}

// A caller's own callback wins and the password text is then not stored. Otherwise the password is
// handed to SetArchivePassword before SupplyArchivePassword is returned as the hook, so it is in
// place before the library can ask.
KvtPasswordCallback ChoosePasswordCallback(const std::string& password,
                                           const ArchivePasswordCallback& given) {
    if (given) return PasswordTrampoline;
    SetArchivePassword(password);
    return SupplyArchivePassword;
}

std::string ListingErrorText(int32_t code) {
    switch (code) {
    case KVT_ARCHIVE_NOT_FOUND: return kArchiveNotFoundText;
    case KVT_ARCHIVE_ILLEGAL_PATH: return kArchiveIllegalPathText;
    case KVT_ARCHIVE_CANNOT_OPEN: return kArchiveCannotOpenText;
    default: return kArchiveGeneralFailureText;
    }
}

} // namespace

void FormatArchiveError(int code, std::string& text) {
    char digits[16];
    // The longest text, "#-2147483648", takes 13 bytes with its terminator, so 16 are enough for
    // every 32-bit code.
    std::snprintf(digits, sizeof digits, "#%d", code);
    text = digits;
}

double FileTimeToLocalDateTime(const FILETIME& time) {
    FILETIME local{};
    WORD dosDate = 0, dosTime = 0;
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToDosDateTime(&local, &dosDate, &dosTime))
        return 0.0;
    SYSTEMTIME parts{};
    // A DOS date packs the years since 1980 into bits 9 to 15, the month into bits 5 to 8 and the
    // day into bits 0 to 4: 0x5A21 gives 45, 1 and 1, which is 1 January 2025.
    parts.wYear = static_cast<WORD>((dosDate >> 9) + 1980);
    parts.wMonth = static_cast<WORD>((dosDate >> 5) & 0x0F);
    parts.wDay = static_cast<WORD>(dosDate & 0x1F);
    // A DOS time packs the hour from bit 11, the minute from bit 5 and half the seconds below:
    // 0x6C8F gives 13, 36 and 15, which is 13:36:30.
    parts.wHour = static_cast<WORD>(dosTime >> 11);
    parts.wMinute = static_cast<WORD>((dosTime >> 5) & 0x3F);
    parts.wSecond = static_cast<WORD>((dosTime & 0x1F) * 2);
    double value = 0.0;
    if (!SystemTimeToVariantTime(&parts, &value)) return 0.0;
    return value;
}

std::string FormatDefaultDateTime(double value) {
    SYSTEMTIME parts{};
    // A value outside the range of variant times gives an empty text. The 0.0 that
    // FileTimeToLocalDateTime returns on failure is a valid value and shows as 30 December 1899.
    if (!VariantTimeToSystemTime(value, &parts)) return {};
    char date[128] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &parts, nullptr, date, sizeof date);
    std::string text = date;
    if (parts.wHour != 0 || parts.wMinute != 0 || parts.wSecond != 0) {
        char clock[128] = {};
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &parts, nullptr, clock, sizeof clock);
        text += " ";
        text += clock;
    }
    return text;
}

bool ListArchiveFiles(const std::string& archive, const std::string& password, std::string& errorText,
                      std::vector<std::string>* names, std::vector<std::string>* attributes,
                      std::vector<std::string>* sizes, std::vector<std::string>* packedSizes,
                      std::vector<std::string>* dates, const ArchivePasswordCallback& passwordCallback) {
    errorText.clear();
    for (auto* list : {names, attributes, sizes, packedSizes, dates})
        if (list) list->clear();
    // Failures of the std::exception family become errorText here; an exception of another type
    // passes on to the caller.
    try {
        ActiveCallbacks callbacks;
        callbacks.password = passwordCallback;
        ActiveScope scope(callbacks);
        KvtPasswordCallback passwordHook = ChoosePasswordCallback(password, passwordCallback);
        KvtArchiveEntry* entries = nullptr;
        int32_t count = 0;
        void* handle =
            OpenListArchive(archive.c_str(), 0, passwordHook, 0, 0, 0, password.c_str(), &entries, &count);
        // This comes before the handle is looked at, so that the callback's own message is
        // reported and not the library's code for a stopped call.
        ActiveScope::RaiseParked(callbacks);
        if (!handle) {
            errorText = ListingErrorText(GetLastArchiveError());
            return false;
        }
        // The array belongs to the library until it is closed, also when filling a list fails.
        std::unique_ptr<void, int32_t(__stdcall*)(void*)> listing(handle, CloseListArchive);
        for (int32_t i = 0; i < count; ++i) {
            const KvtArchiveEntry& entry = entries[i];
            if (names) names->push_back(entry.Name);
            // The cast makes the text a signed number: an attribute value with bit 31 set reads
            // negative.
            if (attributes) attributes->push_back(std::to_string(static_cast<int32_t>(entry.Attributes)));
            if (sizes) sizes->push_back(std::to_string(entry.Size));
            if (packedSizes) packedSizes->push_back(std::to_string(entry.PackedSize));
            if (dates)
                dates->push_back(FormatDefaultDateTime(FileTimeToLocalDateTime(entry.ModificationTime)));
        }
        return true;
    } catch (const std::exception& failure) {
        errorText = failure.what();
        return false;
    }
}

bool ExtractArchiveFiles(const std::string& archive, const std::string& password,
                         const std::string& destination, bool keepPaths, bool overwriteAll,
                         std::string& errorText, const std::vector<std::string>* files,
                         const ArchiveProgressCallback& progress, const ArchiveOverwriteCallback& overwrite,
                         const ArchiveEventCallback& event, const ArchivePasswordCallback& passwordCallback) {
    errorText.clear();
    try {
        std::vector<std::string> everything;
        if (!files) {
            // This inner call sets up and leaves its own callback scope before the one below
            // exists. It also gets the password callback, which may therefore be asked once for
            // the listing and again for the extraction.
            if (!ListArchiveFiles(archive, password, errorText, &everything, nullptr, nullptr, nullptr,
                                  nullptr, passwordCallback))
                return false;
            files = &everything;
        }
        // One heap copy per name, as the library's name record wants them; freed when this call ends.
        std::vector<std::unique_ptr<char[]>> copies;
        // These raw pointers stay valid while copies grows: a growing vector moves the owning
        // pointers, not the character arrays they own.
        std::vector<char*> pointers;
        for (const std::string& name : *files) {
            copies.push_back(std::make_unique<char[]>(name.size() + 1));
            std::memcpy(copies.back().get(), name.c_str(), name.size() + 1);
            pointers.push_back(copies.back().get());
        }
        TSZW_TARGETFILES targets{pointers.data(), static_cast<int32_t>(pointers.size())};

        // The values follow the field order of ActiveCallbacks (password, progress, event,
        // overwrite), which differs from the parameter order of this function.
        ActiveCallbacks callbacks{passwordCallback, progress, event, overwrite, nullptr};
        ActiveScope scope(callbacks);
        KvtPasswordCallback passwordHook = ChoosePasswordCallback(password, passwordCallback);
        KvtOverwriteCallback overwriteHook = OverwriteTrampoline;
        // overwriteAll counts only here; with a caller's own overwrite callback it is ignored.
        if (!overwrite) {
            SetOverwriteAll(overwriteAll);
            overwriteHook = DefaultOverwriteAnswer;
        }
        // A trampoline is installed only when there is a function behind it, since calling an
        // empty std::function throws.
        KvtEventCallback eventHook = event ? EventTrampoline : AcceptArchiveEvent;
        KvtProgressCallback progressHook = progress ? ProgressTrampoline : DefaultArchiveProgress;
        // The flag after the targets has the opposite sense of keepPaths: 0 keeps the folder
        // paths, 1 drops them.
        int32_t ok = ExtractArchive(archive.c_str(), 1, destination.c_str(), &targets, keepPaths ? 0 : 1,
                                    password.c_str(), passwordHook, progressHook, eventHook, overwriteHook);
        ActiveScope::RaiseParked(callbacks);
        if (ok) return true;
        // Unlike the listing, extraction gives the bare code: 5 becomes "#5".
        FormatArchiveError(GetLastArchiveError(), errorText);
        return false;
    } catch (const std::exception& failure) {
        errorText = failure.what();
        return false;
    }
}
