// The report writer's callback table and a typed front to it. Every slot is WINAPI; 16-bit arguments
// travel as 32-bit values and only the low 16 bits of a 16-bit result count.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace qvx {

struct HostCallbackTable {
    int(WINAPI* BeginFieldList)(int exportId, int what);
    int(WINAPI* SetRecordLevel)(int exportId, int level);
    int(WINAPI* GetFirstField)(char* table, char* field, char* displayText, int* value);
    int(WINAPI* GetNextField)(char* table, char* field, char* displayText, int* value);
    int(WINAPI* AddFirstRowField)(int exportId, const char* table, const char* field, char* scratch, int zero,
                                  int code);
    int(WINAPI* AddExportField)(int exportId, const char* table, const char* field, char* scratch, int zero,
                                int code);
    int(WINAPI* SetDataFileName)(int exportId, const char* dataFileName);
    int(WINAPI* SetExportCommand)(int exportId, const char* commandLine, int one);
    int(WINAPI* StoreSpecification)(int exportId, int length, const void* record);
    int(WINAPI* FetchSpecification)(int exportId, uint16_t* length, const void** record);
    int(WINAPI* EndSpecification)(int exportId, int a, int b);
    int(WINAPI* StartExport)(int exportId);
    int(WINAPI* GetFieldInfo)(const char* table, const char* field, const char* displayText, int value,
                              char* buffer, int size);
};

constexpr int kFieldListWhat = 253;
constexpr int kRecordLevelFirst = 0x20002;
constexpr int kRecordLevelSummary = 0x20002;
constexpr int kRecordLevelDetail = 0x10002;
constexpr int kNonValueFieldCode = 10;
constexpr size_t kHostNameSize = 256;
constexpr int kFieldInfoSize = 1024;

// One field of the report as the host describes it.
struct HostField {
    std::string table;
    std::string field;
    std::string displayText;
    int value = 0;
};

// Calls the host for one export; the export id is handed on sign-extended from 16 bits.
class HostLink {
public:
    HostLink(const HostCallbackTable* table, int16_t exportId) : table_(table), exportId_(exportId) {}

    int16_t ExportId() const { return exportId_; }

    void BeginFieldList() const;
    void SetRecordLevel(int level) const;
    // False when the walk has ended.
    bool GetFirstField(HostField& field) const;
    bool GetNextField(HostField& field) const;
    // True when the host refused the field.
    bool AddFirstRowField(const std::string& table, const std::string& field) const;
    bool AddExportField(const std::string& table, const std::string& field, int code) const;
    void SetDataFileName(const std::string& name) const;
    void SetExportCommand(const std::string& commandLine) const;
    void StoreSpecification(const void* record, int length) const;
    // The host's stored block, or a null pointer with length 0.
    const void* FetchSpecification(uint16_t& length) const;
    void EndSpecification(int a, int b) const;
    void StartExport() const;
    std::string GetFieldInfo(const HostField& field) const;

private:
    bool Walk(int(WINAPI* step)(char*, char*, char*, int*), HostField& field) const;

    const HostCallbackTable* table_;
    int16_t exportId_;
};

} // namespace qvx
