// FoxPro tables and memo files built byte by byte, with headers that say exactly what the data holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvt::test {

struct FieldSpec {
    std::string name;
    char type;
    uint8_t length;
};

struct TableSpec {
    bool visualFoxPro = true;
    uint8_t fileType = 0x30;
    uint8_t flags = 0;
    std::vector<FieldSpec> fields;
    // Each record's field bytes, without the deletion flag.
    std::vector<std::string> records;
    // FoxPro 2.x tables may carry a 0 byte after the descriptors' terminator.
    bool zeroAfterTerminator = false;
    bool endOfFileMarker = true;
};

std::string MakeTable(const TableSpec& spec);

struct MemoFile {
    std::string bytes;
    std::vector<uint32_t> blocks; // the first block of each memo, in the order given
};
// Memos laid out in blocks of `blockSize` bytes after the 512-byte header. With `padLastBlock` false the
// file ends right after the last memo's text, inside its last block.
MemoFile MakeMemo(uint16_t blockSize, const std::vector<std::string>& memos, bool padLastBlock = true);
// The text of the memo that starts at `block`, read with the block size the memo header states.
std::string ReadMemo(const std::string& memoBytes, uint32_t block);

// Little- and big-endian fields of stored files.
uint32_t Le32(const std::string& bytes, size_t offset);
uint16_t Le16(const std::string& bytes, size_t offset);
uint32_t Be32(const std::string& bytes, size_t offset);
uint16_t Be16(const std::string& bytes, size_t offset);
void PutLe32(std::string& bytes, size_t offset, uint32_t value);
void PutLe16(std::string& bytes, size_t offset, uint16_t value);
void PutBe32(std::string& bytes, size_t offset, uint32_t value);
void PutBe16(std::string& bytes, size_t offset, uint16_t value);

// Memo pointers as the two formats store them in a record.
std::string VfpMemoPointer(uint32_t block);
std::string FoxPro2MemoPointer(uint32_t block);

} // namespace kvt::test
