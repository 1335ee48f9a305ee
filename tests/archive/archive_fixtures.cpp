/*
 * Builds the inputs for the archive tests: sample contents, a folder tree, and 7z files made from
 * it by host commands, by Python scripts or by patching bytes. The contents come from generators
 * with fixed seeds, so each run packs the same bytes. SampleTreeSuite keeps one tree in a global
 * pointer from suite setup to teardown, and its archives go into the work folder of the running
 * test. The helpers use fatal assertions, which leave only the helper itself, so the calling test
 * carries on.
 */
#include "archive_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kvt::test {

namespace {

// Quotes a path for the host shell. Between single quotes the shell expands nothing, but the path
// itself must hold no single quote.
std::string Quoted(const std::string& windowsPath) {
    std::string quoted(1, '\'');
    quoted += ToHostPath(windowsPath);
    quoted += '\'';
    return quoted;
}

std::string NoiseData(size_t size) {
    std::string data(size, '\0');
    // The seed must not be zero: shifting and XORing zero gives zero again, and the file would be
    // highly compressible instead of noise.
    uint32_t state = 987654321;
    for (char& c : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return data;
}

// x86-looking code: many CALL (E8) and JMP (E9) instructions, for the branch converters.
std::string CodeData(size_t size) {
    std::string code;
    uint32_t state = 42;
    while (code.size() < size) {
        state = state * 1664525u + 1013904223u;
        // The top byte picks the opcode: of its 256 values the 86 divisible by 3 give E8, the
        // others 8B. With the operand and the fixed tail, each round adds ten bytes.
        code += static_cast<char>((state >> 24) % 3 == 0 ? 0xE8 : 0x8B);
        uint32_t target = 0x1000 + (state % 4096) * 16;
        code.append(reinterpret_cast<const char*>(&target), 4);
        code += "\x55\x89\xE5\x83\xEC";
    }
    // The last round may overshoot by up to nine bytes, which are cut off here.
    code.resize(size);
    return code;
}

// Calls to places all over the file: the BCJ2 encoder turns them into a large, poorly compressible call
// stream, whose decoded pieces then end at arbitrary offsets.
std::string ScatteredCallData(size_t size) {
    std::string code;
    uint32_t state = 4242;
    while (code.size() + 10 <= size) {
        state = state * 1664525u + 1013904223u;
        uint32_t target = (state >> 8) % static_cast<uint32_t>(size);
        // The operand counts from the end of the five-byte call and may wrap: a call at offset 100
        // to target 50 stores 50 - 105 = -55, or 0xFFFFFFC9.
        uint32_t relative = target - static_cast<uint32_t>(code.size() + 5);
        code += '\xE8';
        code.append(reinterpret_cast<const char*>(&relative), 4);
        code += "\x8B\x45\x08\x50\x90";
    }
    code.resize(size, '\x90');
    return code;
}

} // namespace

// Text that compresses, with some variety so that every coder has real work.
std::string TextData(size_t size, uint32_t seed, const std::string& lineLabel) {
    std::string text;
    uint32_t state = seed;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += lineLabel + "line " + std::to_string(state % 1000) + " of the sample text\r\n";
    }
    text.resize(size);
    return text;
}

// Must stay the same moment as kSampleTime, which touch gives the tree; the tests compare the two
// tick by tick.
FILETIME SampleFileTime() {
    SYSTEMTIME time{};
    time.wYear = 2021;
    time.wMonth = 3;
    time.wDay = 4;
    time.wHour = 5;
    time.wMinute = 6;
    time.wSecond = 8;
    FILETIME result{};
    SystemTimeToFileTime(&time, &result);
    return result;
}

// The folder must end in a separator, since the names are appended as they are. Tests rely on the
// sizes of 5000 and 1500000 bytes.
void WriteSampleTree(const std::string& folder) {
    WriteFileBytes(folder + "docs\\readme.txt", TextData(5000));
    WriteFileBytes(folder + "docs\\deep\\deeper\\notes.txt", "short note\r\n");
    WriteFileBytes(folder + "bin\\tool.exe", CodeData(300000));
    WriteFileBytes(folder + "bin\\calls.dll", ScatteredCallData(1000000));
    WriteFileBytes(folder + "data\\noise.bin", NoiseData(70000));
    WriteFileBytes(folder + "data\\large.txt", TextData(1500000));
    WriteFileBytes(folder + "empty.txt", "");
    WriteFileBytes(folder + "readonly.txt", "keep me\r\n");
    CreateDirectoryA((folder + "emptydir").c_str(), nullptr);
    std::string root = Quoted(folder);
    // Runs last, because creating an entry changes the modification time of its parent folder.
    ASSERT_EQ(0, RunHostCommand("cd " + root + " && find . -exec touch -d '" + std::string(kSampleTime) +
                                " UTC' {} + && chmod 444 readonly.txt"));
}

void MakeArchive(const std::string& sourceFolder, const std::string& archive, const std::string& switches) {
    std::string output;
    // The switches stay unquoted so that the shell splits them and expands substitutions in them.
    // The "--" keeps file names from being read as switches. 7z adds to an archive that already
    // exists, so a fresh one needs an unused name.
    int status = RunHostCommand("cd " + Quoted(sourceFolder) + " && 7z a -bd -y -mmt=1 " + switches + " " +
                                    Quoted(archive) + " -- *",
                                &output);
    ASSERT_EQ(0, status) << output;
}

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when a set bit is shifted out.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void RenameStoredEntry(const std::string& archive, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = ReadFileBytes(archive);
    ASSERT_GE(bytes.size(), 32u);
    // The 32-byte signature header holds the header's offset at 12, counted from byte 32, its size
    // at 20 and its checksum at 28.
    uint64_t headerOffset = 0, headerSize = 0;
    std::memcpy(&headerOffset, bytes.data() + 12, 8);
    std::memcpy(&headerSize, bytes.data() + 20, 8);
    ASSERT_LE(32 + headerOffset + headerSize, bytes.size());
    auto utf16 = [](const std::string& text) {
        std::string wide(text.size() * 2, '\0');
        for (size_t i = 0; i < text.size(); ++i) wide[2 * i] = text[i];
        return wide;
    };
    std::string header =
        bytes.substr(static_cast<size_t>(32 + headerOffset), static_cast<size_t>(headerSize));
    // Takes the first match, so the old name must not occur inside a name stored earlier.
    size_t at = header.find(utf16(from));
    ASSERT_NE(std::string::npos, at) << "name not found in an uncompressed header: " << from;
    std::string replacement = utf16(to);
    std::copy(replacement.begin(), replacement.end(), header.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(header.begin(), header.end(), bytes.begin() + static_cast<std::ptrdiff_t>(32 + headerOffset));
    uint32_t headerCrc = Crc32(header);
    std::memcpy(bytes.data() + 28, &headerCrc, 4);
    // This checksum covers bytes 12 to 31, which include the header checksum just written, so it
    // has to be computed second.
    uint32_t startCrc = Crc32(bytes.substr(12, 20));
    std::memcpy(bytes.data() + 8, &startCrc, 4);
    WriteFileBytes(archive, bytes);
}

// The host's LZMA2 encoder gives zeros as one chunk that resets the dictionary and then identical chunks
// of 2 MiB each: repeating one of those makes any size without encoding it.
void WriteHeaderBomb(const std::string& archive, uint64_t declaredSize) {
    // The count is rounded up by negating around a floor division: 5 missing bytes in chunks of 2
    // give -(-5 // 2) = 3 chunks.
    static const char kScript[] = R"(
import lzma, struct, sys, zlib
out, wanted = sys.argv[1], int(sys.argv[2])
raw = lzma.compress(bytes(6 << 20), format=lzma.FORMAT_RAW,
                    filters=[{'id': lzma.FILTER_LZMA2, 'preset': 0, 'dict_size': 1 << 16}])
chunks, at = [], 0
while raw[at] != 0:
    control = raw[at]
    unpacked = ((control & 0x1F) << 16) + (raw[at + 1] << 8) + raw[at + 2] + 1
    end = at + 5 + (control >= 0xC0) + (raw[at + 3] << 8) + raw[at + 4] + 1
    chunks.append((raw[at:end], unpacked))
    at = end
(first, firstSize), (repeat, repeatSize) = chunks[0], chunks[1]
assert chunks[1][0] == chunks[2][0]
count = max(0, -(-(wanted - firstSize) // repeatSize))
packed = first + repeat * count + b'\x00'
size = firstSize + repeatSize * count
def number(v):
    for n in range(9):
        if n == 8 or v < 1 << (8 * n + 7 - n):
            head = ((0xFF << (8 - n)) & 0xFF) | (v >> (8 * n) if n < 8 else 0)
            return bytes([head]) + (v & ((1 << (8 * n)) - 1)).to_bytes(n, 'little')
header = (b'\x17' + b'\x06' + number(0) + number(1) + b'\x09' + number(len(packed)) + b'\x00'
          + b'\x07\x0B' + number(1) + b'\x00' + number(1) + b'\x21\x21\x01\x08' + b'\x0C' + number(size)
          + b'\x00' + b'\x00')
tail = struct.pack('<QQI', len(packed), len(header), zlib.crc32(header))
start = b'7z\xBC\xAF\x27\x1C\x00\x04' + struct.pack('<I', zlib.crc32(tail)) + tail
open(out, 'wb').write(start + packed + header)
)";
    TempFolder scripts("bomb");
    WriteFileBytes(scripts / "bomb.py", kScript);
    std::string output;
    ASSERT_EQ(0, RunHostCommand("python3 " + Quoted(scripts / "bomb.py") + " " + Quoted(archive) + " " +
                                    std::to_string(declaredSize),
                                &output))
        << output;
}

void WriteCraftedArchive(const std::string& archive, const std::string& craftedCase) {
    std::string output;
    ASSERT_EQ(0, RunHostCommand("python3 " + Quoted(SourceDir() + "\\tests\\archive\\craft_7z.py") + " " +
                                    craftedCase + " " + Quoted(archive),
                                &output))
        << output;
}

namespace {
// Each suite built on SampleTreeSuite sets this up and tears it down for itself; suites run one
// after another, so one pointer is enough.
TempFolder* g_sampleTree = nullptr;
}

void SampleTreeSuite::SetUpTestSuite() {
    g_sampleTree = new TempFolder("src");
    WriteSampleTree(g_sampleTree->path());
}

void SampleTreeSuite::TearDownTestSuite() {
    delete g_sampleTree;
    g_sampleTree = nullptr;
}

const std::string& SampleTreeSuite::source() const { return g_sampleTree->path(); }

// The path comes back even when 7z failed; the failure is then already recorded in the test.
std::string SampleTreeSuite::Archive(const std::string& switches, const std::string& name) {
    std::string archive = work_ / name;
    MakeArchive(source(), archive, switches);
    return archive;
}

} // namespace kvt::test
