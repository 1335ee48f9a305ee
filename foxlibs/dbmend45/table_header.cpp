/*
 * Holds the header rules without touching a file: byte layouts, calculated values, comparison and
 * report text. The Read and Write functions convert between raw header bytes and fields, the
 * Calculated functions and ScanFieldDescriptors derive what the fields should be, and the Compare
 * functions turn differences into result bits. FormatReport sets stored and calculated values side
 * by side. Table headers are little-endian and memo headers big-endian, hence two sets of byte
 * helpers.
 */
#include "table_header.h"

#include <cstdio>

namespace dbmend {
namespace {

// A null index extension means that no index is looked for beside that kind of table.
constexpr TableExtensions kTableExtensions[] = {
    {".DBC", ".DCT", ".DCX"}, {".DBF", ".FPT", ".CDX"}, {".FRX", ".FRT", nullptr}, {".LBX", ".LBT", nullptr},
    {".MNX", ".MNT", nullptr}, {".PJX", ".PJT", nullptr}, {".SCX", ".SCT", nullptr}, {".VCX", ".VCT", nullptr},
};

// Folds only the letters A to Z, so the locale plays no part. Lengths must agree too: ".dbf"
// matches ".DBF", while ".DB" fails inside the loop and ".DBFX" at the final test.
bool EqualsIgnoringCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != 0; ++i) {
        if (i >= b.size()) return false;
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return i == b.size();
}

constexpr uint8_t kDescriptorEnd = 0x0D;
constexpr size_t kDescriptorSize = 32;
constexpr size_t kDescriptorLengthOffset = 16;
// A Visual FoxPro table keeps the path of its database container after the descriptors.
constexpr uint32_t kContainerLinkSize = 263;

// The top byte is made unsigned before the shift; as a plain int, a value of 0x80 or more would be
// shifted into the sign bit.
uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void WriteLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void WriteLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t ReadBe32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void WriteBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
void WriteBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// The format must hold exactly two %lu, stored value first. A line over 127 characters is cut.
std::string Format(const char* format, unsigned long stored, unsigned long calculated) {
    char line[128];
    std::snprintf(line, sizeof line, format, stored, calculated);
    return line;
}
std::string FormatFlag(const char* format, uint8_t stored, uint8_t calculated, uint8_t flag) {
    char line[128];
    std::snprintf(line, sizeof line, format, (stored & flag) ? "Yes" : "No", (calculated & flag) ? "Yes" : "No");
    return line;
}

} // namespace

// Any number other than 1 or 2 means a check that writes nothing, so an unknown mode cannot start
// a repair.
CheckMode CheckModeFromArgument(int32_t mode) {
    if (mode == 1) return CheckMode::Repair;
    if (mode == 2) return CheckMode::Report;
    return CheckMode::Check;
}

// The answer points into the static table: it stays valid, and callers may compare it with another
// answer.
const TableExtensions* FindTableExtensions(const std::string& extension) {
    for (const TableExtensions& row : kTableExtensions)
        if (EqualsIgnoringCase(row.table, extension)) return &row;
    return nullptr;
}

TableHeaderFields ReadTableHeaderFields(const TableHeaderBytes& header) {
    TableHeaderFields fields;
    fields.fileType = header[0];
    fields.recordCount = ReadLe32(&header[4]);
    fields.headerLength = ReadLe16(&header[8]);
    fields.recordLength = ReadLe16(&header[10]);
    fields.flags = header[28];
    return fields;
}

// Changes bytes 0, 4 to 11 and 28 only. Offsets must match ReadTableHeaderFields, since a report
// passes its calculated values through both.
void WriteTableHeaderFields(TableHeaderBytes& header, const TableHeaderFields& fields) {
    header[0] = fields.fileType;
    WriteLe32(&header[4], fields.recordCount);
    WriteLe16(&header[8], fields.headerLength);
    WriteLe16(&header[10], fields.recordLength);
    header[28] = fields.flags;
}

// Bytes 4 and 5 belong to neither field and are left alone by the writer as well.
MemoHeaderFields ReadMemoHeaderFields(const MemoHeaderBytes& header) {
    return {ReadBe32(&header[0]), ReadBe16(&header[6])};
}

void WriteMemoHeaderFields(MemoHeaderBytes& header, const MemoHeaderFields& fields) {
    WriteBe32(&header[0], fields.nextBlock);
    WriteBe16(&header[6], fields.blockSize);
}

// Arguments 1 to 32 count units of 512 bytes, so 2 gives 1024, while 33 and up are bytes as they
// stand. 0 asks for the smallest size: 1 byte for Visual FoxPro, 64 for FoxPro 2.x.
std::optional<uint16_t> BlockSizeFromArgument(int32_t argument, bool visualFoxPro) {
    uint32_t bytes;
    if (argument >= 1 && argument <= 32)
        bytes = static_cast<uint32_t>(argument) * 512;
    else if (argument == 0)
        bytes = visualFoxPro ? 1 : 64;
    else
        bytes = static_cast<uint32_t>(argument);
    // The header field has 16 bits, so only the low 16 are kept: 65536 becomes 0 and is refused.
    uint16_t blockSize = static_cast<uint16_t>(bytes);
    if (blockSize == 0) return std::nullopt;
    return blockSize;
}

std::optional<uint16_t> CalculatedBlockSize(std::optional<int32_t> explicitArgument, uint16_t storedBlockSize,
                                            bool visualFoxPro) {
    // An argument of 0 is still an argument and overrides the stored size; only an absent one lets
    // the stored size stand. The default serves a memo whose stored size is 0.
    if (explicitArgument) return BlockSizeFromArgument(*explicitArgument, visualFoxPro);
    if (storedBlockSize != 0) return storedBlockSize;
    return BlockSizeFromArgument(kDefaultBlockSizeArgument, visualFoxPro);
}

// Rounds up to the first block boundary at or after the end of the memo: 1000 used bytes in
// 64-byte blocks give 1063 / 64 = 16, which is byte 1024. A memo shorter than its header counts as
// a full header, so the next block never falls inside it. The block size must not be 0.
uint32_t CalculatedNextBlock(uint64_t memoLength, uint16_t blockSize) {
    uint64_t used = memoLength < kMemoHeaderSize ? kMemoHeaderSize : memoLength;
    return static_cast<uint32_t>((used + blockSize - 1) / blockSize);
}

// Walks the 32-byte descriptors up to the terminator, adding up field lengths. Fields of 10 and 4
// bytes give a record length of 15 with the deletion flag, and a header of kTableHeaderSize + 64
// plus the bytes that follow the descriptors.
LayoutScan ScanFieldDescriptors(const std::vector<uint8_t>& fileStart, bool visualFoxPro) {
    LayoutScan failed;
    failed.error = kErrorDescriptors;
    uint32_t headerLength = kTableHeaderSize;
    uint32_t recordLength = 0;
    size_t position = kTableHeaderSize;
    for (;;) {
        // Running out of bytes before the terminator is an error, so an empty or cut-off file ends
        // here and the loop cannot run past the vector.
        if (position >= fileStart.size()) return failed;
        if (fileStart[position] == kDescriptorEnd) break;
        // A descriptor must be present in full before its length byte is read.
        if (position + kDescriptorSize > fileStart.size()) return failed;
        recordLength += fileStart[position + kDescriptorLengthOffset];
        headerLength += kDescriptorSize;
        position += kDescriptorSize;
    }
    // Moves past the terminator so that the test below looks at the byte after it; for FoxPro 2.x
    // that byte may lie beyond the end, hence the size check.
    ++position;
    // FoxPro 2.x tables may carry one 0 byte after the terminator; Visual FoxPro always counts it.
    if (visualFoxPro || (position < fileStart.size() && fileStart[position] == 0)) headerLength += 1;
    recordLength += 1; // the deletion flag
    // Past the last descriptor this makes 264 bytes in all for Visual FoxPro, and one or two for
    // FoxPro 2.x.
    headerLength += visualFoxPro ? kContainerLinkSize : 1;
    // Both sums are kept in 32 bits until here, so a length too large for its 16-bit field is
    // refused instead of being cut by the casts below.
    if (headerLength > 0xFFFF || recordLength > 0xFFFF) return failed;
    LayoutScan scan;
    scan.layout.headerLength = static_cast<uint16_t>(headerLength);
    scan.layout.recordLength = static_cast<uint16_t>(recordLength);
    return scan;
}

// For Visual FoxPro a memo does not change the type byte; CalculatedFlags records it instead.
uint8_t CalculatedFileType(bool visualFoxPro, bool memoPresent) {
    if (visualFoxPro) return kFileTypeVisualFoxPro;
    return memoPresent ? kFileTypeFoxPro2WithMemo : kFileTypeNoMemo;
}

// The index flag applies to both formats, the container and memo flags to Visual FoxPro alone.
uint8_t CalculatedFlags(bool visualFoxPro, bool isDatabaseContainer, bool indexPresent, bool memoPresent) {
    uint8_t flags = 0;
    if (visualFoxPro && isDatabaseContainer) flags |= kFlagDatabaseContainer;
    if (indexPresent) flags |= kFlagStructuralIndex;
    if (visualFoxPro && memoPresent) flags |= kFlagMemo;
    return flags;
}

// Each field has its own bit, so the caller can tell which ones differ: a wrong record count and
// wrong flags give 4 + 16 = 20.
int CompareTableHeaders(const TableHeaderFields& stored, const TableHeaderFields& calculated) {
    int bits = 0;
    if (stored.headerLength != calculated.headerLength) bits |= kBitHeaderLength;
    if (stored.recordLength != calculated.recordLength) bits |= kBitRecordLength;
    if (stored.recordCount != calculated.recordCount) bits |= kBitRecordCount;
    if (stored.fileType != calculated.fileType) bits |= kBitFileType;
    if (stored.flags != calculated.flags) bits |= kBitFlags;
    return bits;
}

int CompareMemoHeaders(const MemoHeaderFields& stored, const MemoHeaderFields& calculated) {
    int bits = 0;
    if (stored.nextBlock != calculated.nextBlock) bits |= kBitMemoNextBlock;
    if (stored.blockSize != calculated.blockSize) bits |= kBitMemoBlockSize;
    return bits;
}

std::vector<std::string> FormatReport(const TableHeaderReport& report) {
    TableHeaderFields stored = ReadTableHeaderFields(report.storedTable);
    TableHeaderFields calculated = ReadTableHeaderFields(report.calculatedTable);
    std::vector<std::string> lines = {
        "Header Data\t    Header\tCalculated\n",
        "---------------------------------------------------------\n",
        Format("DBF ID Byte\t%10lu\t%10lu\n", stored.fileType, calculated.fileType),
        Format("Header Length\t%10lu\t%10lu\n", stored.headerLength, calculated.headerLength),
        Format("Record Count\t%10lu\t%10lu\n", stored.recordCount, calculated.recordCount),
        Format("Record Length\t%10lu\t%10lu\n", stored.recordLength, calculated.recordLength),
    };
    // The memo's values are filled in only when one was found. FoxPro 2.x shows that in the type
    // byte, Visual FoxPro in the flags, so both are tested.
    if (calculated.fileType == kFileTypeFoxPro2WithMemo || (calculated.flags & kFlagMemo)) {
        lines.push_back(Format("FPT NextBlock\t%10lu\t%10lu\n", report.storedMemo.nextBlock,
                               report.calculatedMemo.nextBlock));
        lines.push_back(Format("FPT BlockSize\t%10lu\t%10lu\n", report.storedMemo.blockSize,
                               report.calculatedMemo.blockSize));
    }
    lines.push_back(FormatFlag("DBF Container\t%10s\t%10s\n", stored.flags, calculated.flags, kFlagDatabaseContainer));
    lines.push_back(FormatFlag("Has CDX file\t%10s\t%10s\n", stored.flags, calculated.flags, kFlagStructuralIndex));
    lines.push_back(FormatFlag("Has FPT file\t%10s\t%10s\n", stored.flags, calculated.flags, kFlagMemo));
    char length[64];
    std::snprintf(length, sizeof length, "DBF Length is %lu Bytes.\n", static_cast<unsigned long>(report.tableLength));
    lines.push_back(length);
    return lines;
}

// Each string carries its own line ends, because the lines are printed one after another as they
// stand.
const std::vector<std::string>& HelpText() {
    static const std::vector<std::string> text = {
        "\nSyntax : FIXDBF( <Filename>, [<Mode>], [<FPT Blocksize>] )\n\n",
        "Return BIT values of positive return values :- \n\n",
        "Value Bit Description\n",
        "  1    1  DBF header length incorrect\n",
        "  2    2  Record length incorrect\n",
        "  4    3  Record count incorrect\n",
        "  8    4  DBF file ID incorrect\n",
        " 16    5  DBF Flags incorrect\n",
        " 32    6  FPT next available block incorrect\n",
        " 64    7  FPT block size non-standard\n\n",
        "Negative values designate error codes :-\n\n",
        " -1 File open failed, file doesn't exist or is opened exclusive by another.\n",
        " -2 Read failed.\n",
        " -3 Unable to lock, 5 attempts were made to lock without success.\n",
        " -4 Field descriptors badly corrupted or file too short.\n",
        " -5 Write failed, file marked readonly.\n",
        " -6 Passed path\\filename too long.\n\n",
    };
    return text;
}

std::string VersionText(bool withBuildDate) {
    char text[160];
    // Both formats take the same four strings, so one argument list serves either.
    std::snprintf(text, sizeof text, withBuildDate ? "%s v%s - %s v%s  Dec  4 1996 12:57:47" : "%s v%s - %s v%s",
                  "Dbmendor", "4", "Visual FoxPro 5.0 FLL", "4.10");
    return text;
}

} // namespace dbmend
