/*
 * Holds one process-wide password and overwrite switch and answers the archive library's callbacks
 * from them. SetArchivePassword stores the password before an extraction; SupplyArchivePassword
 * hands it over and wipes it.
 */
#include "seven_zip_wrap.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

SevenZipWrapState& SevenZipWrapGlobals() {
    static SevenZipWrapState state;
    return state;
}

namespace {

void Wipe(std::string& secret) {
    // Zeroed before clear, which only resets the length; unlike memset, SecureZeroMemory is not
    // optimized away.
    SecureZeroMemory(secret.data(), secret.size());
    secret.clear();
}

void ForgetHeldPassword() { Wipe(SevenZipWrapGlobals().HeldPassword); }

} // namespace

SevenZipWrapState::~SevenZipWrapState() { Wipe(HeldPassword); }

void SetArchivePassword(const std::string& password) {
    // Wiped first, since assignment may overwrite only part of the old text.
    ForgetHeldPassword();
    SevenZipWrapGlobals().HeldPassword = password;
}

void SetOverwriteAll(bool flag) { SevenZipWrapGlobals().OverwriteAll = flag; }

int32_t __stdcall SupplyArchivePassword(char* buffer) {
    const std::string& held = SevenZipWrapGlobals().HeldPassword;
    if (held.empty() || !buffer) return 0;
    // The library's buffer has a fixed size; a longer password is cut there rather than overrunning it.
    size_t length = std::min(held.size(), KVT_ARCHIVE_PASSWORD_BUFFER_SIZE - 1);
    std::memcpy(buffer, held.data(), length);
    buffer[length] = '\0';
    // held refers to the string wiped here, so the copy has to come first.
    ForgetHeldPassword();
    return 1;
}

int32_t __stdcall DefaultArchiveProgress(const char*, int64_t, int64_t) { return 1; }

int32_t __stdcall AcceptArchiveEvent(int32_t, int32_t) { return 1; }

int32_t __stdcall DefaultOverwriteAnswer(const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*,
                                         uint32_t, uint32_t, uint32_t, uint32_t) {
    return SevenZipWrapGlobals().OverwriteAll ? KVT_OVERWRITE_REPLACE : KVT_OVERWRITE_SKIP;
}
