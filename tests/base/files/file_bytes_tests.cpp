// Whole files written and read back through the engine's own calls, on the real file system.
#include "base/file_bytes.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using kvt::test::TempFolder;

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return bytes;
}

struct WriteCase {
    const char* label;
    std::string before;  // content of the file before the write; empty: no file
    std::string bytes;
};

// The written file holds exactly the bytes: nothing of a longer file it replaces, every byte of one that
// takes more than one system write, and nothing at all for no bytes.
TEST(WriteFileBytes, TheFileHoldsExactlyTheBytes) {
    const WriteCase cases[] = {
        {"new file", "", "two\r\nlines\r\n"},
        {"no bytes", "", ""},
        {"longer file replaced", std::string(5000, 'x'), "short"},
        {"more than one system write", "", Pattern(2 * 1024 * 1024 + 777)},
        {"bytes with zeros", "", std::string("a\0b\0\0c", 6)},
    };
    TempFolder folder("kvtwrite");
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = folder / "file.bin";
        DeleteFileA(path.c_str());
        if (!c.before.empty()) kvt::test::WriteFileBytes(path, c.before);
        ASSERT_EQ(::WriteFileBytes(path, c.bytes), FileWrite::Done);
        std::string back;
        ASSERT_EQ(ReadFileBytes(path, back), FileRead::Done);
        EXPECT_EQ(back.size(), c.bytes.size());
        EXPECT_TRUE(back == c.bytes);
    }
}

// A file that cannot be made is reported with the system's reason, and what stands there stays.
TEST(WriteFileBytes, AFileThatCannotBeMadeIsReportedWithTheReason) {
    TempFolder folder("kvtwrite");
    const std::string missingFolder = folder / "missing\\file.bin";
    EXPECT_EQ(::WriteFileBytes(missingFolder, "x"), FileWrite::CannotCreate);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    const std::string aFolder = folder / "taken";
    CreateDirectoryA(aFolder.c_str(), nullptr);
    EXPECT_EQ(::WriteFileBytes(aFolder, "x"), FileWrite::CannotCreate);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetFileAttributesA(aFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

} // namespace
