/*
 * Reads registry values and deletes keys and values under a root, in the view given by the bits
 * the caller passes. Each read ends in ReadValueBytes, which fetches type and bytes; the text
 * reader turns a failure into a marker text, while the other readers answer false and the typed
 * ones also check the stored type. Tree deletion recurses through DeleteSubTree and removes a key
 * only after its sub-keys.
 */
#include "script/registry_access.h"

#include "script/registry_value_text.h"
#include "base/win_handles.h"

#include <cstring>
#include <vector>

namespace script {

namespace {

// Read access as the registry class of the statements asks for it (KEY_READ).
constexpr REGSAM kReadAccess = 0x20019;

// Asks for the size with a null buffer first, then reads. result keeps the last error code so that
// ReadRegistryValueText can tell a missing value from a failed read; type and data may be changed
// even when this returns false.
bool ReadValueBytes(HKEY key, const std::string& valueName, DWORD& type, std::string& data, LONG& result) {
    DWORD size = 0;
    result = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS) return false;
    data.assign(size, '\0');
    // The value can grow between the two reads; the second read's size is the one that counts.
    while ((result = RegQueryValueExA(key, valueName.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &size)) == ERROR_MORE_DATA)
        data.assign(size, '\0');
    if (result != ERROR_SUCCESS) return false;
    // The value can also shrink between the reads, and the zero bytes left over from the larger
    // buffer must not count as data.
    data.resize(size);
    return true;
}

// The names are collected before anything is deleted, since deleting during the walk would shift
// the indexes: with A, B and C, removing A at index 0 moves B there, and index 1 then yields C.
std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];  // a key name has at most 255 characters
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// The extended delete names the view of the key; systems without it have one view only.
LONG DeleteKeyInView(HKEY parent, const std::string& name, REGSAM view) {
    using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
    static const auto deleteKeyEx =
        LookUpFunction<DeleteKeyExFn>(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA");
    if (deleteKeyEx && view) return deleteKeyEx(parent, name.c_str(), view, 0);
    return RegDeleteKeyA(parent, name.c_str());
}

// Works depth first: for A holding B and C, with D inside B, the order is D, B, C, A. The inner
// scope ends the life of key before the key itself is deleted, because Windows removes a deleted
// key only when its last handle is closed.
LONG DeleteSubTree(HKEY parent, const std::string& name, REGSAM view) {
    {
        HKEY raw = nullptr;
        const LONG opened = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | view, &raw);
        // A key that is already gone is no failure; any other refusal is.
        if (opened != ERROR_SUCCESS) return opened == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : opened;
        RegistryKey key(raw);
        for (const std::string& child : SubKeyNames(key.get())) {
            const LONG result = DeleteSubTree(key.get(), child, view);
            if (result != ERROR_SUCCESS) return result;
        }
    }
    return DeleteKeyInView(parent, name, view);
}

} // namespace

HKEY RegistryRootFromNumber(int number) {
    switch (number) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    case 4: return HKEY_CURRENT_CONFIG;
    default: return nullptr;
    }
}

std::string ReadRegistryValueText(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM view) {
    if (!root) return kNoKeyText;
    RegistryKey key;
    if (!key.Open(root, keyPath.c_str(), kReadAccess | view)) return kNoKeyText;
    DWORD type = 0;
    std::string data;
    LONG result = ERROR_SUCCESS;
    if (!ReadValueBytes(key.get(), valueName, type, data, result))
        return result == ERROR_FILE_NOT_FOUND ? kNoValueText : kReadErrorText;
    return RegistryValueText(type, data);
}

// access is the whole mask for the open, read right and view bits together; nothing is added to it
// here.
bool ReadRegistryValue(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM access,
                       DWORD& type, std::string& data) {
    RegistryKey key;
    if (!root || !key.Open(root, keyPath.c_str(), access)) return false;
    LONG result = ERROR_SUCCESS;
    return ReadValueBytes(key.get(), valueName, type, data, result);
}

bool ReadRegistryString(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM access,
                        std::string& text) {
    DWORD type = 0;
    std::string data;
    if (!ReadRegistryValue(root, keyPath, valueName, access, type, data)) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    text = RegistryValueText(type, data);
    return true;
}

bool ReadRegistryNumber(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM access,
                        int32_t& number) {
    DWORD type = 0;
    std::string data;
    if (!ReadRegistryValue(root, keyPath, valueName, access, type, data)) return false;
    // The type tag does not guarantee the length, so the size is checked before four bytes are
    // copied.
    if (type != REG_DWORD || data.size() != sizeof(int32_t)) return false;
    memcpy(&number, data.data(), sizeof number);
    return true;
}

bool DeleteRegistryTree(HKEY root, const std::string& keyPath, REGSAM view) {
    if (!root || keyPath.empty()) return false;
    return DeleteSubTree(root, keyPath, view) == ERROR_SUCCESS;
}

bool DeleteRegistryValue(HKEY root, const std::string& keyPath, const std::string& valueName, REGSAM view) {
    if (!root) return false;
    RegistryKey key;
    if (!key.Open(root, keyPath.c_str(), KEY_SET_VALUE | view)) return true;
    const LONG result = RegDeleteValueA(key.get(), valueName.c_str());
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

} // namespace script
