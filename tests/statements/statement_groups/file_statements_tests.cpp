/*
 * Drives the file statements against real files: each test builds its own TempFolder, runs a
 * search, deletion, text, INI or disk function on it, and checks the return value or the bytes and
 * paths left on disk. MakeSampleTree supplies the small tree that the search and most deletion
 * tests share, and Relative strips its changing root so that results compare with fixed lists.
 * Encodings and line ends are compared byte by byte through ReadFileBytes. The order of the found
 * paths is part of what is checked, not just their presence.
 */
#include "statements/file_statements.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kvt::test::PathExists;
using kvt::test::ReadFileBytes;
using kvt::test::TempFolder;
using kvt::test::WriteFileBytes;

// The root is expected with its trailing backslash, so "<root>sub\c.txt" becomes "sub\c.txt". A
// path that doesn't start with the root is kept whole, which makes it stand out in a failed
// comparison instead of being cut at a wrong place.
std::vector<std::string> Relative(const StringList& found, const std::string& root) {
    std::vector<std::string> names;
    for (const std::string& path : found) names.push_back(path.rfind(root, 0) == 0 ? path.substr(root.size()) : path);
    return names;
}

void MakeFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

// root: a.txt b.log sub\c.txt sub\deep\d.txt
void MakeSampleTree(const TempFolder& root) {
    // CreateDirectoryA makes a single level, so "sub" has to exist before "sub/deep", and both
    // before the files written into them.
    MakeFolder(root / "sub");
    MakeFolder(root / "sub/deep");
    WriteFileBytes(root / "a.txt", "a");
    WriteFileBytes(root / "b.log", "b");
    WriteFileBytes(root / "sub/c.txt", "c");
    WriteFileBytes(root / "sub/deep/d.txt", "d");
}

TEST(FileSearch, DepthFirstWithOrWithoutFolders) {
    TempFolder root;
    MakeSampleTree(root);
    const std::string mask = root / "*.txt";
    EXPECT_EQ(Relative(GetFileListRecursive(mask, false, false), root.path()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(Relative(GetFileListRecursive(mask, true, false), root.path()),
              (std::vector<std::string>{"sub\\deep\\d.txt", "sub\\c.txt", "a.txt"}));
    // Subfolders come before the files of their own folder, and a folder's entry follows its
    // contents: d.txt, then sub\deep, then c.txt, then sub, and a.txt of the root last. Folders
    // are listed although their names don't match *.txt.
    EXPECT_EQ(Relative(GetFileListRecursive(mask, true, true), root.path()),
              (std::vector<std::string>{"sub\\deep\\d.txt", "sub\\deep", "sub\\c.txt", "sub", "a.txt"}));
    // Without recursion the direct subfolder is still listed, but nothing from inside it.
    EXPECT_EQ(Relative(GetFileListRecursive(mask, false, true), root.path()),
              (std::vector<std::string>{"sub", "a.txt"}));
    EXPECT_EQ(GetFileListRecursive(root / "missing/*.txt", true, true).Count(), 0);
}

TEST(FileSearch, StopEndsAfterTheCurrentFileAndReportsProgress) {
    TempFolder root;
    MakeSampleTree(root);
    std::vector<std::string> reports;
    FileSearchHooks hooks;
    hooks.progress = [&](const std::string& text, int position) {
        reports.push_back(text + "@" + std::to_string(position));
    };
    // The hook counts progress reports: root, sub and sub\deep make three, d.txt the fourth. From
    // then on it asks to stop, so d.txt is still returned while c.txt and a.txt are not.
    hooks.stopRequested = [&] { return reports.size() >= 4; };  // three folders, then the first file
    const StringList found = GetFileListRecursive(root / "*.txt", true, false, hooks);
    EXPECT_EQ(Relative(found, root.path()), std::vector<std::string>{"sub\\deep\\d.txt"});
    // An assertion that ends the test here, because reports[3] below would be out of range with
    // fewer entries.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], "$IGNORE$@0");
    // A file is reported by its full path with position -1, while the first folder report carries
    // the text $IGNORE$ and position 0.
    EXPECT_EQ(reports[3], root / "sub/deep/d.txt@-1");
}

TEST(FoundPaths, JoinedWithQuotesWhereNeeded) {
    StringList paths;
    paths.Add("C:\\a b\\x.txt");
    paths.Add("C:\\c.txt");
    paths.Add("C:\\say \"hi\".txt");
    paths.Add("C:\\tab\there");
    // A blank, a quote or a tab causes quoting, and inner quotes are doubled; C:\c.txt has none of
    // them and stays bare. An empty list gives an empty text.
    EXPECT_EQ(JoinFoundPaths(paths), "\"C:\\a b\\x.txt\"|C:\\c.txt|\"C:\\say \"\"hi\"\".txt\"|\"C:\\tab\there\"");
    EXPECT_EQ(JoinFoundPaths(StringList()), "");
}

TEST(DeleteFilesRecursive, RemovesReadOnlyFilesAndEmptiedFoldersButKeepsTheRoot) {
    TempFolder root;
    MakeSampleTree(root);
    // Windows refuses to delete a read-only file, so these two go only if the attribute is cleared
    // first.
    SetFileAttributesA((root / "sub/deep/d.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((root / "a.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    DeleteFilesRecursive(root / "*.*");
    EXPECT_FALSE(PathExists(root / "a.txt"));
    EXPECT_FALSE(PathExists(root / "sub"));
    EXPECT_TRUE(PathExists(root.path()));
}

TEST(DeleteFilesRecursive, MaskKeepsOtherFilesAndTheirFolders) {
    TempFolder root;
    MakeSampleTree(root);
    DeleteFilesRecursive(root / "*.txt");
    EXPECT_FALSE(PathExists(root / "a.txt"));
    EXPECT_FALSE(PathExists(root / "sub/deep/d.txt"));
    EXPECT_TRUE(PathExists(root / "b.log"));
    // Emptied folders go whatever their names.
    EXPECT_FALSE(PathExists(root / "sub"));
}

TEST(DeleteFilesRecursive, EndsWhenAFileCannotBeDeleted) {
    TempFolder root;
    MakeSampleTree(root);
    // Share mode 0 keeps others from opening the file, for deletion too, until the handle is
    // closed. It is therefore closed before the checks but after the deletion.
    HANDLE held = CreateFileA((root / "sub/c.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const int passes = DeleteFilesRecursive(root / "*.*");
    CloseHandle(held);
    // The return value counts passes over the tree. The bound shows that an undeletable file ends
    // the repetition, while everything else that can go, sub\deep included, is gone.
    EXPECT_LE(passes, 3);
    EXPECT_TRUE(PathExists(root / "sub/c.txt"));
    EXPECT_FALSE(PathExists(root / "sub/deep"));
    EXPECT_FALSE(PathExists(root / "a.txt"));
}

TEST(DeleteFilesRecursive, NeverFollowsALinkOutOfTheTree) {
    TempFolder root, outside;
    WriteFileBytes(outside / "precious.txt", "keep me");
    WriteFileBytes(root / "own.txt", "x");
    // The link is made on the host, with the trailing separator cut from the target path.
    ASSERT_EQ(0, kvt::test::RunHostCommand("ln -s '" + kvt::test::ToHostPath(outside.path().substr(0, outside.path().size() - 1)) +
                                           "' '" + kvt::test::ToHostPath(root / "link") + "'"));
    // Without this check the test would prove nothing on a system where the link isn't seen as a
    // reparse point.
    ASSERT_TRUE(GetFileAttributesA((root / "link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_LE(DeleteFilesRecursive(root / "*.*"), 2);
    EXPECT_FALSE(PathExists(root / "own.txt"));
    EXPECT_EQ(ReadFileBytes(outside / "precious.txt"), "keep me");
    // Removes the link itself, not the folder it points to, before the temporary folders are
    // cleaned up.
    kvt::test::RunHostCommand("rm -f '" + kvt::test::ToHostPath(root / "link") + "'");
}

TEST(OpenTextFile, LinesOneByOneAndAllAtOnce) {
    TempFolder root;
    WriteFileBytes(root / "three.txt", "first\r\nsecond\nthird");
    auto file = OpenTextFile::Open(root / "three.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ReadLine(), "first");
    EXPECT_FALSE(file->AtEnd());
    // ReadAll continues where ReadLine stopped, and the line break left between the remaining
    // lines comes back as $NEWLINE$.
    EXPECT_EQ(file->ReadAll(), "second$NEWLINE$third");
    EXPECT_TRUE(file->AtEnd());

    WriteFileBytes(root / "trailing.txt", "a\r\nb\r\n");
    file = OpenTextFile::Open(root / "trailing.txt");
    EXPECT_EQ(file->ReadLine(), "a");
    EXPECT_EQ(file->ReadLine(), "b");
    // A final line break closes line "b" and doesn't open another, empty line.
    EXPECT_TRUE(file->AtEnd());
    EXPECT_FALSE(OpenTextFile::Open(root / "missing.txt"));
}

TEST(WriteLineToTextFile, AppendsOrInsertsAndCreates) {
    TempFolder root;
    const std::string path = root / "out.txt";
    EXPECT_EQ(WriteLineToTextFile(path, "one", false), 0u);
    EXPECT_EQ(ReadFileBytes(path), "one\r\n");
    EXPECT_EQ(WriteLineToTextFile(path, "zero", true), 0u);
    EXPECT_EQ(WriteLineToTextFile(path, "two\r\nthree", false), 0u);
    EXPECT_EQ(ReadFileBytes(path), "zero\r\none\r\ntwo\r\nthree\r\n");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(WriteLineToTextFile(path, "four", false), 0u);
    EXPECT_EQ(ReadFileBytes(path), "zero\r\none\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST(WriteLineToTextFile, KeepsByteOrderMarkedEncodings) {
    TempFolder root;
    const std::string utf8 = root / "utf8.txt";
    // The literal is split after \xBF because a hex escape takes in all hex digits that follow,
    // and "caf" consists of such digits.
    WriteFileBytes(utf8, "\xEF\xBB\xBF" "caf\xC3\xA9\r\n");
    EXPECT_EQ(WriteLineToTextFile(utf8, "top", true), 0u);
    EXPECT_EQ(ReadFileBytes(utf8), "\xEF\xBB\xBF" "top\r\ncaf\xC3\xA9\r\n");

    const std::string utf16 = root / "utf16.txt";
    // The explicit length of 8 is needed because the text holds zero bytes: 2 for the mark and 3
    // characters of 2 bytes. Appending "b" and a line break adds 6, giving 14.
    WriteFileBytes(utf16, std::string("\xFF\xFE" "a\0\r\0\n\0", 8));
    EXPECT_EQ(WriteLineToTextFile(utf16, "b", false), 0u);
    EXPECT_EQ(ReadFileBytes(utf16), std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14));

    const std::string utf16be = root / "utf16be.txt";
    // This file has no final line break, so one is added before the new line: 4 + 4 + 2 + 4 = 14
    // bytes, high byte first throughout.
    WriteFileBytes(utf16be, std::string("\xFE\xFF\0a", 4));
    EXPECT_EQ(WriteLineToTextFile(utf16be, "b", false), 0u);
    EXPECT_EQ(ReadFileBytes(utf16be), std::string("\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n", 14));
}

TEST(WriteLineToTextFile, ReportsAFailedSave) {
    TempFolder root;
    EXPECT_NE(WriteLineToTextFile(root / "no/such/folder/out.txt", "x", false), 0u);
    MakeFolder(root / "folder");
    EXPECT_NE(WriteLineToTextFile(root / "folder", "x", false), 0u);
}

TEST(IniSettings, ReadsAValueAndSkipsEmptySectionOrKey) {
    TempFolder root;
    const std::string ini = root / "setup.ini";
    WriteFileBytes(ini, "[Main]\r\nPath=C:\\Program Files\\App\r\nEmpty=\r\n");
    EXPECT_EQ(ReadIniSetting(ini, "Main", "Path"), "C:\\Program Files\\App");
    // Section and key names are matched without regard to case.
    EXPECT_EQ(ReadIniSetting(ini, "main", "PATH"), "C:\\Program Files\\App");
    EXPECT_EQ(ReadIniSetting(ini, "Main", "Missing"), "");
    EXPECT_EQ(ReadIniSetting(ini, "Main", ""), "");
    EXPECT_EQ(ReadIniSetting(ini, "", "Path"), "");
    EXPECT_EQ(ReadIniSetting(root / "missing.ini", "Main", "Path"), "");
}

TEST(DiskSpaceAndTemporaryFiles, ResultsAndFailures) {
    TempFolder root;
    EXPECT_NE(DiskSpaceText(root.path(), false), "0");
    EXPECT_EQ(DiskSpaceText("Q:\\no\\such\\place\\", true), "0");
    const std::string temporary = CreateTemporaryFile(root.path());
    ASSERT_FALSE(temporary.empty());
    // rfind with start 0 works as a prefix test here: the result is 0 only if the name begins with
    // the folder and "kvt".
    EXPECT_EQ(temporary.rfind(root.path() + "kvt", 0), 0u);
    EXPECT_EQ(ReadFileBytes(temporary), "");
    // The first file still exists, so the second call has to find another name.
    EXPECT_NE(CreateTemporaryFile(root.path()), temporary);
    EXPECT_EQ(CreateTemporaryFile(root / "missing"), "");
}

}  // namespace
