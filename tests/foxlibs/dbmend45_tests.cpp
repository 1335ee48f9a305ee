// DBMEND45.FLL loaded by the stand-in host, run on tables and memo files built byte by byte.
#include "dbf_fixture.h"
#include "fox_test_host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kvt::test;
using namespace std::string_literals;

namespace {

// A Visual FoxPro table with a memo field and a structural index, and its memo file.
struct TableOnDisk {
    std::string table;
    std::string memo;  // "" when the table has no memo file
    std::string index; // "" when the table has no index file
    std::vector<std::string> memoTexts;
};

const std::vector<std::string> kMemoTexts = {"first memo, longer than one block of sixty-four bytes so that it "
                                             "spans two blocks of the memo file",
                                             "second memo"};

TableOnDisk VfpTableWithMemo(uint16_t blockSize = 64) {
    MemoFile memo = MakeMemo(blockSize, kMemoTexts);
    TableSpec spec;
    spec.fileType = 0x30;
    spec.flags = 1 | 2;
    spec.fields = {{"NAME", 'C', 10}, {"NOTES", 'M', 4}, {"QTY", 'I', 4}};
    spec.records = {"alpha     " + VfpMemoPointer(memo.blocks[0]) + "\x01\0\0\0"s,
                    "beta      " + VfpMemoPointer(memo.blocks[1]) + "\x02\0\0\0"s};
    return {MakeTable(spec), memo.bytes, "CDX index stand-in", kMemoTexts};
}

TableOnDisk FoxPro2TableWithMemo(uint16_t blockSize = 64) {
    MemoFile memo = MakeMemo(blockSize, kMemoTexts);
    TableSpec spec;
    spec.visualFoxPro = false;
    spec.fileType = 0xF5;
    spec.fields = {{"NAME", 'C', 8}, {"NOTES", 'M', 10}};
    spec.records = {"alpha   " + FoxPro2MemoPointer(memo.blocks[0]), "beta    " + FoxPro2MemoPointer(memo.blocks[1])};
    return {MakeTable(spec), memo.bytes, "", kMemoTexts};
}

TableOnDisk FoxPro2TableWithoutMemo(bool zeroAfterTerminator = false) {
    TableSpec spec;
    spec.visualFoxPro = false;
    spec.fileType = 0x03;
    spec.zeroAfterTerminator = zeroAfterTerminator;
    spec.fields = {{"CODE", 'C', 3}, {"PRICE", 'N', 7}};
    spec.records = {"abc  12.50", "xyz 100.00", "qqq   0.01"};
    return {MakeTable(spec), "", "", {}};
}

TableOnDisk VfpTableWithoutMemo() {
    TableSpec spec;
    spec.fields = {{"ID", 'I', 4}};
    spec.records = {"\1\0\0\0"s};
    return {MakeTable(spec), "", "", {}};
}

class Dbmend : public ::testing::Test {
protected:
    FoxTestHost host{OutDir() + "DBMEND45.FLL"};
    TempFolder folder{"dbm"};

    // Writes the files as NAME.<table ext>, NAME.<memo ext>, NAME.<index ext>; answers the table's path.
    std::string Place(const TableOnDisk& files, const std::string& tableExt = ".DBF",
                      const std::string& memoExt = ".FPT", const std::string& indexExt = ".CDX") {
        std::string base = folder / "tbl";
        WriteFileBytes(base + tableExt, files.table);
        if (!files.memo.empty()) WriteFileBytes(base + memoExt, files.memo);
        if (!files.index.empty()) WriteFileBytes(base + indexExt, files.index);
        return base + tableExt;
    }
    static std::string MemoPathOf(const std::string& table, const std::string& memoExt = ".FPT") {
        return table.substr(0, table.size() - 4) + memoExt;
    }
    int Result(const FoxCallResult& call) {
        EXPECT_EQ("", call.refusal);
        EXPECT_EQ(0, call.error);
        EXPECT_EQ('I', call.returnType);
        EXPECT_EQ(10, call.width);
        return call.intValue;
    }
    int Run(const std::string& function, const std::vector<FoxArgument>& arguments) {
        return Result(host.Call(function, arguments));
    }
};

TEST_F(Dbmend, LibraryOffersItsThreeFunctionsWithTheirTypes) {
    ASSERT_TRUE(host.loaded());
    EXPECT_EQ((std::vector<std::string>{"FIXDBF", "FIX26", "FIXVERSION"}), host.FunctionNames());
    EXPECT_STREQ("C,.I,.I", host.Find("FIXDBF")->parameterTypes);
    EXPECT_EQ(3, host.Find("FIX26")->parameterCount);
    EXPECT_STREQ(".I", host.Find("FIXVERSION")->parameterTypes);
    // The host holds callers to the type strings before the library runs.
    EXPECT_NE("", host.Call("FIXDBF", {}).refusal);
    EXPECT_NE("", host.Call("FIXDBF", {int32_t{1}}).refusal);
    EXPECT_NE("", host.Call("FIXVERSION", {"1"}).refusal);
}

TEST_F(Dbmend, SoundTablesCheckCleanAfterTheHostFlushes) {
    struct Case {
        const char* name;
        const char* function;
        TableOnDisk files;
        const char* tableExt;
        const char* memoExt;
        const char* indexExt;
    };
    TableOnDisk container = VfpTableWithMemo();
    container.table[28] = 1 | 2 | 4;
    TableOnDisk form = VfpTableWithMemo();
    form.table[28] = 2; // a form has no structural index, whatever lies beside it
    const Case cases[] = {
        {"vfp table with memo and index", "FIXDBF", VfpTableWithMemo(), ".DBF", ".FPT", ".CDX"},
        {"vfp table alone", "FIXDBF", VfpTableWithoutMemo(), ".DBF", ".FPT", ".CDX"},
        {"database container", "FIXDBF", container, ".DBC", ".DCT", ".DCX"},
        {"form keeps its memo, has no index", "FIXDBF", form, ".frx", ".FRT", ".CDX"},
        {"foxpro 2.6 table with memo", "FIX26", FoxPro2TableWithMemo(), ".DBF", ".FPT", ".CDX"},
        {"foxpro 2.6 table without memo", "FIX26", FoxPro2TableWithoutMemo(), ".DBF", ".FPT", ".CDX"},
        {"foxpro 2.6 zero after terminator", "FIX26", FoxPro2TableWithoutMemo(true), ".dbf", ".fpt", ".cdx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder own("dbmcase");
        std::string base = own / "t";
        WriteFileBytes(base + c.tableExt, c.files.table);
        if (!c.files.memo.empty()) WriteFileBytes(base + c.memoExt, c.files.memo);
        if (!c.files.index.empty()) WriteFileBytes(base + c.indexExt, c.files.index);
        FoxCallResult call = host.Call(c.function, {base + c.tableExt, int32_t{0}});
        EXPECT_EQ(0, Result(call));
        EXPECT_EQ((std::vector<std::string>{"FLUSH"}), call.executed);
        EXPECT_TRUE(call.printed.empty());
    }
}

TEST_F(Dbmend, FormatDecidesFileTypeAndMemoFlag) {
    // The same files read as a Visual FoxPro table and as a FoxPro 2.6 table.
    std::string vfp = Place(VfpTableWithMemo());
    EXPECT_EQ(0, Run("FIXDBF", {vfp, int32_t{0}}));
    // FoxPro 2.6 wants 0xF5 and no memo flag, and has no database container link area.
    EXPECT_EQ(1 | 4 | 8 | 16, Run("FIX26", {vfp, int32_t{0}}));

    TempFolder other("dbm26");
    std::string fox2 = other / "t.DBF";
    WriteFileBytes(fox2, FoxPro2TableWithMemo().table);
    WriteFileBytes(other / "t.FPT", FoxPro2TableWithMemo().memo);
    EXPECT_EQ(0, Run("FIX26", {fox2, int32_t{0}}));
    // Read as Visual FoxPro, the small table is shorter than the header it would need.
    EXPECT_EQ(-4, Run("FIXDBF", {fox2, int32_t{0}}));
}

TEST_F(Dbmend, EachBrokenFieldGivesItsBitAndRepairRestoresItWithoutLosingMemos) {
    struct Case {
        const char* name;
        std::function<void(TableOnDisk&)> breakIt;
        int bits;
    };
    const Case cases[] = {
        {"header length", [](TableOnDisk& f) { PutLe16(f.table, 8, 40); }, 1},
        {"record length", [](TableOnDisk& f) { PutLe16(f.table, 10, 99); }, 2},
        {"record count", [](TableOnDisk& f) { PutLe32(f.table, 4, 7); }, 4},
        {"file type", [](TableOnDisk& f) { f.table[0] = 0x03; }, 8},
        {"flags", [](TableOnDisk& f) { f.table[28] = 0; }, 16},
        {"memo next block", [](TableOnDisk& f) { PutBe32(f.memo, 0, 3); }, 32},
        {"memo block size", [](TableOnDisk& f) { PutBe16(f.memo, 6, 0); }, 64},
        {"everything", [](TableOnDisk& f) {
             PutLe16(f.table, 8, 1); PutLe16(f.table, 10, 1); PutLe32(f.table, 4, 0xFFFFFFFF);
             f.table[0] = 0; f.table[28] = 0x7F; PutBe32(f.memo, 0, 0); PutBe16(f.memo, 6, 0);
         }, 127},
    };
    const TableOnDisk sound = VfpTableWithMemo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableOnDisk broken = sound;
        c.breakIt(broken);
        std::string table = Place(broken);
        EXPECT_EQ(c.bits, Run("FIXDBF", {table, int32_t{0}}));
        EXPECT_EQ(0, Run("FIXDBF", {table, int32_t{1}}));
        EXPECT_EQ(0, Run("FIXDBF", {table, int32_t{0}}));
        // Only the header fields change: records and memos read as before.
        EXPECT_EQ(sound.table, ReadFileBytes(table));
        std::string memo = ReadFileBytes(MemoPathOf(table));
        EXPECT_EQ(sound.memo, memo);
        EXPECT_EQ(sound.memoTexts[1], ReadMemo(memo, Le32(sound.table, 392 + 19 + 1 + 10)));
    }
}

TEST_F(Dbmend, PaddedNamesFindTheirMemoAndIndexAndRepairLeavesSoundTablesAlone) {
    // A name read from a character field arrives padded; the system opens the table regardless, so the
    // companion files must be found under the same name.
    struct Case {
        const char* name;
        const char* function;
        TableOnDisk files;
        const char* padding;
    };
    const Case cases[] = {
        {"trailing blanks", "FIXDBF", VfpTableWithMemo(), "     "},
        {"trailing dot", "FIXDBF", VfpTableWithMemo(), "."},
        {"blanks and dots mixed", "FIX26", FoxPro2TableWithMemo(), " . .  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder own("dbmpad");
        std::string table = own / "t.DBF";
        WriteFileBytes(table, c.files.table);
        WriteFileBytes(own / "t.FPT", c.files.memo);
        if (!c.files.index.empty()) WriteFileBytes(own / "t.CDX", c.files.index);
        const std::string padded = table + c.padding;
        EXPECT_EQ(0, Run(c.function, {padded, int32_t{0}}));
        EXPECT_EQ(0, Run(c.function, {padded, int32_t{1}}));
        EXPECT_EQ(c.files.table, ReadFileBytes(table));
        EXPECT_EQ(c.files.memo, ReadFileBytes(own / "t.FPT"));
    }
}

TEST_F(Dbmend, FoxPro2TableWithNonStandardBlockSizeKeepsItsMemosThroughRepair) {
    // A table made with 512-byte memo blocks: rewriting the block size to the default 64 would make every
    // memo pointer land in the wrong place.
    TableOnDisk files = FoxPro2TableWithMemo(512);
    PutLe32(files.table, 4, 1);
    std::string table = Place(files);
    EXPECT_EQ(4, Run("FIX26", {table}));
    EXPECT_EQ(0, Run("FIX26", {table, int32_t{1}}));
    EXPECT_EQ(0, Run("FIX26", {table, int32_t{0}}));
    std::string memo = ReadFileBytes(MemoPathOf(table));
    EXPECT_EQ(512, Be16(memo, 6));
    for (size_t i = 0; i < kMemoTexts.size(); ++i) {
        uint32_t block = std::stoul(ReadFileBytes(table).substr(32 + 64 + 1 + 1 + i * 19 + 8, 10));
        EXPECT_EQ(kMemoTexts[i], ReadMemo(memo, block));
    }
    // Asked for explicitly, the block size does change (the caller knows the file).
    EXPECT_EQ(32 | 64, Run("FIX26", {table, int32_t{0}, int32_t{64}}));
}

TEST_F(Dbmend, NextFreeBlockNeverPointsIntoThePartlyUsedLastBlock) {
    MemoFile memo = MakeMemo(64, kMemoTexts, false);
    uint32_t fileLength = static_cast<uint32_t>(memo.bytes.size());
    ASSERT_NE(0u, fileLength % 64);
    TableOnDisk files = VfpTableWithMemo();
    files.memo = memo.bytes;
    PutBe32(files.memo, 0, (fileLength - 512) / 64 + 8); // where a rounding-down count would point
    std::string table = Place(files);
    EXPECT_EQ(32, Run("FIXDBF", {table, int32_t{0}}));
    EXPECT_EQ(0, Run("FIXDBF", {table, int32_t{1}}));
    EXPECT_EQ((fileLength + 63) / 64, Be32(ReadFileBytes(MemoPathOf(table)), 0));
}

TEST_F(Dbmend, BlockSizeArgumentsCountUnitsBytesOrTheDefault) {
    struct Case {
        const char* function;
        std::vector<FoxArgument> tail; // after the file name and report mode
        uint16_t storedBlockSize;
        unsigned expected;
    };
    const Case cases[] = {
        {"FIXDBF", {int32_t{1}}, 64, 512},
        {"FIXDBF", {int32_t{32}}, 64, 16384},
        {"FIXDBF", {int32_t{33}}, 64, 33},
        {"FIXDBF", {int32_t{0}}, 64, 1},
        {"FIX26", {int32_t{0}}, 64, 64},
        {"FIXDBF", {}, 0, 64},
        {"FIX26", {}, 0, 64},
        {"FIXDBF", {}, 512, 512},
        {"FIXDBF", {int32_t{-1}}, 64, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " stored " + std::to_string(c.storedBlockSize));
        TableOnDisk files = std::string(c.function) == "FIXDBF" ? VfpTableWithMemo() : FoxPro2TableWithMemo();
        PutBe16(files.memo, 6, c.storedBlockSize);
        TempFolder own("dbmbs");
        std::string table = own / "t.DBF";
        WriteFileBytes(table, files.table);
        WriteFileBytes(MemoPathOf(table), files.memo);
        std::vector<FoxArgument> arguments = {table, int32_t{2}};
        arguments.insert(arguments.end(), c.tail.begin(), c.tail.end());
        FoxCallResult call = host.Call(c.function, arguments);
        EXPECT_LE(0, Result(call));
        char line[64];
        snprintf(line, sizeof line, "FPT BlockSize\t%10u\t%10u\n", c.storedBlockSize, c.expected);
        EXPECT_NE(std::string::npos, call.Screen().find(line)) << call.Screen();
        EXPECT_EQ(c.storedBlockSize == c.expected ? 0 : 64, call.intValue & 64);
    }
}

TEST_F(Dbmend, ReportPrintsStoredAndCalculatedValues) {
    TableOnDisk withMemo = VfpTableWithMemo();
    PutLe32(withMemo.table, 4, 5);
    withMemo.table[28] = 2;
    std::string table = Place(withMemo);
    FoxCallResult call = host.Call("FIXDBF", {table, int32_t{2}});
    EXPECT_EQ(4 | 16, Result(call));
    char length[64];
    snprintf(length, sizeof length, "DBF Length is %u Bytes.\n", static_cast<unsigned>(withMemo.table.size()));
    EXPECT_EQ("Header Data\t    Header\tCalculated\n"
              "---------------------------------------------------------\n"
              "DBF ID Byte\t        48\t        48\n"
              "Header Length\t       392\t       392\n"
              "Record Count\t         5\t         2\n"
              "Record Length\t        19\t        19\n"
              "FPT NextBlock\t        11\t        11\n"
              "FPT BlockSize\t        64\t        64\n"
              "DBF Container\t        No\t        No\n"
              "Has CDX file\t        No\t       Yes\n"
              "Has FPT file\t       Yes\t       Yes\n" +
                  std::string(length),
              call.Screen());
    EXPECT_EQ(12u, call.printed.size());

    TempFolder other("dbmrep");
    TableOnDisk plain = FoxPro2TableWithoutMemo();
    WriteFileBytes(other / "p.DBF", plain.table);
    call = host.Call("FIX26", {other / "p.DBF", int32_t{2}});
    EXPECT_EQ(0, Result(call));
    EXPECT_EQ("Header Data\t    Header\tCalculated\n"
              "---------------------------------------------------------\n"
              "DBF ID Byte\t         3\t         3\n"
              "Header Length\t        97\t        97\n"
              "Record Count\t         3\t         3\n"
              "Record Length\t        11\t        11\n"
              "DBF Container\t        No\t        No\n"
              "Has CDX file\t        No\t        No\n"
              "Has FPT file\t        No\t        No\n"
              "DBF Length is 131 Bytes.\n",
              call.Screen());

    // Repair and check modes print nothing.
    EXPECT_TRUE(host.Call("FIXDBF", {table, int32_t{1}}).printed.empty());
    EXPECT_TRUE(host.Call("FIXDBF", {table, int32_t{7}}).printed.empty());
}

TEST_F(Dbmend, FileNameAloneShowsHelpThenChecks) {
    TableOnDisk files = VfpTableWithMemo();
    PutLe16(files.table, 10, 1);
    std::string table = Place(files);
    FoxCallResult call = host.Call("FIX26", {table});
    EXPECT_EQ(1 | 2 | 4 | 8 | 16, Result(call));
    EXPECT_EQ(17u, call.printed.size());
    EXPECT_EQ("\nSyntax : FIXDBF( <Filename>, [<Mode>], [<FPT Blocksize>] )\n\n"
              "Return BIT values of positive return values :- \n\n"
              "Value Bit Description\n"
              "  1    1  DBF header length incorrect\n"
              "  2    2  Record length incorrect\n"
              "  4    3  Record count incorrect\n"
              "  8    4  DBF file ID incorrect\n"
              " 16    5  DBF Flags incorrect\n"
              " 32    6  FPT next available block incorrect\n"
              " 64    7  FPT block size non-standard\n\n"
              "Negative values designate error codes :-\n\n"
              " -1 File open failed, file doesn't exist or is opened exclusive by another.\n"
              " -2 Read failed.\n"
              " -3 Unable to lock, 5 attempts were made to lock without success.\n"
              " -4 Field descriptors badly corrupted or file too short.\n"
              " -5 Write failed, file marked readonly.\n"
              " -6 Passed path\\filename too long.\n\n",
              call.Screen());
    EXPECT_EQ((std::vector<std::string>{"FLUSH"}), call.executed);
    // Unchanged: the help run only checks.
    EXPECT_EQ(files.table, ReadFileBytes(table));
}

// Holds a handle on a file the way another program would, while a test runs the library beside it.
class OtherProgram {
public:
    OtherProgram(const std::string& path, DWORD share) {
        handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~OtherProgram() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    bool Lock(DWORD offset, DWORD length, bool exclusive) {
        OVERLAPPED at{};
        at.Offset = offset;
        return LockFileEx(handle_, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, length,
                          0, &at);
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST_F(Dbmend, FailuresGiveTheirCodesAndLeaveFilesAlone) {
    struct Case {
        const char* name;
        std::function<void(TableOnDisk&)> prepare;
        int expected;
        int mode;
    };
    const Case cases[] = {
        {"table header short", [](TableOnDisk& f) { f.table.resize(31); }, -2, 1},
        {"memo header short", [](TableOnDisk& f) { f.memo.resize(511); }, -2, 1},
        {"descriptors without terminator", [](TableOnDisk& f) { f.table.resize(32 + 3 * 32); }, -4, 1},
        {"descriptor cut short", [](TableOnDisk& f) { f.table.resize(32 + 2 * 32 + 20); }, -4, 1},
        {"file shorter than its header", [](TableOnDisk& f) { f.table.resize(32 + 3 * 32 + 1 + 100); }, -4, 1},
        {"block size 65536", [](TableOnDisk&) {}, -7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableOnDisk files = VfpTableWithMemo();
        PutBe32(files.memo, 0, 99); // a repair would rewrite this if it ran
        c.prepare(files);
        std::string table = Place(files);
        std::vector<FoxArgument> arguments = {table, int32_t{c.mode}};
        if (c.expected == -7) arguments.push_back(int32_t{65536});
        EXPECT_EQ(c.expected, Run("FIXDBF", arguments));
        EXPECT_EQ(files.table, ReadFileBytes(table));
        EXPECT_EQ(files.memo, ReadFileBytes(MemoPathOf(table)));
    }
}

TEST_F(Dbmend, OtherProgramsOnTheFilesGiveOpenLockAndWriteFailures) {
    std::string table = Place(VfpTableWithMemo());
    EXPECT_EQ(-1, Run("FIXDBF", {folder / "missing.DBF", int32_t{0}}));
    {
        OtherProgram exclusive(MemoPathOf(table), 0);
        EXPECT_EQ(-1, Run("FIXDBF", {table, int32_t{0}}));
    }
    {
        OtherProgram holder(table, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(holder.Lock(0x7FFFFFFE, 1, true));
        EXPECT_EQ(-3, Run("FIXDBF", {table, int32_t{0}}));
    }
    EXPECT_EQ(0, Run("FIXDBF", {table, int32_t{1}}));
}

TEST_F(Dbmend, MemoOnAFullDeviceGivesWriteFailureAndLeavesTheTable) {
    // A memo file whose writes the system refuses (every write to /dev/full runs out of space).
    TableOnDisk files = VfpTableWithMemo();
    PutLe32(files.table, 4, 9);
    files.memo.clear();
    std::string table = Place(files);
    std::string output;
    ASSERT_EQ(0, RunHostCommand("ln -s /dev/full '" + ToHostPath(MemoPathOf(table)) + "'", &output)) << output;
    EXPECT_EQ(-5, Run("FIXDBF", {table, int32_t{1}}));
    EXPECT_EQ(files.table, ReadFileBytes(table));
}

TEST_F(Dbmend, FileNamesStopShortOfEightyCharacters) {
    std::string base = folder.path();
    ASSERT_LT(base.size(), 70u);
    std::string name79 = base + std::string(79 - base.size() - 4, 'n') + ".DBF";
    ASSERT_EQ(79u, name79.size());
    WriteFileBytes(name79, FoxPro2TableWithoutMemo().table);
    EXPECT_EQ(0, Run("FIX26", {name79, int32_t{0}}));
    std::string name80 = base + std::string(80 - base.size() - 4, 'n') + ".DBF";
    WriteFileBytes(name80, FoxPro2TableWithoutMemo().table);
    FoxCallResult call = host.Call("FIX26", {name80, int32_t{0}});
    EXPECT_EQ(-6, Result(call));
    EXPECT_EQ((std::vector<std::string>{"FLUSH"}), call.executed);
}

TEST_F(Dbmend, VersionTextCarriesTheBuildDateOnlyWhenAskedWithOne) {
    struct Case {
        std::vector<FoxArgument> arguments;
        const char* text;
    };
    const Case cases[] = {
        {{}, "Dbmendor v4 - Visual FoxPro 5.0 FLL v4.10"},
        {{int32_t{1}}, "Dbmendor v4 - Visual FoxPro 5.0 FLL v4.10  Dec  4 1996 12:57:47"},
        {{int32_t{2}}, "Dbmendor v4 - Visual FoxPro 5.0 FLL v4.10"},
    };
    for (const Case& c : cases) {
        FoxCallResult call = host.Call("FIXVERSION", c.arguments);
        EXPECT_EQ("", call.refusal);
        EXPECT_EQ('C', call.returnType);
        EXPECT_EQ(c.text, call.text);
    }
}

TEST_F(Dbmend, TableWrittenByAnotherProgramReadsAsSound) {
    // shapelib's tools write plain dBASE tables: FoxPro 2.6 without memo, as far as this library can tell.
    std::string table = folder / "shapes.dbf";
    std::string host_path = ToHostPath(table);
    std::string output;
    ASSERT_EQ(0, RunHostCommand("dbfcreate '" + host_path + "' -s NAME 20 -n VALUE 10 2 && dbfadd '" + host_path +
                                    "' first 1.5 && dbfadd '" + host_path + "' second 22.25",
                                &output))
        << output;
    std::string bytes = ReadFileBytes(table);
    ASSERT_EQ(0x03, bytes[0]);
    FoxCallResult call = host.Call("FIX26", {table, int32_t{2}});
    EXPECT_EQ(0, Result(call)) << call.Screen();
    EXPECT_NE(std::string::npos, call.Screen().find("Record Count\t         2\t         2\n")) << call.Screen();
    EXPECT_NE(std::string::npos, call.Screen().find("Header Length\t        97\t        97\n")) << call.Screen();
}

} // namespace
