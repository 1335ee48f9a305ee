/*
 * Works out from the files themselves what the headers of a table and its memo ought to hold, then
 * compares, reports or rewrites them. CheckTableHeader trims the name, looks for the memo and
 * index beside the table, opens and locks the table, and reads both headers. The field descriptors
 * then give the header and record lengths, from which the file's length yields the record count. A
 * step that fails ends the run with its own negative code.
 */
#include "table_check.h"

#include "table_file.h"

#include <algorithm>
#include <vector>

namespace dbmend {
namespace {

// The table's path without its extension, and the extension with its dot ("" when there is none).
struct SplitName {
    std::string stem;
    std::string extension;
};
SplitName SplitExtension(const std::string& path) {
    // Only a dot in the last path component starts an extension: in "C:\data.old\orders" the dot
    // is at 7 but the name starts at 12, so the extension is empty.
    size_t nameStart = path.find_last_of("\\/:");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return {path, ""};
    return {path.substr(0, dot), path.substr(dot)};
}

// Names often come from padded character fields. The system drops trailing blanks and dots when it
// opens a file, so they are dropped here too, before the extension is taken: otherwise the table opens
// while its memo and index are looked for under a padded extension and never found.
std::string WithoutTrailingBlanksAndDots(const std::string& name) {
    const size_t last = name.find_last_not_of(" .");
    return last == std::string::npos ? std::string() : name.substr(0, last + 1);
}

struct Companions {
    bool memoPresent = false;
    bool indexPresent = false;
    bool isDatabaseContainer = false;
    std::string memoName;
};
Companions FindCompanions(const std::string& fileName) {
    Companions companions;
    SplitName split = SplitExtension(fileName);
    const TableExtensions* row = FindTableExtensions(split.extension);
    // A table with an unlisted extension is still checked, but as one without memo, index or
    // container.
    if (!row) return companions;
    // Both lookups answer addresses in the same static array, so equal pointers mean the same row,
    // whatever the case of the extension.
    companions.isDatabaseContainer = FindTableExtensions(".DBC") == row;
    companions.memoName = split.stem + row->memo;
    companions.memoPresent = FileExists(companions.memoName);
    companions.indexPresent = row->index && FileExists(split.stem + row->index);
    return companions;
}

struct MemoState {
    MemoHeaderBytes stored{};
    MemoHeaderFields calculated;
};

} // namespace

int CheckTableHeader(const TableCheckRequest& request, TableHeaderReport* report) {
    const bool vfp = request.visualFoxPro;
    // Refused before a file is opened, and even when the table turns out to have no memo to apply
    // it to.
    if (request.blockSizeArgument && !BlockSizeFromArgument(*request.blockSizeArgument, vfp)) return kErrorBlockSize;

    const std::string fileName = WithoutTrailingBlanksAndDots(request.fileName);
    Companions companions = FindCompanions(fileName);
    TableHeaderFields calculated;
    calculated.fileType = CalculatedFileType(vfp, companions.memoPresent);
    calculated.flags = CalculatedFlags(vfp, companions.isDatabaseContainer, companions.indexPresent,
                                       companions.memoPresent);

    // Each return below relies on the destructor to release the lock and close the file.
    TableFile table;
    if (!table.Open(fileName)) return kErrorOpen;
    if (!table.LockProbeByte()) return kErrorLock;
    TableHeaderBytes storedTable{};
    if (table.ReadAt(0, storedTable.data(), storedTable.size()) != storedTable.size()) return kErrorRead;
    // Taken once, after the lock, so the scan, the record count and the report all rest on the
    // same length.
    const uint64_t tableLength = table.Length();

    MemoState memo;
    TableFile memoFile;
    if (companions.memoPresent) {
        if (!memoFile.Open(companions.memoName)) return kErrorOpen;
        if (memoFile.ReadAt(0, memo.stored.data(), memo.stored.size()) != memo.stored.size()) return kErrorRead;
        MemoHeaderFields stored = ReadMemoHeaderFields(memo.stored);
        // A block size of 0 must not get past here, because CalculatedNextBlock divides by it.
        std::optional<uint16_t> blockSize = CalculatedBlockSize(request.blockSizeArgument, stored.blockSize, vfp);
        if (!blockSize) return kErrorBlockSize;
        memo.calculated.blockSize = *blockSize;
        memo.calculated.nextBlock = CalculatedNextBlock(memoFile.Length(), *blockSize);
    }

    // Everything is worked out before anything is written, so that a table found unreadable keeps its files
    // as they were.
    std::vector<uint8_t> fileStart(static_cast<size_t>(std::min<uint64_t>(tableLength, kLongestDescriptorArea)));
    // Shrinks to the bytes that arrived, so the scan never takes the vector's zero filling for
    // descriptors.
    fileStart.resize(table.ReadAt(0, fileStart.data(), fileStart.size()));
    LayoutScan scan = ScanFieldDescriptors(fileStart, vfp);
    if (scan.error) return scan.error;
    // Keeps the unsigned subtraction below from wrapping round when the file is shorter than its
    // own header.
    if (tableLength < scan.layout.headerLength) return kErrorDescriptors;
    calculated.headerLength = scan.layout.headerLength;
    calculated.recordLength = scan.layout.recordLength;
    // A partial record at the end is dropped: 1000 bytes with a 360-byte header and 15-byte
    // records give 640 / 15 = 42. The scan counts the deletion flag, so the divisor is at least 1.
    calculated.recordCount = static_cast<uint32_t>((tableLength - scan.layout.headerLength) / scan.layout.recordLength);

    TableHeaderFields stored = ReadTableHeaderFields(storedTable);
    if (request.mode == CheckMode::Repair) {
        if (companions.memoPresent) {
            // Only the calculated fields are replaced in the bytes read earlier; the rest of the
            // header goes back unchanged. The memo is written first, so if that fails the table's
            // header is still as it was.
            WriteMemoHeaderFields(memo.stored, memo.calculated);
            if (!memoFile.WriteAt(0, memo.stored.data(), memo.stored.size())) return kErrorWrite;
        }
        WriteTableHeaderFields(storedTable, calculated);
        if (!table.WriteAt(0, storedTable.data(), storedTable.size())) return kErrorWrite;
        return 0;
    }

    int bits = CompareTableHeaders(stored, calculated);
    // The memo's bits are distinct from the table's, so both results fit in one sum.
    if (companions.memoPresent) bits |= CompareMemoHeaders(ReadMemoHeaderFields(memo.stored), memo.calculated);
    if (request.mode == CheckMode::Report && report) {
        *report = TableHeaderReport{};
        report->storedTable = storedTable;
        WriteTableHeaderFields(report->calculatedTable, calculated);
        if (companions.memoPresent) {
            report->storedMemo = ReadMemoHeaderFields(memo.stored);
            report->calculatedMemo = memo.calculated;
        }
        report->tableLength = static_cast<uint32_t>(tableLength);
    }
    return bits;
}

} // namespace dbmend
