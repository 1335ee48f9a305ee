// Existence tests and the virtual-machine probes.
#include "base/system_probes.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kvt::test;

void SetWriteTime(const std::string& path, WORD year) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SYSTEMTIME time = {};
    time.wYear = year;
    time.wMonth = 6;
    time.wDay = 1;
    FILETIME stamp;
    SystemTimeToFileTime(&time, &stamp);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp));
    CloseHandle(file);
}

TEST(ExistenceTests, FilesAndFolders) {
    TempFolder folder;
    WriteFileBytes(folder / "plain.txt", "x");
    WriteFileBytes(folder / "old.msi", "x");
    SetWriteTime(folder / "old.msi", 1970);  // before the DOS date range: still a file that exists
    WriteFileBytes(folder / "sub\\inner.txt", "x");
    struct Case {
        std::string path;
        bool file, directory;
    };
    const Case cases[] = {
        {folder / "plain.txt", true, false}, {folder / "old.msi", true, false},
        {folder / "sub", false, true},       {folder.path(), false, true},
        {folder / "missing", false, false},  {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExistsAnsi(c.path), c.file) << c.path;
        EXPECT_EQ(DirectoryExistsAnsi(c.path), c.directory) << c.path;
    }
}

TEST(SystemHelpers, AffinityReachesTheSystem) {
    EXPECT_NE(SetCpuAffinity(GetCurrentProcess(), 1), 0);
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(process, 1u);
    SetProcessAffinityMask(GetCurrentProcess(), system);
    EXPECT_EQ(SetCpuAffinity(GetCurrentProcess(), 0), 0);  // an empty mask is refused
}

TEST(VirtualMachineProbes, FaultsAreAbsorbedAndRepeatable) {
    // Outside the machines they look for, both instructions fault; the probes must return, every time,
    // with the same answer. (A VMware guest may answer True here, so only stability is checked for it.)
    const bool vmware = IsInsideVMware();
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(IsInsideVirtualPC());
        EXPECT_EQ(IsInsideVMware(), vmware);
    }
}

} // namespace
