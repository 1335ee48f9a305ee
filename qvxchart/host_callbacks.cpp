/*
 * Turns the host's raw callbacks into calls with C++ strings and bool results. A HostLink holds
 * only the table pointer and the export id, so it can be copied freely but the table must outlive
 * it. Texts coming back are received in zeroed temporary buffers and then copied into strings.
 */
#include "host_callbacks.h"

#include <vector>

namespace qvx {

namespace {

// Looks at the low 16 bits alone: 0x00010000 counts as accepted, 0x00010001 as refused.
bool Refused(int result) { return static_cast<uint16_t>(result) != 0; }

// The buffer must not be empty. Its last byte is given up for the terminator, so 256 bytes yield
// at most 255 characters.
std::string Terminated(std::vector<char>& buffer) {
    // The host writes into our buffers; a missing terminator must not make us read past them.
    buffer.back() = '\0';
    return buffer.data();
}

} // namespace

void HostLink::BeginFieldList() const { table_->BeginFieldList(exportId_, kFieldListWhat); }

void HostLink::SetRecordLevel(int level) const { table_->SetRecordLevel(exportId_, level); }

// The step gets neither an export id nor a buffer size: the host itself keeps the position between
// calls, and kHostNameSize must cover the longest name it writes. When the walk has ended, `field`
// keeps its former contents.
bool HostLink::Walk(int(WINAPI* step)(char*, char*, char*, int*), HostField& field) const {
    std::vector<char> table(kHostNameSize, '\0'), name(kHostNameSize, '\0'), display(kHostNameSize, '\0');
    int value = 0;
    if (Refused(step(table.data(), name.data(), display.data(), &value))) return false;
    field.table = Terminated(table);
    field.field = Terminated(name);
    field.displayText = Terminated(display);
    field.value = value;
    return true;
}

bool HostLink::GetFirstField(HostField& field) const { return Walk(table_->GetFirstField, field); }

bool HostLink::GetNextField(HostField& field) const { return Walk(table_->GetNextField, field); }

bool HostLink::AddFirstRowField(const std::string& table, const std::string& field) const {
    // Room for the host to write into; whatever it leaves there is dropped.
    std::vector<char> scratch(kHostNameSize, '\0');
    return Refused(table_->AddFirstRowField(exportId_, table.c_str(), field.c_str(), scratch.data(), 0,
                                            kNonValueFieldCode));
}

bool HostLink::AddExportField(const std::string& table, const std::string& field, int code) const {
    std::vector<char> scratch(kHostNameSize, '\0');
    return Refused(table_->AddExportField(exportId_, table.c_str(), field.c_str(), scratch.data(), 0, code));
}

void HostLink::SetDataFileName(const std::string& name) const { table_->SetDataFileName(exportId_, name.c_str()); }

void HostLink::SetExportCommand(const std::string& commandLine) const {
    table_->SetExportCommand(exportId_, commandLine.c_str(), 1);
}

void HostLink::StoreSpecification(const void* record, int length) const {
    // The table takes the length before the record, the reverse of this method's own order.
    table_->StoreSpecification(exportId_, length, record);
}

const void* HostLink::FetchSpecification(uint16_t& length) const {
    length = 0;
    const void* record = nullptr;
    table_->FetchSpecification(exportId_, &length, &record);
    // The pointer alone decides whether there is a block, so a length reported without one is
    // discarded. The block is neither copied nor freed here.
    if (!record) length = 0;
    return record;
}

void HostLink::EndSpecification(int a, int b) const { table_->EndSpecification(exportId_, a, b); }

void HostLink::StartExport() const { table_->StartExport(exportId_); }

std::string HostLink::GetFieldInfo(const HostField& field) const {
    // Zeroed beforehand, so the result is an empty string if the host writes nothing.
    std::vector<char> buffer(kFieldInfoSize, '\0');
    table_->GetFieldInfo(field.table.c_str(), field.field.c_str(), field.displayText.c_str(), field.value,
                         buffer.data(), kFieldInfoSize);
    return Terminated(buffer);
}

} // namespace qvx
