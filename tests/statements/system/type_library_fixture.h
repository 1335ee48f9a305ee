// A type library written by the system's own type library writer, for the library registration tests.
#pragma once

#include "test_support.h"

#include <gtest/gtest.h>

#include <oleauto.h>

#include <string>

namespace kvt::test {

// {6A2D1B8C-4E53-4F9A-8B72-1D3C8E5F0A24}
inline constexpr GUID kStatementLibraryGuid = {0x6a2d1b8c, 0x4e53, 0x4f9a,
                                               {0x8b, 0x72, 0x1d, 0x3c, 0x8e, 0x5f, 0x0a, 0x24}};
inline constexpr const char* kStatementLibraryKey = "TypeLib\\{6A2D1B8C-4E53-4F9A-8B72-1D3C8E5F0A24}";

inline void WriteStatementTypeLibrary(const std::string& path) {
    std::wstring widePath = Utf8ToWide(path);
    ICreateTypeLib2* writer = nullptr;
    ASSERT_EQ(S_OK, CreateTypeLib2(SYS_WIN64, widePath.c_str(), &writer));
    writer->SetGuid(kStatementLibraryGuid);
    writer->SetVersion(1, 0);
    writer->SetLcid(0);
    std::wstring name = L"KovaltaStatementLibrary";
    writer->SetName(name.data());
    ASSERT_EQ(S_OK, writer->SaveAllChanges());
    writer->Release();
}

} // namespace kvt::test
