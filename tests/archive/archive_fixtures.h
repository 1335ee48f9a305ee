// Real 7z archives for the archive tests, made by the host's 7z during the test run.
#pragma once

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvt::test {

// The modification time every file and folder of the sample tree gets (UTC).
constexpr const char* kSampleTime = "2021-03-04 05:06:08";
FILETIME SampleFileTime();

// Text that compresses, size bytes long; the same for every call.
// With a seed and a label in front of every line, texts that differ everywhere (files whose bytes must
// never pass for one another's).
std::string TextData(size_t size, uint32_t seed = 12345, const std::string& lineLabel = "");

// A small tree with text, incompressible and executable-like data, an empty file, an empty folder,
// nested folders and a read-only file.
void WriteSampleTree(const std::string& folder);

// Runs "7z a" in sourceFolder over all its entries; switches select methods, passwords, solid mode.
void MakeArchive(const std::string& sourceFolder, const std::string& archive, const std::string& switches);

// Replaces one stored name in an archive written with "-mhc=off" (uncompressed headers) by another of the
// same length, and fixes the header checksums, so that a crafted entry name can be tested.
void RenameStoredEntry(const std::string& archive, const std::string& from, const std::string& to);

uint32_t Crc32(const std::string& bytes);

// A small 7z file whose packed header (LZMA2 chunks of zeros) claims declaredSize bytes, in the manner of
// a decompression bomb; declaredSize rounds up to whole 2 MiB chunks.
void WriteHeaderBomb(const std::string& archive, uint64_t declaredSize);

// A hand-made archive of tests/archive/craft_7z.py: a block shape or a declared size that no 7z writer
// makes (the script names its cases).
void WriteCraftedArchive(const std::string& archive, const std::string& craftedCase);

// A suite whose tests share one sample tree (written once) and each get a fresh work folder.
class SampleTreeSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    const std::string& source() const;
    // Makes work/<name> from the sample tree with the given 7z switches.
    std::string Archive(const std::string& switches, const std::string& name = "test.7z");

    TempFolder work_{"work"};
};

} // namespace kvt::test
