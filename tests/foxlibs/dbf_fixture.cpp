/*
 * Builds FoxPro tables and memo files in memory, byte by byte, and reads single memos back. A memo
 * file is made first; the block numbers it returns are turned into pointers, four binary bytes or
 * ten digits, which the caller puts into the records of a table. Table numbers are stored low byte
 * first and memo numbers high byte first, hence the two sets of helpers. None of the helpers
 * checks the offset, so the buffer must already be long enough.
 */
#include "dbf_fixture.h"

#include <stdexcept>

namespace kvt::test {

// Each byte goes through uint8_t because a signed char of 0x80 or more would smear ones over the
// higher bits. The top byte is widened before the shift to keep it out of the sign bit of an int.
uint32_t Le32(const std::string& b, size_t o) {
    return static_cast<uint8_t>(b[o]) | static_cast<uint8_t>(b[o + 1]) << 8 | static_cast<uint8_t>(b[o + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[o + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t o) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[o]) | static_cast<uint8_t>(b[o + 1]) << 8);
}
uint32_t Be32(const std::string& b, size_t o) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[o])) << 24 | static_cast<uint8_t>(b[o + 1]) << 16 |
           static_cast<uint8_t>(b[o + 2]) << 8 | static_cast<uint8_t>(b[o + 3]);
}
uint16_t Be16(const std::string& b, size_t o) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[o]) << 8 | static_cast<uint8_t>(b[o + 1]));
}
void PutLe32(std::string& b, size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + i] = static_cast<char>(v >> (8 * i));
}
void PutLe16(std::string& b, size_t o, uint16_t v) {
    b[o] = static_cast<char>(v);
    b[o + 1] = static_cast<char>(v >> 8);
}
void PutBe32(std::string& b, size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + i] = static_cast<char>(v >> (8 * (3 - i)));
}
void PutBe16(std::string& b, size_t o, uint16_t v) {
    b[o] = static_cast<char>(v >> 8);
    b[o + 1] = static_cast<char>(v);
}

// Lengths start at 1 for the deletion flag ahead of each record. Fields of 10 and 4 bytes get
// displacements 1 and 11 and a record length of 15.
std::string MakeTable(const TableSpec& spec) {
    std::string header(32, '\0');
    std::string descriptors;
    uint32_t recordLength = 1;
    uint32_t displacement = 1;
    for (const FieldSpec& field : spec.fields) {
        std::string descriptor(32, '\0');
        // Names are cut to 10 characters, which leaves a zero byte before the type at 11.
        descriptor.replace(0, std::min<size_t>(field.name.size(), 10), field.name.substr(0, 10));
        descriptor[11] = field.type;
        PutLe32(descriptor, 12, displacement);
        descriptor[16] = static_cast<char>(field.length);
        descriptors += descriptor;
        recordLength += field.length;
        displacement += field.length;
    }
    descriptors += '\x0D';
    if (spec.visualFoxPro) descriptors += std::string(263, '\0');
    else if (spec.zeroAfterTerminator) descriptors += '\0';
    header[0] = static_cast<char>(spec.fileType);
    header[1] = 124; // last update: 2024-06-15
    header[2] = 6;
    header[3] = 15;
    PutLe32(header, 4, static_cast<uint32_t>(spec.records.size()));
    // The offset of the first record. Two fields in a Visual FoxPro table give 32 + 64 + 1 + 263 =
    // 360.
    PutLe16(header, 8, static_cast<uint16_t>(32 + descriptors.size()));
    PutLe16(header, 10, static_cast<uint16_t>(recordLength));
    header[28] = static_cast<char>(spec.flags);
    header[29] = 3; // code page mark
    std::string table = header + descriptors;
    for (const std::string& record : spec.records) {
        // Records come without the deletion flag, so one byte is added; the space written below
        // marks them as not deleted.
        if (record.size() + 1 != recordLength) throw std::invalid_argument("record does not fit the fields");
        table += ' ' + record;
    }
    if (spec.endOfFileMarker) table += '\x1A';
    return table;
}

// The block size must not be zero, as it is a divisor. With 64, the header takes 8 blocks and a
// first memo of 100 bytes starts at block 8; its 108 bytes are padded to 128, so the next starts
// at 10.
MemoFile MakeMemo(uint16_t blockSize, const std::vector<std::string>& memos, bool padLastBlock) {
    MemoFile memo;
    memo.bytes.assign(512, '\0');
    uint32_t headerBlocks = (512 + blockSize - 1) / blockSize;
    memo.bytes.resize(static_cast<size_t>(headerBlocks) * blockSize, '\0');
    for (size_t i = 0; i < memos.size(); ++i) {
        memo.blocks.push_back(static_cast<uint32_t>(memo.bytes.size() / blockSize));
        std::string block(8, '\0');
        PutBe32(block, 0, 1); // text
        PutBe32(block, 4, static_cast<uint32_t>(memos[i].size()));
        block += memos[i];
        bool last = i + 1 == memos.size();
        // Only the last memo may stay unpadded, since the block number of a following one is found
        // by exact division.
        if (padLastBlock || !last) block.resize((block.size() + blockSize - 1) / blockSize * blockSize, '\0');
        memo.bytes += block;
    }
    // Written last, when the size is known; rounding up counts an unpadded last block as used.
    PutBe32(memo.bytes, 0, static_cast<uint32_t>((memo.bytes.size() + blockSize - 1) / blockSize));
    PutBe16(memo.bytes, 6, blockSize);
    return memo;
}

// Failures come back as marker texts, so a comparison in a test shows what went wrong.
std::string ReadMemo(const std::string& memoBytes, uint32_t block) {
    size_t offset = static_cast<size_t>(block) * Be16(memoBytes, 6);
    if (offset + 8 > memoBytes.size() || Be32(memoBytes, offset) != 1) return "<no memo>";
    uint32_t length = Be32(memoBytes, offset + 4);
    if (offset + 8 + length > memoBytes.size()) return "<cut memo>";
    return memoBytes.substr(offset + 8, length);
}

std::string VfpMemoPointer(uint32_t block) {
    std::string pointer(4, '\0');
    PutLe32(pointer, 0, block);
    return pointer;
}

// Right-aligned in ten places: block 8 becomes nine spaces and an 8. The largest 32-bit number has
// ten digits, so the padding can't go below zero.
std::string FoxPro2MemoPointer(uint32_t block) {
    std::string digits = std::to_string(block);
    return std::string(10 - digits.size(), ' ') + digits;
}

} // namespace kvt::test
