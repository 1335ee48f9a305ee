/*
 * Probes the registry keys under which a product's packed code would stand and answers false when
 * each probe finds its key missing. MayBeKnownToInstaller packs the code once, then checks the
 * machine, user and managed places in each registry view, stopping at the first result other than
 * Missing. The probes share one three-way result, so an unreadable key leads to the same answer as
 * a present one.
 */
#include "services/installer_registration.h"

#include "base/os_identity.h"
#include "base/product_codes.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kMachineProducts = "SOFTWARE\\Classes\\Installer\\Products\\";
constexpr const char* kUserProducts = "Software\\Microsoft\\Installer\\Products\\";
constexpr const char* kManagedUsers = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Managed";

enum class KeyState { Missing, Present, Unreadable };

struct OpenKey {
    HKEY key = nullptr;
    // Closes the key on scope exit. A copy would close the same handle twice, so objects are
    // handed on by pointer.
    ~OpenKey() {
        if (key) RegCloseKey(key);
    }
};

KeyState ProbeKey(HKEY root, const std::string& path, REGSAM view, OpenKey* keep = nullptr) {
    OpenKey opened;
    const LONG result = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &opened.key);
    // Just these two codes prove absence; others, such as access denied, become Unreadable.
    if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return KeyState::Missing;
    if (result != ERROR_SUCCESS) return KeyState::Unreadable;
    // The caller takes over the handle, and opened closes whatever the caller held before.
    if (keep) std::swap(keep->key, opened.key);
    return KeyState::Present;
}

// Every user for whom the product may have been managed: the sub-keys of the managed list.
KeyState ProbeManaged(const std::string& packed, REGSAM view) {
    OpenKey users;
    const KeyState list = ProbeKey(HKEY_LOCAL_MACHINE, kManagedUsers, view, &users);
    if (list != KeyState::Present) return list;
    char name[256];
    for (DWORD index = 0;; ++index) {
        // RegEnumKeyExA overwrites length with the name's length, so it must be reset to 256 each
        // round or a longer name would fail.
        DWORD length = sizeof name;
        const LONG result = RegEnumKeyExA(users.key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) return KeyState::Missing;
        if (result != ERROR_SUCCESS) return KeyState::Unreadable;
        const std::string path = std::string(kManagedUsers) + "\\" + name + "\\Installer\\Products\\" + packed;
        const KeyState product = ProbeKey(HKEY_LOCAL_MACHINE, path, view);
        if (product != KeyState::Missing) return product;
    }
}

// The views to look in: the process's own, and on 64-bit Windows the other one as well.
std::vector<REGSAM> RegistryViews() {
    std::vector<REGSAM> views{0};
    // A 64-bit process adds the 32-bit view, a 32-bit one on 64-bit Windows the 64-bit view; on
    // 32-bit Windows one view is enough.
    if (sizeof(void*) == 8) views.push_back(KEY_WOW64_32KEY);
    else if (CurrentOs().wow64) views.push_back(KEY_WOW64_64KEY);
    return views;
}

} // namespace

bool MayBeKnownToInstaller(const std::string& productCode) {
    const std::string packed = PackedGuid(productCode);
    if (packed.empty()) return true;  // the installer judges a malformed code itself
    for (REGSAM view : RegistryViews()) {
        if (ProbeKey(HKEY_LOCAL_MACHINE, kMachineProducts + packed, view) != KeyState::Missing) return true;
        if (ProbeKey(HKEY_CURRENT_USER, kUserProducts + packed, view) != KeyState::Missing) return true;
        if (ProbeManaged(packed, view) != KeyState::Missing) return true;
    }
    return false;
}
