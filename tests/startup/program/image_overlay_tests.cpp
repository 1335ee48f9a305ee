// Data behind a program image: finding the image end, copying what follows, binding a new engine.
#include "base/engine_error.h"
#include "startup/image_overlay.h"
#include "base/path_utils.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace kvt::test;

std::string RunningImageBytes() { return ReadFileBytes(SafeModuleFileName()); }

TEST(ImageEnd, StrippedEngineEndsAtItsFileSize) {
    const std::string engine = ReadFileBytes(OutDir() + "kvtstub.exe");
    ASSERT_FALSE(engine.empty());
    EXPECT_EQ(GetImageEndOffsetOfFile(engine), engine.size());
}

TEST(ImageEnd, Shipped32BitEngineEndsAtItsFileSize) {
    // The shipped twin has the 224-byte optional header of a 32-bit image.
    const std::string path = OutDir() + "..\\i686\\kvtstub.exe";
    if (!PathExists(path)) GTEST_SKIP() << "the i686 build is not there";
    const std::string engine = ReadFileBytes(path);
    EXPECT_EQ(GetImageEndOffsetOfFile(engine), engine.size());
    // An appended script is not part of the image.
    EXPECT_EQ(GetImageEndOffsetOfFile(engine + "Set Variable\r\n$\r\n"), engine.size());
}

TEST(ImageEnd, MappedImageAndItsFileAgree) {
    // The 64-bit test program has a 240-byte optional header: a fixed 224 would misread its table.
    const std::string file = RunningImageBytes();
    const uint32_t end = GetImageEndOffset(GetModuleHandleA(nullptr));
    EXPECT_EQ(end, GetImageEndOffsetOfFile(file));
    EXPECT_GT(end, 4096u);
    EXPECT_LE(end, file.size());
}

TEST(ImageEnd, DamagedHeadersGiveZero) {
    const std::string engine = ReadFileBytes(OutDir() + "kvtstub.exe");
    EXPECT_EQ(GetImageEndOffsetOfFile(""), 0u);
    EXPECT_EQ(GetImageEndOffsetOfFile(engine.substr(0, 0x40)), 0u);
    std::string badOffset = engine.substr(0, 1024);
    badOffset[0x3C] = '\xF0';
    badOffset[0x3D] = '\xFF';
    EXPECT_EQ(GetImageEndOffsetOfFile(badOffset), 0u);
}

TEST(ModuleOverlay, CopiesExactlyTheAppendedBytes) {
    TempFolder folder;
    const std::string engine = ReadFileBytes(OutDir() + "kvtstub.exe");
    const std::string payload = std::string("first line\r\n\0binary\xff", 20);
    WriteFileBytes(folder / "with.exe", engine + payload);
    WriteFileBytes(folder / "bare.exe", engine);
    const uint32_t end = GetImageEndOffsetOfFile(engine);

    EXPECT_TRUE(ExtractModuleOverlay(folder / "with.exe", folder / "out.bin", nullptr, end));
    EXPECT_EQ(ReadFileBytes(folder / "out.bin"), payload);
    EXPECT_EQ(ReadImageOverlay(folder / "with.exe", end), payload);

    EXPECT_FALSE(ExtractModuleOverlay(folder / "bare.exe", folder / "none.bin", nullptr, end));
    EXPECT_FALSE(PathExists(folder / "none.bin"));
    EXPECT_FALSE(ReadImageOverlay(folder / "bare.exe", end).has_value());

    EXPECT_THROW(ReadImageOverlay(folder / "missing.exe", end), EngineError);
    WriteFileBytes(folder / "short.exe", engine.substr(0, 1000));
    EXPECT_THROW(ReadImageOverlay(folder / "short.exe", end), EngineError);
}

// The engine with its certificate table entry pointing behind the image, as signing leaves it.
std::string WithCertificateEntry(std::string image, uint32_t offset, uint32_t size) {
    const uint32_t optionalHeader = *reinterpret_cast<const uint32_t*>(image.data() + 0x3C) + 24;
    const bool pe32Plus = *reinterpret_cast<const uint16_t*>(image.data() + optionalHeader) == 0x20B;
    const uint32_t entry = optionalHeader + (pe32Plus ? 112 : 96) + 8 * 4;
    std::memcpy(image.data() + entry, &offset, 4);
    std::memcpy(image.data() + entry + 4, &size, 4);
    return image;
}

TEST(ModuleOverlay, CertificateTableIsNoPartOfTheAppendedData) {
    TempFolder folder;
    const std::string engine = ReadFileBytes(OutDir() + "kvtstub.exe");
    const uint32_t end = GetImageEndOffsetOfFile(engine);
    const std::string script = "Set Variable\r\n$\r\n";
    std::string certificate(16, '\0');
    certificate[0] = 16;           // dwLength
    certificate[5] = 2;            // wRevision 0x0200
    certificate[6] = 2;            // WIN_CERT_TYPE_PKCS_SIGNED_DATA
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {"signed, then appended", WithCertificateEntry(engine, end, 16) + certificate + script, script},
        {"appended, then signed",
         WithCertificateEntry(engine, end + 24, 16) + script + std::string(7, '\0') + certificate, script},
        // A copy of the image without its table keeps the entry; the script lies where it points.
        {"entry without a table", WithCertificateEntry(engine, end, 16) + script + "more lines\r\n",
         script + "more lines\r\n"},
    };
    for (const Case& c : cases) {
        WriteFileBytes(folder / "case.exe", c.file);
        EXPECT_EQ(ReadImageOverlay(folder / "case.exe", end), c.expected) << c.name;
    }
    WriteFileBytes(folder / "bare.exe", WithCertificateEntry(engine, end, 16) + certificate);
    EXPECT_FALSE(ReadImageOverlay(folder / "bare.exe", end).has_value());
}

TEST(BindScript, WritesEngineImageFollowedByTheFile) {
    TempFolder folder;
    const std::string image = RunningImageBytes().substr(0, GetImageEndOffset(GetModuleHandleA(nullptr)));
    const std::string light = folder / "light.dat";

    WriteFileBytes(light, "compiled script\r\n$\r\n");
    ASSERT_TRUE(BindScriptToEngine(light));
    EXPECT_EQ(ReadFileBytes(light), image + "compiled script\r\n$\r\n");
    EXPECT_EQ(ReadFileBytes(light + ".nox"), "compiled script\r\n$\r\n");
    EXPECT_FALSE(PathExists(light + ".to"));

    // A .nox left by the bind before is replaced, not left in the way.
    WriteFileBytes(light, "second");
    ASSERT_TRUE(BindScriptToEngine(light));
    EXPECT_EQ(ReadFileBytes(light), image + "second");
    EXPECT_EQ(ReadFileBytes(light + ".nox"), "second");
}

TEST(BindScript, FailuresGiveFalse) {
    TempFolder folder;
    EXPECT_FALSE(BindScriptToEngine(folder / "missing.dat"));

    // A folder where the former file should go makes the rename fail: no new engine was put in place.
    WriteFileBytes(folder / "blocked.dat", "script");
    WriteFileBytes(folder / "blocked.dat.nox\\inside.txt", "x");
    EXPECT_FALSE(BindScriptToEngine(folder / "blocked.dat"));
    EXPECT_EQ(ReadFileBytes(folder / "blocked.dat"), "script");
}

} // namespace
