/*
 * Edits a Windows Installer package file through msi.dll, and an installed product's source list
 * through the registry. RecordMsiProperty queues pairs in the one PackageEdits() object;
 * WriteRecordedProperties later drains that queue into a package and adds the new codes when
 * NewInstance is set, so both must be settled before it runs. Each package edit opens a
 * PackageDatabase of its own, changes rows through Execute, UpdateEveryRow or RekeyRow and the
 * summary through SummaryInfo, then commits. The source list functions touch no package and write
 * only under registry keys that already exist.
 */
#include "services/msi_package_edits.h"

#include "base/os_identity.h"
#include "base/string_list.h"
#include "base/win_handles.h"
#include "script/compiled_script.h"
#include "base/guid_text.h"
#include "script/variables.h"
#include "services/msi_api.h"

#include <climits>

namespace {

constexpr UINT kSummaryTemplate = 7;
constexpr UINT kSummaryRevision = 9;
constexpr UINT kSummaryWordCount = 15;
// Variant type tags (VT_I4 and VT_LPSTR). The summary setter takes integers and texts from
// different arguments, so the tag must agree with the argument that is filled.
constexpr UINT kTypeInteger = 3;
constexpr UINT kTypeString = 30;
constexpr int kComponent64Bit = 0x100;
// Long names, uncompressed, no administrative image, elevated privileges not required.
constexpr int kWordCountNoElevation = 8;
// KEY_READ and KEY_WRITE together: 0x20019 | 0x20006 = 0x2001F.
constexpr REGSAM kSourceListAccess = 0x2001F;

// A package opened for direct changes: every change goes straight into the file.
class PackageDatabase {
public:
    // A failed open shows only in the bool test, which callers make before the first query.
    explicit PackageDatabase(const std::string& path) {
        if (MsiCalls().OpenDatabase(path.c_str(), kMsiOpenDirect, handle_.receive()) != ERROR_SUCCESS) handle_.reset();
    }
    explicit operator bool() const { return static_cast<bool>(handle_); }
    MsiHandleValue get() const { return handle_.get(); }

    // Runs a query with its parameters; the result is of no interest to the caller.
    void Execute(const char* query, std::initializer_list<std::string> parameters) {
        MsiHandle view;
        // A query that cannot be opened, for instance because the package lacks the table, is
        // passed over, and the caller's next edit still runs.
        if (MsiCalls().DatabaseOpenView(get(), query, view.receive()) != ERROR_SUCCESS) return;
        // The record's fields fill the query's "?" marks from left to right, so the parameters
        // must come in that order.
        MsiHandle record(MakeStringRecord(parameters));
        MsiCalls().ViewExecute(view.get(), record.get());
        MsiCalls().ViewClose(view.get());
    }
    void Commit() { MsiCalls().DatabaseCommit(get()); }

private:
    MsiHandle handle_;
};

// Every row a query selects, fetched until there are no more (or an error), each handed to change;
// rows change writes back with an update.
template <typename Change> void UpdateEveryRow(PackageDatabase& database, const char* query, Change change) {
    MsiHandle view;
    if (MsiCalls().DatabaseOpenView(database.get(), query, view.receive()) != ERROR_SUCCESS) return;
    // 0 stands for "no parameters": a query given to this function must not contain "?" marks.
    if (MsiCalls().ViewExecute(view.get(), 0) != ERROR_SUCCESS) return;
    for (;;) {
        MsiHandle record;
        if (MsiCalls().ViewFetch(view.get(), record.receive()) != ERROR_SUCCESS) break;
        change(record.get());
        // The update writes back the record just fetched, so change must edit that record in
        // place. A refused update does not stop the loop.
        MsiCalls().ViewModify(view.get(), kMsiModifyUpdate, record.get());
    }
    MsiCalls().ViewClose(view.get());
}

// The package's summary information. The handle is opened for a single changed value, and each
// setter persists at once, so callers make one Set call per object.
class SummaryInfo {
public:
    SummaryInfo(PackageDatabase& database) {
        if (MsiCalls().GetSummaryInformation(database.get(), nullptr, 1, handle_.receive()) != ERROR_SUCCESS)
            handle_.reset();
    }
    explicit operator bool() const { return static_cast<bool>(handle_); }
    std::string Text(UINT property) {
        // Holds up to 259 characters and the ending null; for a longer text the call fails and the
        // result is empty.
        char buffer[260] = {};
        DWORD size = sizeof buffer;
        UINT type = 0;
        INT integer = 0;
        FILETIME time{};
        if (MsiCalls().SummaryInfoGetProperty(handle_.get(), property, &type, &integer, &time, buffer, &size) !=
            ERROR_SUCCESS)
            return {};
        return buffer;
    }
    void SetText(UINT property, const std::string& text) {
        MsiCalls().SummaryInfoSetProperty(handle_.get(), property, kTypeString, 0, nullptr, text.c_str());
        MsiCalls().SummaryInfoPersist(handle_.get());
    }
    void SetInteger(UINT property, int value) {
        MsiCalls().SummaryInfoSetProperty(handle_.get(), property, kTypeInteger, value, nullptr, nullptr);
        MsiCalls().SummaryInfoPersist(handle_.get());
    }

private:
    MsiHandle handle_;
};

constexpr int kMsiModifyInsert = 1;
constexpr int kMsiModifyDelete = 6;

// Moves the row the query selects (its first column being the key) to newKey; false when there is none.
bool RekeyRow(PackageDatabase& database, const char* query, const std::string& oldKey, const std::string& newKey) {
    MsiHandle view;
    if (MsiCalls().DatabaseOpenView(database.get(), query, view.receive()) != ERROR_SUCCESS) return false;
    MsiHandle parameters(MakeStringRecord({oldKey}));
    if (MsiCalls().ViewExecute(view.get(), parameters.get()) != ERROR_SUCCESS) return false;
    MsiHandle record;
    bool moved = false;
    // The new row first: a refused insert leaves the old row in place.
    if (MsiCalls().ViewFetch(view.get(), record.receive()) == ERROR_SUCCESS) {
        // Only the key field changes; the other selected columns travel along in the record, which
        // is why the query has to select the whole row.
        MsiCalls().RecordSetString(record.get(), 1, newKey.c_str());
        if (MsiCalls().ViewModify(view.get(), kMsiModifyInsert, record.get()) == ERROR_SUCCESS) {
            // After the insert the record still names the new row. The old key goes back in so
            // that the delete hits the old row.
            MsiCalls().RecordSetString(record.get(), 1, oldKey.c_str());
            moved = MsiCalls().ViewModify(view.get(), kMsiModifyDelete, record.get()) == ERROR_SUCCESS;
        }
    }
    MsiCalls().ViewClose(view.get());
    return moved;
}

// The search resumes behind the inserted text, so a replacement that itself contains from is not
// replaced again. An empty from would match at each position and never end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Translates the engine's mode name into the platform word of the summary template. The comparison
// minds letter case, and an unknown name gives an empty text, which SetPackagePlatform takes as
// "keep the platform".
std::string WantedPlatform(const std::string& platform) {
    if (platform == "Win32") return "Intel";
    if (platform == "ia64") return "Intel64";
    if (platform == "x64") return "x64";
    return {};
}

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cast keeps characters from 0x80 up, negative where char is signed, from counting as control
// characters.
bool IsForbiddenInShortName(char c) {
    return static_cast<unsigned char>(c) < 32 || std::string_view(" \\?|><:/*\"+,;=[].").find(c) != std::string_view::npos;
}

// Opens root\path without creating it; false when it is not there.
bool OpenSourceKey(script::RegistryKey& key, HKEY root, const std::string& path) {
    return key.Open(root, path.c_str(), kSourceListAccess);
}

// The first query asks for type and size, the second fetches the data. value changes only on
// success, so a caller's default survives a missing value.
bool ReadString(HKEY key, const char* name, std::string& value) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::string buffer(size + 1, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return false;
    // Registry texts may be stored with or without ending nulls; cutting to the size received and
    // then dropping nulls gives "abc" in both cases.
    buffer.resize(size);
    while (!buffer.empty() && buffer.back() == '\0') buffer.pop_back();
    value = buffer;
    return true;
}

void WriteString(HKEY key, const std::string& name, const std::string& value) {
    // The installer's own values are expandable strings on NT.
    const DWORD type = IsWindowsNT() ? REG_EXPAND_SZ : REG_SZ;
    RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

// The largest value name of key that reads as a whole number; 0 when none does.
long LargestNumberedValue(HKEY key) {
    long largest = 0;
    char name[256];
    for (DWORD index = 0;; ++index) {
        // RegEnumValueA overwrites length with the name's length, so the full buffer size has to
        // be set again for each call.
        DWORD length = sizeof name;
        if (RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        char* end = nullptr;
        const long number = std::strtol(name, &end, 10);
        // The whole name must be a number: "12" counts, "12a" and the unnamed default value do
        // not. The upper bound leaves room for the two numbers UpdateSourceListKey adds: the
        // largest accepted, LONG_MAX - 2, still gives LONG_MAX - 1 and LONG_MAX.
        if (length && end && *end == '\0' && number > largest && number < LONG_MAX - 1) largest = number;
    }
    return largest;
}

} // namespace

PackageEditGlobals& PackageEdits() {
    static PackageEditGlobals globals;
    return globals;
}

void RecordMsiProperty(const std::string& name, const std::string& value) {
    PackageEditGlobals& edits = PackageEdits();
    // WriteRecordedProperties leaves the Property table alone until this is set.
    edits.recorded = true;
    edits.Recorded.emplace_back(name, EscapeNewlines(value));
}

void WriteRecordedProperties(const std::string& packagePath) {
    PackageEditGlobals& edits = PackageEdits();
    // Stands before the test of recorded, so a new instance gets fresh component codes even with
    // no property queued. It also has to finish before the package is opened below, as
    // RegenerateComponentIds opens the same file itself. The flag is set first and limits this to
    // one attempt per process.
    if (edits.NewInstance && !edits.ComponentCodesRenewed) {
        edits.ComponentCodesRenewed = true;
        RegenerateComponentIds(packagePath);
    }
    if (!edits.recorded) return;
    PackageDatabase database(packagePath);
    if (database) {
        const size_t count = edits.Recorded.size();
        for (size_t i = 0; i < count; ++i) {
            // The new instance's codes go in just before the last recorded property. With three
            // recorded, a ProductCode among the first two is overwritten by the script's code,
            // while one recorded last replaces it.
            if (i + 1 == count && edits.NewInstance) {
                SummaryInfo summary(database);
                if (summary) summary.SetText(kSummaryRevision, ScriptData().RevisionCode);
                database.Execute("UPDATE `Property` SET `Value` = ? WHERE `Property` = 'ProductCode'",
                                 {ScriptData().ProductCode});
                edits.NewInstancePackage = packagePath;
            }
            const std::string& name = edits.Recorded[i].first;
            // Line breaks are restored before the quotes are replaced: "it's" is stored as
            // "it$QUOTE$s".
            const std::string value = ReplaceAll(UnescapeNewlines(edits.Recorded[i].second), "'", "$QUOTE$");
            // Insert and update together cover both cases. For a name already in the table the
            // insert is refused and the update sets the value; for a new name the update repeats
            // what the insert wrote. This is also how the later of two equal names wins.
            database.Execute("INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {name, value});
            database.Execute("UPDATE `Property` SET `Value` = ? WHERE `Property` = ?", {value, name});
        }
        database.Commit();
    }
    // The queue is emptied even when the package could not be opened, so a later call does not
    // write these values into another package.
    edits.Recorded.clear();
    edits.recorded = false;
}

void RegenerateComponentIds(const std::string& packagePath) {
    PackageDatabase database(packagePath);
    if (!database) return;
    // Windows Installer tracks components by this code, so each row gets a GUID of its own and the
    // new instance shares no component with the first.
    UpdateEveryRow(database, "SELECT `ComponentId` FROM `Component`", [](MsiHandleValue record) {
        MsiCalls().RecordSetString(record, 1, NewGuidText().c_str());
    });
    database.Commit();
}

void SetPackagePlatform(const std::string& packagePath, const std::string& platform) {
    const std::string wanted = WantedPlatform(platform);
    bool matched = false;
    {
        // The inner block ends this database's lifetime before the component pass opens the
        // package again.
        PackageDatabase database(packagePath);
        if (!database) return;
        SummaryInfo summary(database);
        if (!summary) return;
        const std::string templateText = summary.Text(kSummaryTemplate);
        // A template without ";" keeps its whole text as the languages: the platform part is empty then.
        const size_t separator = templateText.find(';');
        // "Intel;1033,1031" splits into the platform "Intel" and the languages "1033,1031".
        std::string current = separator == std::string::npos ? std::string() : templateText.substr(0, separator);
        const std::string languages =
            separator == std::string::npos ? templateText : templateText.substr(separator + 1);
        if (!wanted.empty()) {
            if (current == wanted) matched = true;
            else current = wanted;
        }
        // The languages are kept as they were: with "x64" wanted, "Intel;1033" becomes "x64;1033",
        // and a bare "1033" becomes "x64;1033" too.
        summary.SetText(kSummaryTemplate, current + ";" + languages);
        database.Commit();
    }
    // A template that already names the wanted platform is taken to mean that the components fit
    // as well, so their rows are not touched.
    if (matched || wanted.empty()) return;
    PackageDatabase database(packagePath);
    if (!database) return;
    const bool is64 = wanted != "Intel";
    UpdateEveryRow(database, "SELECT `Attributes` FROM `Component`", [is64](MsiHandleValue record) {
        const int attributes = MsiCalls().RecordGetInteger(record, 1);
        // Just the one bit changes: 0x104 becomes 0x004 for "Intel", and 0x004 becomes 0x104 for
        // the 64-bit platforms.
        MsiCalls().RecordSetInteger(record, 1, is64 ? attributes | kComponent64Bit : attributes & ~kComponent64Bit);
    });
    database.Commit();
}

void SetMsiWordCount(const std::string& packagePath) {
    PackageDatabase database(packagePath);
    if (!database) return;
    SummaryInfo summary(database);
    if (summary) summary.SetInteger(kSummaryWordCount, kWordCountNoElevation);
    database.Commit();
}

void UpdateMsiShortcuts(const std::string& packagePath, const StringList& triples) {
    PackageDatabase database(packagePath);
    if (!database) return;
    // An incomplete last triple is ignored: with seven entries the loop handles 0 to 2 and 3 to 5
    // and stops at 6.
    for (size_t i = 0; i + 2 < static_cast<size_t>(triples.Count()); i += 3) {
        // Rows are matched by directory key, so all shortcuts of that directory take the same name
        // and description.
        database.Execute("UPDATE `Shortcut` SET `Name` = ? WHERE `Directory_` = ?", {triples[i + 1], triples[i]});
        database.Execute("UPDATE `Shortcut` SET `Description` = ? WHERE `Directory_` = ?", {triples[i + 2], triples[i]});
    }
    database.Commit();
}

void UpdateMsiProgIds(const std::string& packagePath, const StringList& triples) {
    PackageDatabase database(packagePath);
    if (!database) return;
    for (size_t i = 0; i + 2 < static_cast<size_t>(triples.Count()); i += 3) {
        const std::string& oldId = triples[i];
        const std::string& newId = triples[i + 1];
        // The description is set under the old key first; RekeyRow then copies it to the new row
        // with the other columns.
        database.Execute("UPDATE `ProgId` SET `Description` = ? WHERE `ProgId` = ?", {triples[i + 2], oldId});
        if (newId == oldId) continue;
        // The installer refuses to change a key column in place: the row moves to its new key, and the rows
        // that refer to it follow.
        if (!RekeyRow(database, "SELECT * FROM `ProgId` WHERE `ProgId` = ?", oldId, newId)) continue;
        // Reached only when the row has fully moved, so child ProgIds and extensions are not
        // pointed at a key that was never created.
        database.Execute("UPDATE `ProgId` SET `ProgId_Parent` = ? WHERE `ProgId_Parent` = ?", {newId, oldId});
        database.Execute("UPDATE `Extension` SET `ProgId_` = ? WHERE `ProgId_` = ?", {newId, oldId});
    }
    database.Commit();
}

void UpdateSourceList(const std::string& productCode, const std::string& msiFolder, const std::string& dataFolder,
                      const std::string& mediaPackagePath) {
    // A product is registered under the current user or for the machine. Both places are tried,
    // and the one without the key is skipped.
    UpdateSourceListKey("SOFTWARE\\Microsoft\\Installer\\Products\\", HKEY_CURRENT_USER, productCode, msiFolder,
                        dataFolder, mediaPackagePath);
    UpdateSourceListKey("Installer\\Products\\", HKEY_CLASSES_ROOT, productCode, msiFolder, dataFolder,
                        mediaPackagePath);
}

void UpdateSourceListKey(const std::string& keyPrefix, HKEY root, const std::string& productCode,
                         const std::string& msiFolder, const std::string& dataFolder,
                         const std::string& mediaPackagePath) {
    // Without a packed code the path would lack the product's own level, so nothing is attempted.
    const std::string packed = PackGuid(productCode);
    if (packed.empty()) return;
    const std::string base = keyPrefix + packed + "\\SourceList\\";
    {
        script::RegistryKey key;
        if (OpenSourceKey(key, root, base)) {
            std::string last;
            ReadString(key.get(), "LastUsedSource", last);
            // The text up to the last ";" describes the kind of source and is kept: "n;1;C:\Old\"
            // becomes "n;1;" followed by msiFolder. Without a ";" the folder alone is written.
            const size_t separator = last.rfind(';');
            WriteString(key.get(), "LastUsedSource",
                        (separator == std::string::npos ? std::string() : last.substr(0, separator + 1)) + msiFolder);
        }
    }
    {
        script::RegistryKey key;
        std::string old;
        // The read serves only as a test that the value exists; a product without a MediaPackage
        // value does not gain one.
        if (OpenSourceKey(key, root, base + "Media\\") && ReadString(key.get(), "MediaPackage", old))
            WriteString(key.get(), "MediaPackage", mediaPackagePath);
    }
    script::RegistryKey key;
    if (!OpenSourceKey(key, root, base + "Net\\")) return;
    // Value names in this key are numbers. With "1" and "2" present, the package folder becomes
    // "3" and the data folder "4"; in an empty key they become "1" and "2".
    const long next = LargestNumberedValue(key.get()) + 1;
    WriteString(key.get(), std::to_string(next), msiFolder);
    WriteString(key.get(), std::to_string(next + 1), dataFolder);
}

std::string ShortcutNamePair(const std::string& name) {
    std::string shortName;
    // "My Tool Box" is cut to "My Too", loses its blank and yields "MyToo~1|My Tool Box". Six
    // characters plus "~1" stay within the eight a short name may have.
    for (char c : TrimBlanks(name.substr(0, 6)))
        if (!IsForbiddenInShortName(c)) shortName += c;
    if (shortName.empty()) shortName = "LINK";
    return shortName + "~1|" + name;
}

std::string ReadPackageProperty(const std::string& packagePath, const std::string& name) {
    PackageDatabase database(packagePath);
    if (!database) return {};
    MsiHandle view;
    if (MsiCalls().DatabaseOpenView(database.get(), "SELECT `Value` FROM `Property` WHERE `Property` = ?",
                                    view.receive()) != ERROR_SUCCESS)
        return {};
    MsiHandle parameters(MakeStringRecord({name}));
    if (MsiCalls().ViewExecute(view.get(), parameters.get()) != ERROR_SUCCESS) return {};
    MsiHandle record;
    std::string value;
    if (MsiCalls().ViewFetch(view.get(), record.receive()) == ERROR_SUCCESS) {
        // Asking with size 0 makes the installer report the length without the ending null. For
        // "abc" that is 3, so the buffer gets 4 characters and the second call is told 4.
        DWORD size = 0;
        char empty[1] = {};
        MsiCalls().RecordGetString(record.get(), 1, empty, &size);
        std::string buffer(size + 1, '\0');
        size = static_cast<DWORD>(buffer.size());
        if (MsiCalls().RecordGetString(record.get(), 1, buffer.data(), &size) == ERROR_SUCCESS) value.assign(buffer.c_str());
    }
    MsiCalls().ViewClose(view.get());
    return value;
}
