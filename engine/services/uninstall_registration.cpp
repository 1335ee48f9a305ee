/*
 * Writes, reads and deletes the product's entry under the system's uninstall key. Writing goes
 * through WritableKey, which turns a failed registry call into an EngineError. Deleting first
 * reads the stored command back and reduces it to the program's folder, and touches the key only
 * when that folder is one of the caller's. All three paths derive the key name with
 * UninstallKeyName, so they meet at the same key for the same title.
 */
#include "services/uninstall_registration.h"

#include "base/engine_error.h"
#include "base/message_table.h"
#include "base/path_utils.h"
#include "base/win_handles.h"

namespace {

// The 64-bit sum lets a value past 32 bits be noticed before it wraps; it is then held at
// 4294967295. "12b" gives 12, while "b" and an empty part give 0.
uint32_t LeadingNumber(const std::string& part) {
    uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

// Owns one open key for its lifetime; copying is barred because two owners would close the same
// handle. The path is kept only for the error text.
class WritableKey {
public:
    // Opens the key if it exists and creates it otherwise. When this throws, the destructor does
    // not run, so no handle is closed that was never opened.
    WritableKey(HKEY root, const std::string& path) : path_(path) {
        const LONG status = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key_, nullptr);
        if (status != ERROR_SUCCESS) throw EngineError("Cannot create the registry key " + path);
    }
    ~WritableKey() { RegCloseKey(key_); }
    WritableKey(const WritableKey&) = delete;
    WritableKey& operator=(const WritableKey&) = delete;

    // The size counts the terminating null, which a REG_SZ value is expected to include.
    void Text(const char* name, const std::string& value) {
        Check(RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)));
    }
    void Number(const char* name, uint32_t value) {
        DWORD data = value;
        Check(RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data));
    }

private:
    // Throws at the first failed write; values written before it remain in the registry.
    void Check(LONG status) {
        if (status != ERROR_SUCCESS) throw EngineError("Cannot write the registry key " + path_);
    }
    std::string path_;
    HKEY key_ = nullptr;
};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

} // namespace

// Titles that differ only in this character share a key: "A\B" and "A_B" both give "A_B".
std::string UninstallKeyName(const std::string& title) {
    std::string name = title;
    for (char& c : name)
        if (c == '\\') c = '_';
    return name;
}

// Takes "C:\App\setup.exe" REMOVE=TRUE, quoted as shown, to C:\App\setup.exe. A command without
// quotes comes back whole, arguments included.
std::string UninstallProgram(std::string command) {
    const size_t first = command.find('"');
    if (first != std::string::npos) command.erase(first, 1);
    const size_t next = command.find('"');
    if (next != std::string::npos) command.erase(next);
    return command;
}

std::string ReadUninstallString(HKEY root, const std::string& title) {
    script::RegistryKey key;
    if (!key.Open(root, (kUninstallKey + UninstallKeyName(title)).c_str(), KEY_READ)) return {};
    // The zeroed buffer and the byte held back from size keep the text terminated even when the
    // stored value lacks its null. A value over 2047 bytes fails the query and reads as empty.
    char value[2048] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key.get(), "UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // An expandable string is returned as stored, with its variables not replaced.
    return value;
}

// "5.12b.3" gives 5 and 12; "7" gives 7 and 0, since without a dot the whole text is the first
// part.
ProductVersionNumbers ReadProductVersion(const std::string& version) {
    ProductVersionNumbers numbers;
    const size_t first = version.find('.');
    numbers.major = LeadingNumber(version.substr(0, first));
    if (first == std::string::npos) return numbers;
    const size_t second = version.find('.', first + 1);
    numbers.minor = LeadingNumber(version.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                          : second - first - 1));
    return numbers;
}

void WriteUninstallEntry(HKEY root, const UninstallEntry& entry, bool productCodeKey) {
    // Folder and file name are joined as they stand, so cacheFolder has to bring its trailing
    // backslash.
    const std::string engine = entry.cacheFolder + entry.engineFile;
    // Cache folders often hold blanks: both uninstall commands quote the program.
    if (productCodeKey)
        WritableKey(root, kUninstallKey + entry.productCode)
            .Text("UninstallString", Quoted(entry.cacheFolder + entry.packageName + ".exe"));
    WritableKey key(root, kUninstallKey + UninstallKeyName(entry.title));
    key.Text("DisplayIcon", engine);
    key.Text("DisplayName", entry.title);
    // The quotes also let UninstallProgram separate the engine's path from these arguments when
    // the entry is later checked for deletion.
    key.Text("UninstallString", Quoted(engine) + " REMOVE=TRUE MODIFY=FALSE");
    key.Text("ModifyPath", engine);
    key.Text("Publisher", entry.publisher);
    key.Text("Contact", entry.contact);
    key.Text("HelpLink", entry.helpLink);
    key.Text("URLUpdateInfo", entry.updateUrl);
    key.Text("Comments", entry.comments);
    key.Text("DisplayVersion", entry.version);
    const ProductVersionNumbers numbers = ReadProductVersion(entry.version);
    key.Number("VersionMajor", numbers.major);
    key.Number("VersionMinor", numbers.minor);
    key.Text("InstallLocation", entry.installLocation);
}

void DeleteOwnUninstallEntries(const std::string& title, const std::string& cacheFolderA,
                               const std::string& cacheFolderB) {
    // Each hive is judged by its own stored command, so an entry may go from one and stay in the
    // other.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // Command to program to folder, ending in a backslash; the caller's folders need the same
        // ending to match.
        const std::string folder = AddBackslash(ExtractFilePath(UninstallProgram(ReadUninstallString(root, title))));
        if (!AnsiSameText(folder, cacheFolderA) && !AnsiSameText(folder, cacheFolderB)) continue;
        RegDeleteKeyA(root, (kUninstallKey + UninstallKeyName(title)).c_str());
    }
}
