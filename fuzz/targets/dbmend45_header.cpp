// The header check and repair of DBMEND45 over a table and memo file on the stand-in disk: the field
// descriptor walk, the record, memo block and file type arithmetic, and the report. A repaired table
// must then check clean.
//   byte 0: bits 0-1 mode (0 check, 1 repair, 2 report), bit 2 Visual FoxPro, bit 3 a memo file is there,
//           bit 4 a structural index is there, bit 5 a block size argument is given
//   byte 1: table extension (index into kExtensions)
//   bytes 2-5: block size argument, 6-7: memo file length; then the memo file, then the table file
#include "memory_disk.h"
#include "table_check.h"
#include "table_header.h"

#include <algorithm>
#include <string>

namespace {

using namespace dbmend;
namespace disk = kvt::standin;

const char* const kExtensions[] = {".DBF", ".DBC", ".FRX", ".LBX", ".MNX", ".PJX", ".SCX", ".VCX", ".dbf", ".TXT", ""};
constexpr size_t kHeaderBytes = 8;

int32_t ReadLe32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) return 0;
    const uint8_t options = data[0];
    const std::string extension = kExtensions[data[1] % std::size(kExtensions)];
    const size_t memoLength = std::min<size_t>(data[6] | data[7] << 8, size - kHeaderBytes);
    const uint8_t* memo = data + kHeaderBytes;
    const uint8_t* table = memo + memoLength;
    const size_t tableLength = size - kHeaderBytes - memoLength;

    disk::ResetDisk();
    disk::PutFolder("C:\\data");
    const std::string stem = "C:\\data\\table";
    disk::PutFile(stem + extension, table, tableLength);
    if (const TableExtensions* row = FindTableExtensions(extension)) {
        if (options & 8) disk::PutFile(stem + row->memo, memo, memoLength);
        if ((options & 16) && row->index) disk::PutFile(stem + row->index, nullptr, 0);
    }

    TableCheckRequest request;
    request.fileName = stem + extension;
    request.mode = CheckModeFromArgument(options & 3);
    request.visualFoxPro = options & 4;
    if (options & 32) request.blockSizeArgument = ReadLe32(data + 2);
    TableHeaderReport report;
    int result = CheckTableHeader(request, &report);
    if (request.mode == CheckMode::Report && result >= 0) FormatReport(report);

    if (request.mode == CheckMode::Repair && result == 0) {
        request.mode = CheckMode::Check;
        if (CheckTableHeader(request, nullptr) != 0) __builtin_trap();
    }
    return 0;
}
