// COM server registration of a real DLL, a local server program in a folder with blanks, and a type
// library written by the system's own type library writer.
#include "script/com_registration.h"
#include "base/path_utils.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <oleauto.h>

using namespace script;
using namespace kvt::test;

namespace {

// Checks RegisterComServer from outside, by the registry entries left behind after registering and
// unregistering a DLL, a server program and a type library. Each test puts its server into a
// temporary folder, clears the key of an earlier run where one could mislead it, and then compares
// the key with what registration should have written. The helpers read the registry with plain
// system calls, so the results do not depend on the code under test.
const char kDllKey[] = "Software\\KovaltaTests\\ComServerDll";
const char kServerKey[] = "Software\\KovaltaTests\\LocalServer";

// A key that cannot be opened for reading counts as absent, whatever the reason.
bool KeyExists(HKEY root, const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Gives an empty string for a missing value, a type other than REG_SZ, or a text too long for the
// buffer.
std::string ReadText(HKEY root, const std::string& key, const char* value) {
    char buffer[MAX_PATH * 2] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return {};
    return buffer;
}

std::string CurrentFolder() {
    char buffer[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof buffer, buffer);
    return buffer;
}

void Copy(const std::string& from, const std::string& to) { ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from; }

// {5E1C0A7B-3D42-4F8E-9A61-0C2B7D4E9F13}
const GUID kLibraryGuid = {0x5e1c0a7b, 0x3d42, 0x4f8e, {0x9a, 0x61, 0x0c, 0x2b, 0x7d, 0x4e, 0x9f, 0x13}};
// Must spell the same GUID as kLibraryGuid, since the tests look for the library under this key.
const char kLibraryKey[] = "TypeLib\\{5E1C0A7B-3D42-4F8E-9A61-0C2B7D4E9F13}";

// Writes a library without any type in it: identity, version and name are enough to register it.
// The file is written by SaveAllChanges, so that has to succeed before the path is used.
void WriteTypeLibrary(const std::string& path) {
    std::wstring widePath = Utf8ToWide(path);
    ICreateTypeLib2* writer = nullptr;
    ASSERT_EQ(S_OK, CreateTypeLib2(SYS_WIN64, widePath.c_str(), &writer));
    writer->SetGuid(kLibraryGuid);
    writer->SetVersion(1, 2);
    writer->SetLcid(0);
    // SetName takes a non-const pointer, hence the string of its own instead of a literal.
    std::wstring name = L"KovaltaTestLibrary";
    writer->SetName(name.data());
    ASSERT_EQ(S_OK, writer->SaveAllChanges());
    writer->Release();
}

} // namespace

TEST(RegisterComServer, DllEntryPointsRunInTheServersFolder) {
    TempFolder temp("kvtcom");
    // The DLL is copied under an .ocx name, so this extension is covered as well.
    std::string dll = temp / "kvt_test_comserver.ocx";
    Copy(BinaryDir() + "tests\\kvt_test_comserver.dll", dll);
    RegDeleteKeyA(HKEY_CURRENT_USER, kDllKey);
    std::string before = CurrentFolder();

    ASSERT_TRUE(RegisterComServer(dll, true));
    EXPECT_EQ(before, CurrentFolder()) << "the current folder is put back";
    // GetCurrentDirectory reports a folder other than a root without a closing backslash, so the
    // expected path is compared in that form.
    EXPECT_EQ(RemoveBackslash(temp.path()), ReadText(HKEY_CURRENT_USER, kDllKey, "Folder"));
    EXPECT_TRUE(RegisterComServer(dll, false));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kDllKey));
    // Unregistering again: the entry point answers S_FALSE, which is not success.
    EXPECT_FALSE(RegisterComServer(dll, false));
}

TEST(RegisterComServer, MissingDllOrEntryPointFails) {
    TempFolder temp("kvtcom");
    // A file that does exist, so this failure differs from that of the missing path.
    std::string notAServer = temp / "plain.dll";
    Copy(BinaryDir() + "tests\\kvt_test_localserver.exe", notAServer);
    std::string before = CurrentFolder();
    EXPECT_FALSE(RegisterComServer(temp / "missing.dll", true));
    EXPECT_FALSE(RegisterComServer(notAServer, true));
    EXPECT_EQ(before, CurrentFolder());
}

TEST(RegisterComServer, LocalServerInAFolderWithBlanksIsRegisteredAndAwaited) {
    TempFolder temp("kvt com");
    // The blanks in folder and file name test the quoting, the capital extension the choice by
    // file type.
    std::string server = temp / "Local Server.EXE";
    Copy(BinaryDir() + "tests\\kvt_test_localserver.exe", server);
    RegDeleteKeyA(HKEY_CURRENT_USER, kServerKey);

    ASSERT_TRUE(RegisterComServer(server, true));
    // The server writes its key only after a pause: seeing it now shows that the call waited.
    EXPECT_EQ(server, ReadText(HKEY_CURRENT_USER, kServerKey, "Path"));
    ASSERT_TRUE(RegisterComServer(server, false));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kServerKey));
    EXPECT_FALSE(RegisterComServer(temp / "missing.exe", true));
}

TEST(RegisterComServer, TypeLibraryInLowerCaseIsRegisteredAndUnregistered) {
    TempFolder temp("kvtcom");
    std::string library = temp / "kovalta.tlb";
    WriteTypeLibrary(library);
    // A library key has version subkeys, so the whole tree has to go.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kLibraryKey);

    ASSERT_TRUE(RegisterComServer(library, true));
    // The subkey name comes from SetVersion(1, 2) in WriteTypeLibrary.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string(kLibraryKey) + "\\1.2"));
    EXPECT_TRUE(RegisterComServer(library, false));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string(kLibraryKey) + "\\1.2"));
    EXPECT_FALSE(RegisterComServer(temp / "missing.TLB", true));
}
