/*
 * Loads, checks and stores the fixed-size record in which the host keeps the export choices, and
 * reads and writes the field list packed inside it. Loading takes the host's bytes only if their
 * size matches, replaces contradictory ones with defaults, and then fills in what belongs to the
 * current run. Storing ends the exchange with the host and must come last. The field text is one
 * run of lines, table and field in turn, and both the check and the access functions depend on
 * that layout.
 */
#include "export_settings.h"

#include "module.h"
#include "resource.h"

#include <cstring>
#include <string_view>

namespace qvx {

namespace {

// FieldText must keep its terminator, so one byte of it is never used for entries.
constexpr size_t kFieldTextCapacity = sizeof(ExportSettingsRecord::fieldText) - 1;

// Taking the array by reference lets the compiler supply its size; a plain pointer would not
// compile here.
template <size_t N>
void Terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

// FieldText separates names by line feeds, so a name holding one would split into two on reload.
bool StorableName(const std::string& name) { return name.find('\n') == std::string::npos; }

// The text must be whole "table" LF "field" LF pairs with a field name in each, exactly as many as the
// three counts add up to. A record that says otherwise was not written by this plug-in as it stands:
// read entry by entry, it would report every line as a field the host no longer offers.
bool FieldListsAreSound(const ExportSettingsRecord& record) {
    const int rows = record.rowFieldCount, categories = record.categoryFieldCount, values = record.valueFieldCount;
    // More values than type slots would make later code index past the end of valueTypes.
    if (rows < 0 || categories < 0 || values < 0 || values > kMaxValueEntries) return false;
    if (record.fieldTextLength > kFieldTextCapacity) return false;
    const std::string_view text(record.fieldText, record.fieldTextLength);
    if (text.find('\0') != std::string_view::npos) return false;
    // Because the text ends with a line feed, the find in the loop below always succeeds.
    if (!text.empty() && text.back() != '\n') return false;
    int lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Counting from 0, odd lines are field names and may not be empty; an empty table name is
        // accepted.
        const bool fieldLine = lines % 2 == 1;
        if (fieldLine && end == start) return false;
        ++lines;
        start = end + 1;
    }
    // Two rows and one category need exactly 6 lines: 6 / 2 = 3 entries.
    return lines % 2 == 0 && lines / 2 == rows + categories + values;
}

} // namespace

void ApplyDefaults(ExportSettingsRecord& record) {
    std::memset(&record, 0, sizeof record);
    // Bytes of 0xFF make every int16_t -1, whereas zeroes would mean type 0.
    std::memset(record.valueTypes, 0xFF, sizeof record.valueTypes);
    record.summaryOnly = 1;
}

void SanitizeStoredRecord(ExportSettingsRecord& record) {
    // Unsound lists cost the whole record, not just the lists, since its other fields cannot be
    // relied on either.
    if (!FieldListsAreSound(record)) {
        ApplyDefaults(record);
        return;
    }
    Terminate(record.dataFileName);
    Terminate(record.exportTitle);
    Terminate(record.commandLine);
    Terminate(record.runtimeText1);
    Terminate(record.runtimeText2);
    Terminate(record.fieldText);
    // The host is handed every type as it stands and knows only these.
    for (int16_t& type : record.valueTypes)
        if (type < kValueTypeUnset || type >= kValueTypeCount) type = kValueTypeUnset;
}

ExportSettings LoadExportSettings(int exportId, const HostCallbackTable* table, const std::string& title) {
    ExportSettings settings;
    const auto id = static_cast<int16_t>(exportId);
    uint16_t length = 0;
    const void* stored = HostLink(table, id).FetchSpecification(length);

    settings.record = std::make_unique<ExportSettingsRecord>();
    ExportSettingsRecord& record = *settings.record;
    // A record of another length has another layout, so it is not read at all.
    if (stored && length == kExportSettingsSize) {
        std::memcpy(&record, stored, sizeof record);
        SanitizeStoredRecord(record);
    } else {
        ApplyDefaults(record);
    }

    const HostCallbackTable* callThrough = table;
    // The table copy lies in the heap-allocated record, so the pointer stays valid when the
    // settings are moved. If the sizes differ, calls go through the caller's table, which then has
    // to outlive the settings.
    if constexpr (sizeof(HostCallbackTable) == sizeof record.hostTableCopy) {
        std::memcpy(record.hostTableCopy, table, sizeof record.hostTableCopy);
        callThrough = reinterpret_cast<const HostCallbackTable*>(record.hostTableCopy);
    } else {
        std::memset(record.hostTableCopy, 0, sizeof record.hostTableCopy);
    }
    record.exportId = id;
    CopyBounded(record.exportTitle, sizeof record.exportTitle, title + LoadResString(IDS_SPECIFICATION_SUFFIX));
    // The record was stored with this flag at 1; left alone, it would be stored again after every
    // run.
    record.changed = 0;
    settings.host = HostLink(callThrough, id);
    return settings;
}

// Takes the settings over, so the record, and the table copy the host calls may go through, live
// until the exchange has ended. Both branches end it.
int StoreExportSettings(ExportSettings settings) {
    if (settings.record->changed == 1) {
        settings.host.StoreSpecification(settings.record.get(), kExportSettingsSize);
        settings.host.EndSpecification(1, 1);
    } else {
        settings.host.EndSpecification(0, 0);
    }
    return 1;
}

bool GetStoredField(int index, const ExportSettingsRecord& record, std::string& table, std::string& field) {
    if (index < 0) return false;
    const size_t length = record.fieldTextLength < kFieldTextCapacity ? record.fieldTextLength : kFieldTextCapacity;
    const char* text = record.fieldText;
    const size_t wantedTable = static_cast<size_t>(index) * 2;
    size_t line = 0, start = 0;
    bool haveTable = false;
    while (start < length) {
        const void* lf = std::memchr(text + start, '\n', length - start);
        size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text) : length;
        if (line == wantedTable) {
            table.assign(text + start, end - start);
            haveTable = true;
        } else if (line == wantedTable + 1) {
            field.assign(text + start, end - start);
            return haveTable;
        }
        ++line;
        start = end + 1;
    }
    return false;
}

// The 2 stands for the line feeds: "orders" and "price" take 6 + 5 + 2 = 13 bytes.
size_t StoredFieldBytes(const std::string& table, const std::string& field) { return table.size() + field.size() + 2; }

bool StoredFieldFits(size_t usedBytes, const std::string& table, const std::string& field) {
    return usedBytes + StoredFieldBytes(table, field) <= kFieldTextCapacity;
}

bool StorableField(const std::string& table, const std::string& field) {
    return StorableName(table) && StorableName(field);
}

bool AppendStoredField(ExportSettingsRecord& record, const std::string& table, const std::string& field) {
    const size_t used = record.fieldTextLength < kFieldTextCapacity ? record.fieldTextLength : kFieldTextCapacity;
    // All checks come before the first write, so a refused entry leaves the record as it was.
    if (!StoredFieldFits(used, table, field) || !StorableName(table) || !StorableName(field)) return false;
    const std::string entry = table + "\n" + field + "\n";
    std::memcpy(record.fieldText + used, entry.data(), entry.size());
    // The capacity is one less than the array, so even a completely full text has room for this
    // terminator.
    record.fieldText[used + entry.size()] = '\0';
    record.fieldTextLength = static_cast<uint16_t>(used + entry.size());
    return true;
}

} // namespace qvx
