// What the engine binds at load time: a silent run that needs no window, shell, COM, common controls or
// sound must not pay for loading them. The engine's import table is read from the shipped file.
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

namespace {

// The names of the libraries in the import table of a PE file; empty when the file cannot be read.
std::set<std::string> ImportedLibraries(const std::string& path) {
    const std::string image = kvt::test::ReadFileBytes(path);
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) return {};
    auto at = [&](size_t offset, size_t size) { return offset <= image.size() && size <= image.size() - offset; };
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    const size_t nt = static_cast<size_t>(dos.e_lfanew);
    if (!at(nt, sizeof(IMAGE_NT_HEADERS))) return {};
    IMAGE_NT_HEADERS headers;
    std::memcpy(&headers, image.data() + nt, sizeof headers);
    const IMAGE_DATA_DIRECTORY directory = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const size_t sections = nt + offsetof(IMAGE_NT_HEADERS, OptionalHeader) + headers.FileHeader.SizeOfOptionalHeader;
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < headers.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section;
            if (!at(sections + i * sizeof section, sizeof section)) return 0;
            std::memcpy(&section, image.data() + sections + i * sizeof section, sizeof section);
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
                return rva - section.VirtualAddress + section.PointerToRawData;
        }
        return 0;
    };
    std::set<std::string> names;
    for (size_t entry = fileOffset(directory.VirtualAddress); entry && at(entry, sizeof(IMAGE_IMPORT_DESCRIPTOR));
         entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, image.data() + entry, sizeof descriptor);
        if (descriptor.Name == 0) break;
        const size_t name = fileOffset(descriptor.Name);
        if (!name) break;
        std::string text(image.c_str() + name);
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        names.insert(text);
    }
    return names;
}

TEST(StartupImports, TheEngineBindsOnlyWhatEveryRunNeedsAtLoadTime) {
    const std::string engine = kvt::test::OutDir() + "\\kvtstub.exe";
    EXPECT_EQ((std::set<std::string>{"advapi32.dll", "kernel32.dll", "kvt.lib", "msvcrt.dll"}), ImportedLibraries(engine));
}

// Every start loads the archive library (the engine imports it, and reads the language file behind it).
TEST(StartupImports, TheArchiveLibraryBindsNoWindowLibraryAtLoadTime) {
    const std::string library = kvt::test::OutDir() + "\\kvt.lib";
    EXPECT_EQ((std::set<std::string>{"kernel32.dll", "msvcrt.dll"}), ImportedLibraries(library));
}

} // namespace
