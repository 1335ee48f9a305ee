#include "export_settings.h"

#include "module.h"
#include "resource.h"

#include <cstring>

namespace qvx {

namespace {

// FieldText must keep its terminator, so one byte of it is never used for entries.
constexpr size_t kFieldTextCapacity = sizeof(ExportSettingsRecord::fieldText) - 1;
// The shortest entry ("a" LF "b" LF) bounds how many entries FieldText can describe.
constexpr int kMaxStoredEntries = static_cast<int>(kFieldTextCapacity / 4);

template <size_t N>
void Terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

void ClampCount(int16_t& count, int limit) {
    if (count < 0 || count > limit) count = 0;
}

// FieldText separates names by line feeds, so a name holding one would split into two on reload.
bool StorableName(const std::string& name) { return name.find('\n') == std::string::npos; }

} // namespace

void ApplyDefaults(ExportSettingsRecord& record) {
    std::memset(&record, 0, sizeof record);
    std::memset(record.valueTypes, 0xFF, sizeof record.valueTypes);
    record.summaryOnly = 1;
}

void SanitizeStoredRecord(ExportSettingsRecord& record) {
    if (record.fieldTextLength > kFieldTextCapacity) record.fieldTextLength = kFieldTextCapacity;
    Terminate(record.dataFileName);
    Terminate(record.exportTitle);
    Terminate(record.commandLine);
    Terminate(record.runtimeText1);
    Terminate(record.runtimeText2);
    Terminate(record.fieldText);
    ClampCount(record.rowFieldCount, kMaxStoredEntries);
    ClampCount(record.categoryFieldCount, kMaxStoredEntries);
    ClampCount(record.valueFieldCount, kMaxValueEntries);
}

ExportSettings LoadExportSettings(int exportId, const HostCallbackTable* table, const std::string& title) {
    ExportSettings settings;
    const auto id = static_cast<int16_t>(exportId);
    uint16_t length = 0;
    const void* stored = HostLink(table, id).FetchSpecification(length);

    settings.record = std::make_unique<ExportSettingsRecord>();
    ExportSettingsRecord& record = *settings.record;
    if (stored && length == kExportSettingsSize) {
        std::memcpy(&record, stored, sizeof record);
        SanitizeStoredRecord(record);
    } else {
        ApplyDefaults(record);
    }

    const HostCallbackTable* callThrough = table;
    if constexpr (sizeof(HostCallbackTable) == sizeof record.hostTableCopy) {
        std::memcpy(record.hostTableCopy, table, sizeof record.hostTableCopy);
        callThrough = reinterpret_cast<const HostCallbackTable*>(record.hostTableCopy);
    } else {
        std::memset(record.hostTableCopy, 0, sizeof record.hostTableCopy);
    }
    record.exportId = id;
    CopyBounded(record.exportTitle, sizeof record.exportTitle, title + LoadResString(IDS_SPECIFICATION_SUFFIX));
    record.changed = 0;
    settings.host = HostLink(callThrough, id);
    return settings;
}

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

size_t StoredFieldBytes(const std::string& table, const std::string& field) { return table.size() + field.size() + 2; }

bool StoredFieldFits(size_t usedBytes, const std::string& table, const std::string& field) {
    return usedBytes + StoredFieldBytes(table, field) <= kFieldTextCapacity;
}

bool StorableField(const std::string& table, const std::string& field) {
    return StorableName(table) && StorableName(field);
}

bool AppendStoredField(ExportSettingsRecord& record, const std::string& table, const std::string& field) {
    const size_t used = record.fieldTextLength < kFieldTextCapacity ? record.fieldTextLength : kFieldTextCapacity;
    if (!StoredFieldFits(used, table, field) || !StorableName(table) || !StorableName(field)) return false;
    const std::string entry = table + "\n" + field + "\n";
    std::memcpy(record.fieldText + used, entry.data(), entry.size());
    record.fieldText[used + entry.size()] = '\0';
    record.fieldTextLength = static_cast<uint16_t>(used + entry.size());
    return true;
}

} // namespace qvx
