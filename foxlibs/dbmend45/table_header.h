// What the header of a FoxPro table and of its memo file should say, worked out from the field
// descriptors and file sizes, and how stored and calculated headers compare. No file access here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dbmend {

constexpr size_t kTableHeaderSize = 32;
constexpr size_t kMemoHeaderSize = 512;
using TableHeaderBytes = std::array<uint8_t, kTableHeaderSize>;
using MemoHeaderBytes = std::array<uint8_t, kMemoHeaderSize>;

// Results: a sum of these bits, or one of the negative codes below.
enum ResultBit : int {
    kBitHeaderLength = 1,
    kBitRecordLength = 2,
    kBitRecordCount = 4,
    kBitFileType = 8,
    kBitFlags = 16,
    kBitMemoNextBlock = 32,
    kBitMemoBlockSize = 64,
};
enum ResultError : int {
    kErrorOpen = -1,
    kErrorRead = -2,
    kErrorLock = -3,
    kErrorDescriptors = -4,
    kErrorWrite = -5,
    kErrorNameTooLong = -6,
    // A block size argument that would make the memo's block size 0 (it is stored in 16 bits).
    kErrorBlockSize = -7,
};

enum class CheckMode { Check, Repair, Report };
// 1 repairs, 2 reports, anything else only checks.
CheckMode CheckModeFromArgument(int32_t mode);

constexpr uint8_t kFileTypeVisualFoxPro = 0x30;
constexpr uint8_t kFileTypeFoxPro2WithMemo = 0xF5;
constexpr uint8_t kFileTypeNoMemo = 0x03;

constexpr uint8_t kFlagStructuralIndex = 1;
constexpr uint8_t kFlagMemo = 2;
constexpr uint8_t kFlagDatabaseContainer = 4;

// The companion extensions of a table extension (dot included, compared ignoring case).
struct TableExtensions {
    const char* table;
    const char* memo;
    const char* index; // nullptr: this kind of table has no structural index
};
const TableExtensions* FindTableExtensions(const std::string& extension);

// The table header fields this library reads and writes; other bytes of a stored header stay as they are.
struct TableHeaderFields {
    uint8_t fileType = 0;
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t flags = 0;
};
TableHeaderFields ReadTableHeaderFields(const TableHeaderBytes& header);
void WriteTableHeaderFields(TableHeaderBytes& header, const TableHeaderFields& fields);

// The memo header stores both values big-endian.
struct MemoHeaderFields {
    uint32_t nextBlock = 0;
    uint16_t blockSize = 0;
};
MemoHeaderFields ReadMemoHeaderFields(const MemoHeaderBytes& header);
void WriteMemoHeaderFields(MemoHeaderBytes& header, const MemoHeaderFields& fields);

// The block size a block size argument asks for: 1 to 32 count 512-byte units, 0 is the format's default,
// anything else is bytes. nullopt when its 16-bit value is 0.
std::optional<uint16_t> BlockSizeFromArgument(int32_t argument, bool visualFoxPro);
// The argument used when the caller gives none.
constexpr int32_t kDefaultBlockSizeArgument = 64;
// The block size a memo file should have. Memo pointers count blocks, so a stored block size other than
// 0 is the truth about the file and only an explicit argument replaces it.
std::optional<uint16_t> CalculatedBlockSize(std::optional<int32_t> explicitArgument, uint16_t storedBlockSize,
                                            bool visualFoxPro);
// The first block wholly past the end of the memo file (never one the header or a partly used last
// block occupies).
uint32_t CalculatedNextBlock(uint64_t memoLength, uint16_t blockSize);

struct RecordLayout {
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
};
// Walks the field descriptors in the first bytes of a table file. Fails with kErrorDescriptors when they
// end before their terminator or add up to lengths that do not fit their 16-bit header fields.
struct LayoutScan {
    int error = 0;
    RecordLayout layout;
};
LayoutScan ScanFieldDescriptors(const std::vector<uint8_t>& fileStart, bool visualFoxPro);
// The most of a table file's start the descriptor walk can need.
constexpr size_t kLongestDescriptorArea = kTableHeaderSize + 0x10000;

uint8_t CalculatedFileType(bool visualFoxPro, bool memoPresent);
uint8_t CalculatedFlags(bool visualFoxPro, bool isDatabaseContainer, bool indexPresent, bool memoPresent);

int CompareTableHeaders(const TableHeaderFields& stored, const TableHeaderFields& calculated);
int CompareMemoHeaders(const MemoHeaderFields& stored, const MemoHeaderFields& calculated);

// What report mode prints: both headers as stored and as calculated (memo values in host order, zero
// without a memo file) and the table file's length.
struct TableHeaderReport {
    TableHeaderBytes storedTable{};
    TableHeaderBytes calculatedTable{};
    MemoHeaderFields storedMemo;
    MemoHeaderFields calculatedMemo;
    uint32_t tableLength = 0;
};
std::vector<std::string> FormatReport(const TableHeaderReport& report);

// The usage text printed when a command gets only a file name, one entry per printed piece.
const std::vector<std::string>& HelpText();

std::string VersionText(bool withBuildDate);

} // namespace dbmend
