// The chart plug-in's stored settings record as its host hands it back, and the field names the host
// writes into the plug-in's buffers: loading and cleaning the record, reading its stored field lists,
// appending to them and storing the record again.
//   byte 0: bit 0 the host hands the record with its exact size (otherwise with the input's length),
//           bit 1 the record is stored back as changed
//   bytes 1-2: how many host fields follow the record, each 3 x 256 bytes written without terminator
//   then the record (7978 bytes when bit 0 is set), then the host fields
#include "export_settings.h"
#include "module.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace qvx;

struct HostScript {
    const uint8_t* record = nullptr;
    uint16_t recordLength = 0;
    const uint8_t* fields = nullptr;
    size_t fieldBytes = 0;
    size_t nextField = 0;
    std::vector<uint8_t> stored;
};
HostScript g_host;

int WINAPI Ignore2(int, int) { return 0; }
int WINAPI FieldStep(char* table, char* field, char* display, int* value) {
    constexpr size_t kStep = 3 * kHostNameSize;
    if ((g_host.nextField + 1) * kStep > g_host.fieldBytes) return 1;
    const uint8_t* at = g_host.fields + g_host.nextField++ * kStep;
    std::memcpy(table, at, kHostNameSize);
    std::memcpy(field, at + kHostNameSize, kHostNameSize);
    std::memcpy(display, at + 2 * kHostNameSize, kHostNameSize);
    *value = at[0];
    return 0;
}
int WINAPI AddField(int, const char*, const char*, char*, int, int) { return 0; }
int WINAPI SetName(int, const char*) { return 0; }
int WINAPI SetCommand(int, const char*, int) { return 0; }
int WINAPI Store(int, int length, const void* record) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    g_host.stored.assign(bytes, bytes + length);
    return 0;
}
int WINAPI Fetch(int, uint16_t* length, const void** record) {
    *length = g_host.recordLength;
    *record = g_host.record;
    return 0;
}
int WINAPI End(int, int, int) { return 0; }
int WINAPI Start(int) { return 0; }
int WINAPI FieldInfo(const char*, const char*, const char*, int, char* buffer, int size) {
    std::memset(buffer, 'i', static_cast<size_t>(size));
    return 0;
}

const HostCallbackTable kHost = {Ignore2,  Ignore2,    FieldStep, FieldStep, AddField, AddField, SetName,
                                 SetCommand, Store,    Fetch,     End,       Start,    FieldInfo};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t options = data[0];
    const size_t fieldCount = data[1] | data[2] << 8;
    const size_t fieldBytes = std::min(fieldCount * 3 * kHostNameSize, size - 3);
    const size_t recordBytes = size - 3 - fieldBytes;
    // The host's block lives in its own allocation of exactly its length, so reading past it is caught.
    std::vector<uint8_t> record(data + 3, data + 3 + recordBytes);
    g_host = HostScript{};
    g_host.record = record.empty() ? nullptr : record.data();
    g_host.recordLength = static_cast<uint16_t>((options & 1) ? kExportSettingsSize : std::min<size_t>(recordBytes, 0xFFFF));
    if ((options & 1) && recordBytes < kExportSettingsSize) return 0;
    std::vector<uint8_t> fields(data + 3 + recordBytes, data + size);
    g_host.fields = fields.data();
    g_host.fieldBytes = fields.size();

    ExportSettings settings = LoadExportSettings(static_cast<int16_t>(options << 8), &kHost, "title");
    ExportSettingsRecord& loaded = *settings.record;
    const int entries = loaded.rowFieldCount + loaded.categoryFieldCount + loaded.valueFieldCount;
    std::string table, field;
    for (int i = 0; i < entries + 2; ++i) GetStoredField(i, loaded, table, field);
    FieldText(loaded.commandLine, sizeof loaded.commandLine);
    FieldText(loaded.dataFileName, sizeof loaded.dataFileName);

    HostField hostField;
    for (bool more = settings.host.GetFirstField(hostField); more; more = settings.host.GetNextField(hostField)) {
        settings.host.GetFieldInfo(hostField);
        if (!AppendStoredField(loaded, hostField.table, hostField.field)) break;
    }
    for (int i = 0; GetStoredField(i, loaded, table, field); ++i) {
    }
    loaded.changed = (options & 2) ? 1 : 0;
    StoreExportSettings(std::move(settings));
    if ((options & 2) && g_host.stored.size() != kExportSettingsSize) __builtin_trap();
    return 0;
}
