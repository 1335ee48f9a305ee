#include "script/registry_values.h"

#include "base/path_utils.h"
#include "base/win_handles.h"

namespace script {

namespace {

// Splits "path\name" at its last backslash; false when there is none.
bool SplitAtLastBackslash(const std::string& text, std::string& head, std::string& tail) {
    size_t pos = LastDelimiterPos('\\', text);
    if (pos == 0) return false;
    head = text.substr(0, pos - 1);
    tail = text.substr(pos);
    return true;
}

} // namespace

size_t LastDelimiterPos(char c, const std::string& text) {
    size_t pos = text.rfind(c);
    return pos == std::string::npos ? 0 : pos + 1;
}

bool ReadRegistryValueRaw(HKEY root, const std::string& keyAndValue, DWORD expectedType, std::string& data) {
    std::string keyPath, valueName;
    if (!SplitAtLastBackslash(keyAndValue, keyPath, valueName)) return false;
    RegistryKey key;
    if (!key.Open(root, keyPath.c_str(), KEY_READ | PathGlobals().UtilRegistryView)) return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    std::string buffer(size, '\0');
    LONG result;
    // The size can grow between the two reads; the second read's size is the one that counts.
    while ((result = RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(buffer.data()), &size)) == ERROR_MORE_DATA)
        buffer.assign(size, '\0');
    if (result != ERROR_SUCCESS || type != expectedType) return false;
    buffer.resize(size);
    data = std::move(buffer);
    return true;
}

bool ReadRegistryMultiString(HKEY root, const std::string& keyAndValue, std::string& text) {
    std::string data;
    if (!ReadRegistryValueRaw(root, keyAndValue, REG_MULTI_SZ, data)) return false;
    // Well-formed data ends with an empty string (two zero bytes); keep the strings each ended by one
    // zero byte. Empty data or data that lacks its terminators must not lose or invent characters.
    size_t end = data.find_last_not_of('\0');
    text = end == std::string::npos ? std::string() : data.substr(0, end + 1) + '\0';
    return true;
}

bool ReadRegistryBinary(HKEY root, const std::string& keyAndValue, std::string& data) {
    return ReadRegistryValueRaw(root, keyAndValue, REG_BINARY, data);
}

bool DeleteRegistryKey64(HKEY root, const std::string& path) {
    std::string parentPath, keyName;
    if (!SplitAtLastBackslash(path, parentPath, keyName)) return false;
    using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
    auto deleteKeyEx = LookUpFunction<DeleteKeyExFn>(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA");
    // The parent is opened in the view the key is deleted from; otherwise a parent that exists only in
    // the other view would decide the outcome.
    REGSAM view = deleteKeyEx ? KEY_WOW64_64KEY : 0;
    RegistryKey parent;
    if (!parent.Open(root, parentPath.c_str(), KEY_WRITE | KEY_READ | view)) return false;
    // Windows 9x would delete a whole tree: keys with sub-keys stay on every system.
    RegistryKey key;
    if (!key.Open(parent.get(), keyName.c_str(), KEY_READ | view)) return false;
    DWORD subKeys = 0;
    if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        subKeys > 0)
        return false;
    LONG result = deleteKeyEx ? deleteKeyEx(parent.get(), keyName.c_str(), KEY_WOW64_64KEY, 0)
                              : RegDeleteKeyA(parent.get(), keyName.c_str());
    return result == ERROR_SUCCESS;
}

} // namespace script
