// One exchange between the report writer and the plug-in per entry-point call: the stored record
// going in and out, the callbacks in their order and the chart program's command line.
#include "record_view.h"
#include "test_catalogue.h"

#include <test_support.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace fakehost;
using kvt::test::ScopedCurrentFolder;
using kvt::test::EnvironmentChanges;
using kvt::test::ScopedEnvironment;
using kvt::test::TempDirEnvironment;
using kvt::test::TempFolder;

namespace {

// A run of blanks counts as one separator and gives no empty token, so tests that care about
// doubled blanks compare the raw line.
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::istringstream in(line);
    for (std::string token; in >> token;) tokens.push_back(token);
    return tokens;
}

// The length is checked first because the subtraction would wrap around for a shorter text, and
// compare throws when its start lies past the end.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One category and two values (Sum, Average), summary records: built through the dialog and closed.
void BuildAndClose(FakeHost& host, int exportId, const std::string& screenshot = "") {
    DriveDialog([&] { EXPECT_EQ(1, host.Interactive(exportId, "Sales")); },
                [&](DialogDriver& dialog) {
                    AddField(dialog, kRegion, kCategoriesAdd);
                    AddField(dialog, kAmount, kValuesAdd);
                    AddField(dialog, kTotal, kValuesAdd);
                    SetValueType(dialog, 0, 1);
                    SetValueType(dialog, 1, 2);
                    // Selecting a row fills the information box, and Sync lets the dialog handle
                    // that before the screen is read. The command's result is not looked at here.
                    if (!screenshot.empty()) {
                        dialog.SelectRow(kFields, kQuantity);
                        dialog.Sync();
                        kvt::test::RunHostCommand("xwd -root -display \"$DISPLAY\" -silent | convert xwd:- '" +
                                                  kvt::test::ToHostPath(screenshot) + "'");
                    }
                    dialog.Click(kClose);
                    EXPECT_TRUE(dialog.WaitClosed());
                });
}

// Builds a record without a dialog, so that a test can start from a chosen stored state. The types
// may be -1 for unset, or out of range where a test is about loading such numbers.
RecordView StoredSalesRecord(int valueType0, int valueType1) {
    RecordView record = RecordView::Defaults();
    record.SetFields({}, {{"ORDERS", "Region"}}, {{"ORDERS", "Amount"}, {"ORDERS", "Quantity"}});
    record.SetValueType(0, valueType0);
    record.SetValueType(1, valueType1);
    return record;
}

} // namespace

TEST(ChartExportPlugIn, ExportsExactlyTheTwoEntryPointsOnBothArchitectures) {
    // Both libraries are examined, whichever architecture the test itself has, because objdump
    // reads the file without loading it. After a missing library, continue still lets the other
    // one be checked.
    for (const char* arch : {"i686", "x86_64"}) {
        SCOPED_TRACE(arch);
        std::string library = kvt::test::SourceDir() + "out\\" + arch + "\\QVXCHART.DLL";
        if (!kvt::test::PathExists(library)) {
            ADD_FAILURE() << "not built: " << library;
            continue;
        }
        std::string output;
        ASSERT_EQ(0, kvt::test::RunHostCommand(std::string(arch) + "-w64-mingw32-objdump -p '" +
                                                   kvt::test::ToHostPath(library) + "'",
                                               &output));
        std::smatch names;
        // The one capturing group takes in the whole run of name lines. Tokens then makes three
        // tokens of a line, such as "[", "0]" and the name, so two exports give exactly six; a
        // third export or another name breaks the comparison.
        std::regex table(R"(\[Ordinal/Name Pointer\] Table\s*\n((?:\s*\[\s*\d+\] \S+\s*\n)*))");
        ASSERT_TRUE(std::regex_search(output, names, table)) << output;
        EXPECT_EQ(Tokens(names[1].str()),
                  (std::vector<std::string>{"[", "0]", "QVEXP_InteractiveEntry", "[", "1]", "QVEXP_RuntimeEntry"}));
    }
}

TEST(ChartExportPlugIn, CloseStoresTheWholeRecordAndHandsOverTheCommandLine) {
    FakeHost host;
    host.catalogue = SalesReport();
    BuildAndClose(host, 7, kvt::test::BinaryDir() + "qvxchart_dialog.png");

    // Close hands the export over without starting it, so StartExport is absent. The last number
    // of AddExportField is 10 for a category and the value type for a value. StoreSpecification
    // follows SetDataFileName, so the record can hold the finished command line and file name.
    // EndSpecification ends in 1,1 here, and in 0,0 in the tests where nothing is stored.
    EXPECT_EQ(ExchangeCalls(host),
              (std::vector<std::string>{"FetchSpecification(7)", "BeginFieldList(7,253)", "SetRecordLevel(7,0x20002)",
                                        "SetRecordLevel(7,0x20002)", "AddExportField(7,ORDERS,Region,0,10)",
                                        "AddExportField(7,ORDERS,Amount,0,1)",
                                        "AddExportField(7,SALES.2024,Total,0,2)", "SetExportCommand(7,1)",
                                        "SetDataFileName(7)", "StoreSpecification(7,7978)", "EndSpecification(7,1,1)"}));

    ASSERT_EQ(1u, host.store.count(7));
    RecordView record(host.store[7]);
    ASSERT_EQ(7978u, record.Size());
    EXPECT_EQ(7, record.I16(offsets::kExportId));
    EXPECT_EQ(1, record.I16(offsets::kSummaryOnly));
    EXPECT_EQ("Sales Specification", record.Text(offsets::kExportTitle, 260));
    EXPECT_EQ(0, record.I16(offsets::kRowCount));
    EXPECT_EQ(1, record.I16(offsets::kCategoryCount));
    EXPECT_EQ(2, record.I16(offsets::kValueCount));
    EXPECT_EQ(3, record.I16(offsets::kFieldTotal));
    // Table and field each end with a line feed, and the groups follow one another as rows,
    // categories and values. The counts above tell the groups apart: 0, 1 and 2 make the total of
    // 3.
    EXPECT_EQ("ORDERS\nRegion\nORDERS\nAmount\nSALES.2024\nTotal\n", record.FieldText());
    EXPECT_EQ(1, record.ValueType(0));
    EXPECT_EQ(2, record.ValueType(1));
    // Positions without a value hold -1 and not 0, since 0 is a type of its own, Count.
    for (int i = 2; i < 100; ++i) EXPECT_EQ(-1, record.ValueType(i)) << i;
    EXPECT_EQ(1, record.I16(offsets::kChanged));
    EXPECT_EQ(0, record.I16(offsets::kRuntimeFlag));
    if (sizeof(void*) == 8) {
        EXPECT_EQ(std::string(52, '\0'), record.Bytes().substr(0, 52));
    }

    const std::string commandLine = host.LastCommandLine();
    EXPECT_EQ(commandLine, record.Text(offsets::kCommandLine, 2050));
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(commandLine, parts,
                                 std::regex(R"(REVAZUV\.EXE (\S+) 1 2 (-?\d+) (-?\d+) (-?\d+) (-?\d+) Summary Su Av I )")))
        << commandLine;
    const std::string dataFile = parts[1];
    EXPECT_EQ(dataFile, host.LastDataFileName());
    EXPECT_EQ(dataFile, record.Text(offsets::kDataFileName, 260));
    EXPECT_TRUE(std::regex_search(dataFile, std::regex(R"(\\QVE[0-9A-Fa-f]+\.tmp$)"))) << dataFile;
    EXPECT_FALSE(kvt::test::PathExists(dataFile)) << "the host creates the data file itself";
    const int left = std::stoi(parts[2]), top = std::stoi(parts[3]), right = std::stoi(parts[4]),
              bottom = std::stoi(parts[5]);
    EXPECT_GT(right - left, 300);
    EXPECT_GT(bottom - top, 200);
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
}

// The script makes changes before it cancels, so the empty store shows that they were thrown away.
// The fetch is still followed by an EndSpecification, with 0,0.
TEST(ChartExportPlugIn, CancelStoresNothingEvenAfterChanges) {
    FakeHost host;
    host.catalogue = SalesReport();
    DriveDialog([&] { EXPECT_EQ(1, host.Interactive(7, "Sales")); },
                [&](DialogDriver& dialog) {
                    AddField(dialog, kRegion, kCategoriesAdd);
                    dialog.Click(kSummaryOnly);
                    dialog.Click(kCancel);
                    EXPECT_TRUE(dialog.WaitClosed());
                });
    EXPECT_EQ(ExchangeCalls(host), (std::vector<std::string>{"FetchSpecification(7)", "BeginFieldList(7,253)",
                                                              "EndSpecification(7,0,0)"}));
    EXPECT_TRUE(host.store.empty());
}

// The low 16 bits of the id count, read as a signed number: 0xFFF9 is 65529, and 65529 - 65536 =
// -7. The callbacks must carry -7, not 65529.
TEST(ChartExportPlugIn, ExportIdTravelsAsSixteenBitsSignExtended) {
    FakeHost host;
    host.catalogue = SalesReport();
    DriveDialog([&] { host.Interactive(0xFFF9, "Sales"); },
                [&](DialogDriver& dialog) { dialog.Click(kCancel); });
    EXPECT_EQ(ExchangeCalls(host), (std::vector<std::string>{"FetchSpecification(-7)", "BeginFieldList(-7,253)",
                                                              "EndSpecification(-7,0,0)"}));
}

TEST(ChartExportPlugIn, ARecordStoredChangedLoadsUnchanged) {
    FakeHost host;
    host.catalogue = SalesReport();
    RecordView stored = StoredSalesRecord(1, 2);
    // The flag is set in the stored record on purpose. It must not pass for a change made in this
    // call: Close without an edit stores nothing and ends with 0,0, although the loaded record
    // says it was changed.
    stored.SetI16(offsets::kChanged, 1);
    host.store[7] = stored.Bytes();
    DriveDialog([&] { host.Interactive(7, "Sales"); },
                [&](DialogDriver& dialog) {
                    EXPECT_EQ(dialog.Items(kCategories), (std::vector<std::string>{"ORDERS.Region"}));
                    EXPECT_EQ(dialog.Items(kValues), (std::vector<std::string>{"ORDERS.Amount", "ORDERS.Quantity"}));
                    EXPECT_TRUE(dialog.Enabled(kExport));
                    EXPECT_FALSE(dialog.Enabled(kCategoriesAdd));
                    dialog.Click(kClose);
                });
    EXPECT_TRUE(host.CallsOf("StoreSpecification").empty());
    EXPECT_EQ(host.CallsOf("EndSpecification"), (std::vector<std::string>{"EndSpecification(7,0,0)"}));
    EXPECT_TRUE(host.CallsOf("StartExport").empty());
}

// The mode decides how the command line ends: 1 adds P, 2 adds N and the second text, 3 adds I,
// and 7 adds nothing, not even a closing blank. No driver thread is started, so a dialog waiting
// for a user would hold up the call.
TEST(ChartExportPlugIn, RuntimeCallExportsWithoutUserInput) {
    struct Case {
        int mode;
        std::string text2;
        std::string tail;
    } cases[] = {
        {1, "Quarterly", " Summary Su Av P "},
        {2, "Quarterly", " Summary Su Av N Quarterly "},
        {3, "Quarterly", " Summary Su Av I "},
        {7, "Quarterly", " Summary Su Av"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        FakeHost host;
        host.catalogue = SalesReport();
        host.store[7] = StoredSalesRecord(1, 2).Bytes();
        EXPECT_EQ(1, host.Runtime(7, "Sales", c.mode, "first", c.text2));
        // StartExport stands where StoreSpecification stands after Close: the export begins and
        // the record is left as it was, hence the 0,0 at the end.
        EXPECT_EQ(host.CallOrder(),
                  (std::vector<std::string>{"FetchSpecification", "BeginFieldList", "BeginFieldList", "BeginFieldList",
                                            "BeginFieldList", "SetRecordLevel", "SetRecordLevel", "AddExportField",
                                            "AddExportField", "AddExportField", "SetExportCommand", "SetDataFileName",
                                            "StartExport", "EndSpecification"}));
        EXPECT_EQ(host.CallsOf("EndSpecification"), (std::vector<std::string>{"EndSpecification(7,0,0)"}));
        // regex_match covers the whole line, so the missing blank after Av in mode 7 is checked
        // too. In a tail just the dots are escaped; a new case with brackets, for example, would
        // have them read as a pattern.
        EXPECT_TRUE(std::regex_match(host.LastCommandLine(),
                                     std::regex(R"(REVAZUV\.EXE \S+\\QVE[0-9A-Fa-f]+\.tmp 1 2 -?\d+ -?\d+ -?\d+ -?\d+)" +
                                                std::regex_replace(c.tail, std::regex(R"([.])"), R"(\.)"))))
            << host.LastCommandLine();
    }
}

TEST(ChartExportPlugIn, StoredRecordDecidesTheRecordLevelAndUnsetTypes) {
    FakeHost host;
    host.catalogue = SalesReport();
    RecordView stored = StoredSalesRecord(-1, 1);
    stored.SetI16(offsets::kSummaryOnly, 0);
    host.store[7] = stored.Bytes();
    host.Runtime(7, "Sales", 7, "", "");
    // The first value has no type, so its word is empty and two blanks stand before Su. Mode 7 is
    // used because it adds nothing after the types, which leaves them at the end of the line.
    EXPECT_TRUE(EndsWith(host.LastCommandLine(), " Detail  Su")) << host.LastCommandLine();
    // The first level is 0x20002 here as for a summary record. The second one follows the stored
    // choice: 0x10002 for detail, where a summary record repeats 0x20002.
    EXPECT_EQ(host.CallsOf("SetRecordLevel"),
              (std::vector<std::string>{"SetRecordLevel(7,0x20002)", "SetRecordLevel(7,0x10002)"}));
    EXPECT_EQ(host.CallsOf("AddExportField")[1], "AddExportField(7,ORDERS,Amount,0,-1)");
}

TEST(ChartExportPlugIn, InteractiveCallOnARuntimeRecordExportsAtOnce) {
    FakeHost host;
    host.catalogue = SalesReport();
    RecordView stored = StoredSalesRecord(1, 2);
    // The flag makes the interactive entry point act like a runtime call: no dialog has to be
    // driven, and the mode and second text come from the record. Mode 2 with Q4 gives the ending N
    // Q4.
    stored.SetI16(offsets::kRuntimeFlag, 1);
    stored.SetI16(offsets::kRuntimeMode, 2);
    stored.SetText(offsets::kRuntimeText2, 260, "Q4");
    host.store[7] = stored.Bytes();
    EXPECT_EQ(1, host.Interactive(7, "Sales"));
    EXPECT_EQ(host.CallsOf("StartExport"), (std::vector<std::string>{"StartExport(7)"}));
    EXPECT_TRUE(EndsWith(host.LastCommandLine(), " Summary Su Av N Q4 ")) << host.LastCommandLine();
}

TEST(ChartExportPlugIn, RuntimeCallWithoutCategoriesWaitsForTheUser) {
    FakeHost host;
    host.catalogue = SalesReport();
    RecordView stored = RecordView::Defaults();
    // A value without a category is not enough to export, so the runtime call has to open the
    // dialog instead of going on by itself.
    stored.SetFields({}, {}, {{"ORDERS", "Amount"}});
    host.store[7] = stored.Bytes();
    DriveDialog([&] { host.Runtime(7, "Sales", 1, "", ""); },
                [&](DialogDriver& dialog) {
                    EXPECT_TRUE(dialog.WaitVisible());
                    EXPECT_FALSE(dialog.Enabled(kExport));
                    // Click would not press a disabled button, so Command sends its message
                    // regardless. The dialog must check for itself when the message arrives,
                    // because a disabled button alone does not stop it.
                    dialog.Command(kExport);
                    dialog.Sync();
                    EXPECT_TRUE(dialog.IsOpen()) << "a disabled Export must not export";
                    dialog.Click(kCancel);
                });
    EXPECT_TRUE(host.CallsOf("StartExport").empty());
    EXPECT_TRUE(host.CallsOf("SetExportCommand").empty());
}

TEST(ChartExportPlugIn, HostRefusalIsShownAndStopsTheExport) {
    FakeHost host;
    host.catalogue = SalesReport();
    host.refusedFields = {"ORDERS.Amount"};
    host.store[7] = StoredSalesRecord(1, 4).Bytes();
    SeenMessageBox box;
    DriveDialog([&] { host.Runtime(7, "Sales", 1, "", ""); },
                [&](DialogDriver& dialog) { EXPECT_TRUE(dialog.WaitForMessageBox(box)); });
    EXPECT_EQ("Sales Specification", box.caption);
    EXPECT_EQ("Error setting [ORDERS.Amount] for export. Export canceled.", box.text);
    // A refusal does not end the round of fields: Quantity is still offered after Amount. The
    // export is stopped afterwards, before StartExport.
    EXPECT_EQ(host.CallsOf("AddExportField"),
              (std::vector<std::string>{"AddExportField(7,ORDERS,Region,0,10)", "AddExportField(7,ORDERS,Amount,0,1)",
                                        "AddExportField(7,ORDERS,Quantity,0,4)"}));
    EXPECT_TRUE(host.CallsOf("StartExport").empty());
}

TEST(ChartExportPlugIn, StoredFieldTheHostNoLongerOffersIsDroppedWithItsType) {
    FakeHost host;
    host.catalogue = SalesReport();
    RecordView stored = RecordView::Defaults();
    // Gone is not in the catalogue. When it is dropped, Amount moves from position 1 to 0 and must
    // bring its type 2 along; if only the name went, Amount would show the 1 that belonged to
    // Gone.
    stored.SetFields({}, {{"ORDERS", "Region"}}, {{"ORDERS", "Gone"}, {"ORDERS", "Amount"}});
    stored.SetValueType(0, 1);
    stored.SetValueType(1, 2);
    host.store[7] = stored.Bytes();
    SeenMessageBox box;
    DriveDialog([&] { host.Interactive(7, "Sales"); },
                [&](DialogDriver& dialog) {
                    ASSERT_TRUE(dialog.WaitForMessageBox(box));
                    dialog.Sync();
                    EXPECT_EQ(dialog.Items(kValues), (std::vector<std::string>{"ORDERS.Amount"}));
                    dialog.SelectOnly(kValues, 0);
                    dialog.Sync();
                    EXPECT_EQ(2, dialog.Selection(kValueType)) << "Amount keeps its Average";
                    dialog.Click(kClose);
                });
    EXPECT_EQ("ROVIDA: Excel 5.0 Pivot Table Support DLL", box.caption);
    EXPECT_EQ("Error Setting Field [ORDERS.Gone]. Not found in field list. Removing from Values List Box.", box.text);
    // The script merely selects an entry and clicks Close, yet the record must be written anew:
    // dropping a field counts as a change.
    RecordView record(host.store[7]);
    ASSERT_EQ(7978u, record.Size());
    EXPECT_EQ("ORDERS\nRegion\nORDERS\nAmount\n", record.FieldText());
    EXPECT_EQ(1, record.I16(offsets::kValueCount));
    EXPECT_EQ(2, record.ValueType(0));
}

TEST(ChartExportPlugIn, DamagedStoredRecordsLoadSafely) {
    // The cases below break the record in different ways and expect the defaults as a whole: empty
    // lists and summary records. Two of them set kSummaryOnly to 0, so a record that lost its
    // fields but kept that setting would show up.
    struct Case {
        std::string name;
        RecordView record;
        std::vector<std::string> categories, values;
        bool summaryOnly;
    };
    RecordView wrongSize(std::string(100, '\x01'));
    RecordView badCounts = StoredSalesRecord(1, 2);
    badCounts.SetI16(offsets::kCategoryCount, -5);
    badCounts.SetI16(offsets::kValueCount, 300);
    badCounts.SetI16(offsets::kFieldTextLength, 0xFFFF);
    // These texts are as long as their fields, 260 and 2050 bytes, which leaves no room for a
    // closing zero; a reader has to stop at the field's width.
    badCounts.SetText(offsets::kRuntimeText2, 260, std::string(260, 'A'));
    badCounts.SetText(offsets::kCommandLine, 2050, std::string(2050, 'B'));
    RecordView shortText = StoredSalesRecord(1, 2);
    // The length covers two entries of 14 bytes, 28 in all, while the counts still ask for three:
    // one category and two values. The third would have to come from beyond the stated length.
    shortText.SetI16(offsets::kFieldTextLength, static_cast<int>(std::string("ORDERS\nRegion\nORDERS\nAmount\n").size()));
    shortText.SetI16(offsets::kSummaryOnly, 0);
    // Far more entries counted than the text holds: each one the host does not know would be a message.
    RecordView countsBeyondText = RecordView::Defaults();
    std::string manyPairs;
    for (int i = 0; i < 20; ++i) manyPairs.append("T").append(std::to_string(i)).append("\nF\n");
    countsBeyondText.SetText(offsets::kFieldText, 4096, manyPairs);
    countsBeyondText.SetI16(offsets::kFieldTextLength, static_cast<int>(manyPairs.size()));
    countsBeyondText.SetI16(offsets::kRowCount, 1000);
    countsBeyondText.SetI16(offsets::kSummaryOnly, 0);
    RecordView emptyNames = RecordView::Defaults();
    // Forty line feeds are twenty pairs of empty names, so count and length agree and the names
    // themselves are what must be refused.
    const std::string emptyPairs(40, '\n');
    emptyNames.SetText(offsets::kFieldText, 4096, emptyPairs);
    emptyNames.SetI16(offsets::kFieldTextLength, static_cast<int>(emptyPairs.size()));
    emptyNames.SetI16(offsets::kRowCount, 20);
    RecordView halfEntry = StoredSalesRecord(1, 2);
    // Five lines are two whole entries and a table whose field is missing. The counts ask for one
    // row, one category and one value, which would need six lines.
    const std::string oddLines = "ORDERS\nRegion\nORDERS\nAmount\nORDERS\n";
    halfEntry.SetText(offsets::kFieldText, 4096, oddLines);
    halfEntry.SetI16(offsets::kFieldTextLength, static_cast<int>(oddLines.size()));
    halfEntry.SetI16(offsets::kValueCount, 1);
    halfEntry.SetI16(offsets::kRowCount, 1);
    Case cases[] = {
        {"a block of another size gives the defaults", wrongSize, {}, {}, true},
        {"impossible counts and lengths give the defaults", badCounts, {}, {}, true},
        {"counts beyond the text length give the defaults", shortText, {}, {}, true},
        {"a thousand rows over twenty entries give the defaults", countsBeyondText, {}, {}, true},
        {"entries without names give the defaults", emptyNames, {}, {}, true},
        {"a table without its field gives the defaults", halfEntry, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.catalogue = SalesReport();
        host.store[7] = c.record.Bytes();
        DriveDialog([&] { host.Interactive(7, "Sales"); },
                    [&](DialogDriver& dialog) {
                        // Messages of the set-up come before the dialog is shown.
                        int boxes = 0;
                        SeenMessageBox box;
                        // A box raised during set-up holds the dialog back from being shown, so
                        // the loop looks for either one, and answers and counts the boxes it
                        // meets. A noisy load then fails on the count and shows the last text.
                        EXPECT_TRUE(kvt::test::WaitUntil(
                            [&] {
                                if (dialog.WaitVisible(0)) return true;
                                if (dialog.WaitForMessageBox(box, 0)) ++boxes;
                                return false;
                            },
                            "the export dialog was shown"));
                        EXPECT_EQ(0, boxes) << "a damaged record loads quietly; last: " << box.text;
                        EXPECT_EQ(dialog.Items(kCategories), c.categories);
                        EXPECT_EQ(dialog.Items(kValues), c.values);
                        EXPECT_EQ(c.summaryOnly, dialog.Checked(kSummaryOnly));
                        // New choices after Reset make Close write a record again. None of the
                        // damage may be carried into it, such as the 1000 rows one case claimed.
                        dialog.Click(kReset);
                        AddField(dialog, kQuarter, kCategoriesAdd);
                        AddField(dialog, kAmount, kValuesAdd);
                        dialog.Click(kClose);
                    });
        RecordView record(host.store[7]);
        ASSERT_EQ(7978u, record.Size());
        EXPECT_EQ("SALES.2024\nQuarter\nORDERS\nAmount\n", record.FieldText());
        EXPECT_EQ(0, record.I16(offsets::kRowCount));
        EXPECT_EQ(1, record.I16(offsets::kCategoryCount));
        EXPECT_EQ(1, record.I16(offsets::kValueCount));
    }
}

TEST(ChartExportPlugIn, StoredValueTypesOutsideTheirRangeLoadAsUnset) {
    FakeHost host;
    host.catalogue = SalesReport();
    // Types run from 0 to 6, so 9, -2 and 32767 are out of range. The last one sits at a position
    // that no value uses, and it must become -1 as well when the record is next stored.
    RecordView stored = StoredSalesRecord(9, -2);
    stored.SetValueType(2, 32767);
    host.store[7] = stored.Bytes();
    host.Runtime(7, "Sales", 7, "", "");
    EXPECT_EQ(host.CallsOf("AddExportField"),
              (std::vector<std::string>{"AddExportField(7,ORDERS,Region,0,10)", "AddExportField(7,ORDERS,Amount,0,-1)",
                                        "AddExportField(7,ORDERS,Quantity,0,-1)"}));
    // Both values have an empty type word, so Summary is followed by two blanks and nothing else.
    EXPECT_TRUE(EndsWith(host.LastCommandLine(), " Summary  ")) << host.LastCommandLine();

    // Picking a type afterwards stores it; the other positions stay unset rather than keep their junk.
    DriveDialog([&] { host.Interactive(7, "Sales"); },
                [&](DialogDriver& dialog) {
                    SetValueType(dialog, 1, 4);
                    dialog.Click(kClose);
                });
    RecordView record(host.store[7]);
    ASSERT_EQ(7978u, record.Size());
    EXPECT_EQ(-1, record.ValueType(0));
    EXPECT_EQ(4, record.ValueType(1));
    EXPECT_EQ(-1, record.ValueType(2));
}

TEST(ChartExportPlugIn, FieldNamesWithLineFeedsAreRefusedAndTheRestSurvivesReload) {
    FakeHost host;
    host.catalogue = SalesReport();
    // Line feeds separate the names in the stored text, so a name holding one would come back as
    // two lines and shift the entries after it. Here one field has it in its own name and the
    // other in its table's, so both parts must be checked.
    host.catalogue.push_back({"NOTES", "Two\nLines", "Two Lines", 31});
    host.catalogue.push_back({"BAD\nTABLE", "Plain", "Plain", 41});
    // SalesReport() fills rows 0 to 7. The header of NOTES is row 8 and its field row 9; the other
    // table's header is row 10 and its field row 11.
    const int twoLinesRow = 9, plainRow = 11;
    DriveDialog([&] { host.Interactive(7, "Sales"); },
                [&](DialogDriver& dialog) {
                    ASSERT_EQ("  Two Lines", dialog.Items(kFields)[twoLinesRow]);
                    ASSERT_EQ("  Plain", dialog.Items(kFields)[plainRow]);
                    AddField(dialog, kRegion, kCategoriesAdd);
                    AddField(dialog, twoLinesRow, kValuesAdd);
                    AddField(dialog, plainRow, kValuesAdd);
                    AddField(dialog, kAmount, kValuesAdd);
                    EXPECT_EQ(dialog.Items(kValues), (std::vector<std::string>{"ORDERS.Amount"}));
                    dialog.Click(kClose);
                });
    RecordView record(host.store[7]);
    ASSERT_EQ(7978u, record.Size());
    EXPECT_EQ("ORDERS\nRegion\nORDERS\nAmount\n", record.FieldText());
    EXPECT_EQ(1, record.I16(offsets::kValueCount));

    DriveDialog([&] { host.Interactive(7, "Sales"); },
                [&](DialogDriver& dialog) {
                    // The script answers no message box, so the dialog is shown in time only if
                    // the reload raises none.
                    EXPECT_TRUE(dialog.WaitVisible());
                    EXPECT_EQ(dialog.Items(kCategories), (std::vector<std::string>{"ORDERS.Region"}));
                    EXPECT_EQ(dialog.Items(kValues), (std::vector<std::string>{"ORDERS.Amount"}));
                    dialog.Click(kCancel);
                });
}

TEST(ChartExportPlugIn, DataFileNameThatCannotBeReservedStopsTheExportAndSaysSo) {
    TempFolder root("qvxgone");
    const std::string missing = root / "no such folder";
    ScopedEnvironment tempDir(TempDirEnvironment(missing));

    struct Case {
        std::string name;
        bool runtime;
    } cases[] = {{"runtime export", true}, {"close", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.catalogue = SalesReport();
        host.store[7] = StoredSalesRecord(1, 2).Bytes();
        SeenMessageBox box;
        bool told = false;
        DriveDialog([&] { c.runtime ? host.Runtime(7, "Sales", 1, "", "") : host.Interactive(7, "Sales"); },
                    [&](DialogDriver& dialog) {
                        // Close has something to hand over only after a change, so type 5 is given
                        // to the second value, Quantity, which had 2. The runtime case needs no
                        // input and goes straight to the message.
                        if (!c.runtime) {
                            dialog.SelectOnly(kValues, 1);
                            dialog.SelectRow(kValueType, 5);
                            dialog.Click(kClose);
                        }
                        told = dialog.WaitForMessageBox(box);
                    });
        EXPECT_TRUE(told) << "the user must learn why nothing happens";
        EXPECT_EQ("Sales Specification", box.caption);
        EXPECT_NE(std::string::npos, box.text.find("temporary")) << box.text;
        EXPECT_TRUE(host.CallsOf("StartExport").empty());
        EXPECT_TRUE(host.CallsOf("SetExportCommand").empty());
        EXPECT_TRUE(host.CallsOf("SetDataFileName").empty());
        if (!c.runtime) {
            // The choices made are kept even though nothing could be handed over.
            RecordView record(host.store[7]);
            ASSERT_EQ(7978u, record.Size());
            // The old record had the right size as well; the 5 in place of 2 is what proves that a
            // new one was stored. Its command line and file name stay empty, since nothing was
            // handed over.
            EXPECT_EQ(5, record.ValueType(1));
            EXPECT_EQ("ORDERS\nRegion\nORDERS\nAmount\nORDERS\nQuantity\n", record.FieldText());
            EXPECT_EQ("", record.Text(offsets::kCommandLine, 2050));
            EXPECT_EQ("", record.Text(offsets::kDataFileName, 260));
        }
    }
}

TEST(ChartExportPlugIn, DataFileNamesAreNewEachTimeAndOneTokenEvenWithBlanks) {
    TempFolder root("qvx");
    const std::string blankFolder = root / "chart data";
    ASSERT_TRUE(CreateDirectoryA(blankFolder.c_str(), nullptr));
    std::vector<std::string> names;
    {
        ScopedEnvironment tempDir(TempDirEnvironment(blankFolder));
        FakeHost host;
        host.catalogue = SalesReport();
        host.store[7] = StoredSalesRecord(1, 2).Bytes();
        for (int call = 0; call < 2; ++call) {
            host.Runtime(7, "Sales", 3, "", "");
            names.push_back(host.LastDataFileName());
            // Token 0 is the program and token 1 the data file. With a blank in the path, token 1
            // would be just its first part and differ from the name given to the host.
            EXPECT_EQ(Tokens(host.LastCommandLine())[1], names.back());
        }
    }

    EXPECT_NE(names[0], names[1]);
    for (const std::string& name : names) {
        EXPECT_EQ(std::string::npos, name.find(' ')) << name;
        // The folder's own name has a blank and the path given has none, so the path must use a
        // short form. Expanding it again proves that the file still lies in the folder asked for;
        // the comparison ignores case, as Windows paths do.
        std::string folder = name.substr(0, name.find_last_of('\\'));
        char longForm[MAX_PATH] = {};
        ASSERT_NE(0u, GetLongPathNameA(folder.c_str(), longForm, MAX_PATH)) << folder;
        EXPECT_EQ(0, lstrcmpiA(longForm, blankFolder.c_str())) << longForm;
    }
}

TEST(ChartExportPlugIn, StoredRowsGoFirstAndTheFirstRowHasItsOwnSlot) {
    FakeHost host;
    host.catalogue = SalesReport();
    RecordView stored = RecordView::Defaults();
    // The first row goes through AddFirstRowField and the rest through AddExportField, in the
    // order rows, categories, values. Rows carry the same 10 as categories.
    stored.SetFields({{"ORDERS", "Quantity"}, {"ORDERS", "OrderDate"}}, {{"ORDERS", "Region"}},
                     {{"SALES.2024", "Total"}});
    stored.SetValueType(0, 3);
    host.store[7] = stored.Bytes();
    host.Runtime(7, "Sales", 1, "", "");
    EXPECT_EQ(host.CallsOf("AddFirstRowField"), (std::vector<std::string>{"AddFirstRowField(7,ORDERS,Quantity,0,10)"}));
    EXPECT_EQ(host.CallsOf("AddExportField"),
              (std::vector<std::string>{"AddExportField(7,ORDERS,OrderDate,0,10)", "AddExportField(7,ORDERS,Region,0,10)",
                                        "AddExportField(7,SALES.2024,Total,0,3)"}));
    // The counts " 1 1 " stand for one category and one value; the two rows are not part of them.
    // Type 3 gives Mi.
    EXPECT_TRUE(std::regex_search(host.LastCommandLine(), std::regex(R"(\.tmp 1 1 .* Summary Mi P $)")))
        << host.LastCommandLine();
}

TEST(ChartExportPlugIn, HelpLibraryComesOnlyFromTheHostProgramsFolder) {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string programFolder(program);
    programFolder.resize(programFolder.find_last_of('\\') + 1);
    const std::string built = kvt::test::BinaryDir() + "tests\\helplibrary\\qvhelpdr.dll";
    ASSERT_TRUE(kvt::test::PathExists(built)) << built;

    struct Case {
        std::string name;
        bool besideHost, inCurrentFolder, localHelpFile, asked;
    } cases[] = {
        {"only in the current folder: not loaded", false, true, false, false},
        {"beside the host program: asked for the help folder", true, false, false, true},
        {"a help file in the current folder wins", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder current("qvxcwd");
        if (c.inCurrentFolder) {
            ASSERT_TRUE(CopyFileA(built.c_str(), (current / "qvhelpdr.dll").c_str(), FALSE));
        }
        if (c.localHelpFile) kvt::test::WriteFileBytes(current / "DUV.HLP", "help");
        if (c.besideHost) {
            ASSERT_TRUE(CopyFileA(built.c_str(), (programFolder + "qvhelpdr.dll").c_str(), FALSE));
        }
        // The fake help library sets the variable when it is asked for the help folder.
        ScopedEnvironment notAsked(EnvironmentChanges{{L"QVX_HELP_LIBRARY_ASKED", std::nullopt}});
        {
            // The block ends before the clean-up, so the current folder is left and the host
            // object is gone by then. Windows does not remove a folder that is a program's current
            // one, nor delete a library that is still loaded.
            ScopedCurrentFolder inCurrent(current.path());
            FakeHost host;
            host.catalogue = SalesReport();
            DriveDialog([&] { host.Interactive(7, "Sales"); }, [](DialogDriver& dialog) { dialog.Click(kCancel); });
        }
        // Runs in each round, even where nothing was copied and the call simply fails. A copy left
        // beside the program would be found by a later run of the case that expects none there.
        DeleteFileA((programFolder + "qvhelpdr.dll").c_str());
        char asked[8] = {};
        // The function returns 0 for a variable that is not set, so a positive result means the
        // library was asked.
        EXPECT_EQ(c.asked, GetEnvironmentVariableA("QVX_HELP_LIBRARY_ASKED", asked, sizeof asked) > 0);
    }
}
