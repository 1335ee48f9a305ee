// The chart export settings of one report. The host keeps it as an opaque block of exactly
// 7978 bytes and hands it back on the next call, so this layout is a stored format and never changes.
#pragma once

#include "host_callbacks.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qvx {

constexpr int kValueTypeCount = 7;  // Count, Sum, Average, Min, Max, Std Dev., Variance
constexpr int kMaxValueEntries = 100;
constexpr int16_t kValueTypeUnset = -1;

#pragma pack(push, 1)
struct ExportSettingsRecord {
    uint8_t hostTableCopy[52];
    int16_t exportId;
    int16_t summaryOnly;
    char unused1[260];
    char dataFileName[260];
    char unused2[260];
    char exportTitle[260];
    char commandLine[2050];
    int16_t rowFieldCount;
    int16_t categoryFieldCount;
    int16_t valueFieldCount;
    int16_t exportFieldTotal;
    int16_t valueTypes[kMaxValueEntries];
    int16_t runtimeFlag;
    int16_t runtimeMode;
    char runtimeText1[260];
    char runtimeText2[260];
    uint16_t fieldTextLength;
    char fieldText[4096];
    int16_t changed;
};
#pragma pack(pop)

constexpr int kExportSettingsSize = 7978;
static_assert(sizeof(ExportSettingsRecord) == kExportSettingsSize);
static_assert(offsetof(ExportSettingsRecord, exportId) == 52);
static_assert(offsetof(ExportSettingsRecord, summaryOnly) == 54);
static_assert(offsetof(ExportSettingsRecord, dataFileName) == 316);
static_assert(offsetof(ExportSettingsRecord, exportTitle) == 836);
static_assert(offsetof(ExportSettingsRecord, commandLine) == 1096);
static_assert(offsetof(ExportSettingsRecord, rowFieldCount) == 3146);
static_assert(offsetof(ExportSettingsRecord, categoryFieldCount) == 3148);
static_assert(offsetof(ExportSettingsRecord, valueFieldCount) == 3150);
static_assert(offsetof(ExportSettingsRecord, exportFieldTotal) == 3152);
static_assert(offsetof(ExportSettingsRecord, valueTypes) == 3154);
static_assert(offsetof(ExportSettingsRecord, runtimeFlag) == 3354);
static_assert(offsetof(ExportSettingsRecord, runtimeMode) == 3356);
static_assert(offsetof(ExportSettingsRecord, runtimeText1) == 3358);
static_assert(offsetof(ExportSettingsRecord, runtimeText2) == 3618);
static_assert(offsetof(ExportSettingsRecord, fieldTextLength) == 3878);
static_assert(offsetof(ExportSettingsRecord, fieldText) == 3880);
static_assert(offsetof(ExportSettingsRecord, changed) == 7976);

// The record of one entry-point call together with the way to its host. Where pointers are 32-bit the
// host's table is copied into the record's first 52 bytes and called through that copy; wider
// pointers do not fit there, so the host's own table is used and the copy stays zero.
struct ExportSettings {
    std::unique_ptr<ExportSettingsRecord> record;
    HostLink host{nullptr, 0};
};

ExportSettings LoadExportSettings(int exportId, const HostCallbackTable* table, const std::string& title);
int StoreExportSettings(ExportSettings settings);

// A block from the host is trusted only as far as its fields reach: texts are terminated and unknown
// value types read as unset; a block whose counts do not describe its field text is damaged and
// replaced by the defaults.
void SanitizeStoredRecord(ExportSettingsRecord& record);
void ApplyDefaults(ExportSettingsRecord& record);

// Entry n of FieldText is line 2n (table) and line 2n+1 (field); never reads past FieldTextLength.
bool GetStoredField(int index, const ExportSettingsRecord& record, std::string& table, std::string& field);
// Appends "table" LF "field" LF; false (and nothing written) when it would not fit with its terminator
// or a name holds a line feed.
bool AppendStoredField(ExportSettingsRecord& record, const std::string& table, const std::string& field);
// Whether one more entry of these names still fits into FieldText beside `usedBytes` already planned.
bool StoredFieldFits(size_t usedBytes, const std::string& table, const std::string& field);
// Whether the names can be stored at all: a line feed in either would break the stored field list.
bool StorableField(const std::string& table, const std::string& field);
size_t StoredFieldBytes(const std::string& table, const std::string& field);

} // namespace qvx
