// The export dialog's rules, driven through window messages as a user's clicks, drags and
// keys would send them.
#include "record_view.h"
#include "test_catalogue.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fakehost;

namespace {

using Strings = std::vector<std::string>;

// One scenario of the table below. The catalogue goes into a new FakeHost and run is called on the
// driver's thread once the dialog has been found. A script must leave the dialog open, because its
// caller clicks Cancel afterwards.
struct UiCase {
    std::string name;
    std::vector<CatalogueField> catalogue;
    std::function<void(DialogDriver&)> run;
};

// The field list for SalesReport() with both tables expanded. Scripts address rows by number: the
// headers are rows 0 and 5, Amount is 2, Total is 6. The value and category lists show names
// instead, so "  Order Date" becomes ORDERS.OrderDate there.
const Strings kSalesRows = {"ORDERS...",     "  Region", "  Amount", "  Quantity",
                            "  Order Date", "SALES.2024...", "  Total", "  Quarter"};

// Answers one message box. It is already closed when the texts are compared, so a wrong text does
// not leave it blocking the dialog. A failed ASSERT returns from this helper alone and the calling
// script runs on.
void ExpectMessage(DialogDriver& dialog, const std::string& caption, const std::string& text) {
    SeenMessageBox box;
    ASSERT_TRUE(dialog.WaitForMessageBox(box)) << "no message box: " << text;
    EXPECT_EQ(caption, box.caption);
    EXPECT_EQ(text, box.text);
    dialog.Sync();
}

// Value i gets type i + 1: Region 1, Amount 2, Quantity 3, OrderDate 4, Total 5. The types differ
// and avoid 0, which an entry without a type shows as well, so a lost or shifted type is noticed.
void AddFiveValuesWithTypes(DialogDriver& dialog) {
    for (int row : {kRegion, kAmount, kQuantity, kOrderDate, kTotal}) AddField(dialog, row, kValuesAdd);
    for (int i = 0; i < 5; ++i) SetValueType(dialog, i, i + 1);
}

const UiCase kCases[] = {
    {"a first export opens with its defaults", SalesReport(),
     [](DialogDriver& dialog) {
         EXPECT_EQ("Sales Specification", dialog.Caption());
         EXPECT_EQ(kSalesRows, dialog.Items(kFields));
         // The position in this list is the type number used elsewhere: 0 is Count, 1 Sum, 2
         // Average, up to 6 for Variance. Stored records hold the same numbers, so another order
         // here would change what they mean.
         EXPECT_EQ((Strings{"Count", "Sum", "Average", "Min", "Max", "Std Dev.", "Variance"}), dialog.Items(kValueType));
         EXPECT_TRUE(dialog.Checked(kSummaryOnly));
         EXPECT_FALSE(dialog.Enabled(kExport));
         EXPECT_FALSE(dialog.Enabled(kValueType));
         EXPECT_TRUE(dialog.Enabled(kCategoriesAdd));
         EXPECT_TRUE(dialog.Enabled(kValuesAdd));
         EXPECT_EQ(0, dialog.Count(kCategories));
         EXPECT_EQ(0, dialog.Count(kValues));
     }},
    {"a second category is refused with its message", SalesReport(),
     [](DialogDriver& dialog) {
         AddField(dialog, kRegion, kCategoriesAdd);
         EXPECT_FALSE(dialog.Enabled(kCategoriesAdd));
         dialog.Drag(kFields, kAmount, kCategories);
         ExpectMessage(dialog, "Chart Export", "Cannot export more than one X-Axis value");
         EXPECT_EQ((Strings{"ORDERS.Region"}), dialog.Items(kCategories));
     }},
    {"a field already chosen as category is refused, values may repeat", SalesReport(),
     [](DialogDriver& dialog) {
         AddField(dialog, kRegion, kCategoriesAdd);
         // Two rules forbid this drop: the category list is full and Region is already in it. The
         // message expected is the one about the duplicate, so that check must come before the
         // limit of one.
         dialog.Drag(kFields, kRegion, kCategories);
         ExpectMessage(dialog, "Chart Export", "Field already in Export List");
         EXPECT_EQ((Strings{"ORDERS.Region"}), dialog.Items(kCategories));
         dialog.Drag(kFields, kRegion, kValues);
         dialog.Drag(kFields, kRegion, kValues);
         dialog.Sync();
         EXPECT_EQ((Strings{"ORDERS.Region", "ORDERS.Region"}), dialog.Items(kValues));
     }},
    {"removing values 2 and 3 of five keeps the types of the others", SalesReport(),
     [](DialogDriver& dialog) {
         AddFiveValuesWithTypes(dialog);
         // Rows count from 0, so these are Amount and Quantity. Types 1, 2, 3, 4, 5 must shrink to
         // 1, 4, 5 along with the names; cutting the types off at the end instead would leave 1,
         // 2, 3.
         dialog.SelectRows(kValues, {1, 2});
         dialog.Click(kValuesRemove);
         dialog.Sync();
         EXPECT_EQ((Strings{"ORDERS.Region", "ORDERS.OrderDate", "SALES.2024.Total"}), dialog.Items(kValues));
         const int expectedTypes[] = {1, 4, 5};
         for (int i = 0; i < 3; ++i) {
             dialog.SelectOnly(kValues, i);
             dialog.Sync();
             EXPECT_EQ(expectedTypes[i], dialog.Selection(kValueType)) << "entry " << i;
         }
     }},
    {"removing with nothing selected removes nothing and selects nothing", SalesReport(),
     [](DialogDriver& dialog) {
         AddField(dialog, kRegion, kValuesAdd);
         AddField(dialog, kAmount, kValuesAdd);
         dialog.SelectRows(kValues, {});
         dialog.Click(kValuesRemove);
         dialog.Sync();
         EXPECT_EQ(2, dialog.Count(kValues));
         EXPECT_TRUE(dialog.SelectedItems(kValues).empty());
     }},
    {"Export is enabled only with a category and a value", SalesReport(),
     [](DialogDriver& dialog) {
         EXPECT_FALSE(dialog.Enabled(kExport));
         AddField(dialog, kAmount, kValuesAdd);
         EXPECT_FALSE(dialog.Enabled(kExport)) << "values only";
         AddField(dialog, kRegion, kCategoriesAdd);
         EXPECT_TRUE(dialog.Enabled(kExport)) << "category and value";
         dialog.Focus(kCategories);
         dialog.SelectOnly(kCategories, 0);
         dialog.Click(kCategoriesRemove);
         dialog.Sync();
         EXPECT_EQ(0, dialog.Count(kCategories));
         EXPECT_FALSE(dialog.Enabled(kExport)) << "value only again";
         EXPECT_TRUE(dialog.Enabled(kCategoriesAdd));
         AddField(dialog, kRegion, kCategoriesAdd);
         EXPECT_TRUE(dialog.Enabled(kExport));
         dialog.Click(kReset);
         dialog.Sync();
         EXPECT_FALSE(dialog.Enabled(kExport)) << "after Reset";
         EXPECT_EQ(0, dialog.Count(kCategories) + dialog.Count(kValues));
     }},
    {"the Value Type list follows the focused value, an unset type shows as Count", SalesReport(),
     [](DialogDriver& dialog) {
         AddField(dialog, kRegion, kCategoriesAdd);
         AddField(dialog, kAmount, kValuesAdd);
         EXPECT_TRUE(dialog.Enabled(kValueType));
         AddField(dialog, kQuantity, kValuesAdd);
         SetValueType(dialog, 1, 6);
         dialog.SelectOnly(kValues, 0);
         dialog.Sync();
         EXPECT_EQ(0, dialog.Selection(kValueType));
         dialog.SelectOnly(kValues, 1);
         dialog.Sync();
         EXPECT_EQ(6, dialog.Selection(kValueType));
     }},
    {"the field information box shows what the host says of the selected field", SalesReport(),
     [](DialogDriver& dialog) {
         dialog.SelectRow(kFields, kAmount);
         dialog.Sync();
         EXPECT_EQ("Field ORDERS.Amount holds 12", dialog.Text(kFieldInfo));
         dialog.SelectRow(kFields, kSalesHeader);
         dialog.Sync();
         EXPECT_EQ("", dialog.Text(kFieldInfo));
     }},
    {"the space key reports the selected field again", SalesReport(),
     [](DialogDriver& dialog) {
         // Moves the selection without LBN_SELCHANGE, so the information box stays empty. The text
         // that appears next can then come from the space key alone.
         dialog.SetSelectionQuietly(kFields, kQuantity);
         dialog.Sync();
         EXPECT_EQ("", dialog.Text(kFieldInfo));
         dialog.KeyDown(kFields, VK_SPACE);
         dialog.Sync();
         EXPECT_EQ("Field ORDERS.Quantity holds 13", dialog.Text(kFieldInfo));
     }},
    {"typing a letter jumps to the next field starting with it, skipping headers", SalesReport(),
     [](DialogDriver& dialog) {
         dialog.SelectRow(kFields, kOrdersHeader);
         // The search starts below the selected row and ignores case. From row 0, 't' finds Total
         // at 6; 'Q' goes on to Quarter at 7; 'q' wraps round to Quantity at 3; 's' matches just a
         // header and leaves the selection at 3. A jump also refreshes the information box.
         dialog.Type(kFields, 't');
         dialog.Sync();
         EXPECT_EQ(kTotal, dialog.Selection(kFields));
         EXPECT_EQ("Field SALES.2024.Total holds 21", dialog.Text(kFieldInfo));
         dialog.Type(kFields, 'Q');
         dialog.Sync();
         EXPECT_EQ(kQuarter, dialog.Selection(kFields));
         dialog.Type(kFields, 'q');
         dialog.Sync();
         EXPECT_EQ(kQuantity, dialog.Selection(kFields)) << "the search wraps around";
         dialog.Type(kFields, 's');
         dialog.Sync();
         EXPECT_EQ(kQuantity, dialog.Selection(kFields)) << "the table SALES is not a field";
     }},
    {"a click on a table header collapses and expands it", SalesReport(),
     [](DialogDriver& dialog) {
         dialog.ClickRow(kFields, kOrdersHeader);
         dialog.Sync();
         EXPECT_EQ((Strings{"ORDERS...", "SALES.2024...", "  Total", "  Quarter"}), dialog.Items(kFields));
         dialog.ClickRow(kFields, 0);
         dialog.Sync();
         EXPECT_EQ(kSalesRows, dialog.Items(kFields));
         // Fields of a collapsed group are not counted when a row is taken apart.
         dialog.ClickRow(kFields, kOrdersHeader);
         dialog.Sync();
         // With ORDERS collapsed the rows are the two headers, then Total and Quarter, so row 2 is
         // Total. Expanded, row 2 would be Amount: the dialog has to go by the visible rows.
         AddField(dialog, 2, kValuesAdd);
         EXPECT_EQ((Strings{"SALES.2024.Total"}), dialog.Items(kValues));
     }},
    {"with a single table a header click changes nothing",
     {{"ORDERS", "Region", "Region", 1}, {"orders", "Amount", "Amount", 2}},
     [](DialogDriver& dialog) {
         // ORDERS and orders count as one table, since their names are compared without regard to
         // case, and the header keeps the first spelling.
         EXPECT_EQ((Strings{"ORDERS...", "  Region", "  Amount"}), dialog.Items(kFields));
         dialog.ClickRow(kFields, 0);
         dialog.Sync();
         EXPECT_EQ(3, dialog.Count(kFields));
     }},
    {"the table header's arrow adds nothing", SalesReport(),
     [](DialogDriver& dialog) {
         AddField(dialog, kOrdersHeader, kValuesAdd);
         AddField(dialog, kSalesHeader, kCategoriesAdd);
         EXPECT_EQ(0, dialog.Count(kValues) + dialog.Count(kCategories));
     }},
};

} // namespace

TEST(ChartExportDialog, Rules) {
    for (const UiCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.catalogue = c.catalogue;
        DriveDialog([&] { host.Interactive(3, "Sales"); },
                    [&](DialogDriver& dialog) {
                        c.run(dialog);
                        dialog.Click(kCancel);
                    });
    }
}

// Follows value types from the dialog through a removal into the stored record and the command
// line. Two of five values go, which leaves types 1, 4, 5 and the counts " 1 3 ", one category and
// three values.
TEST(ChartExportDialog, ValueTypesSurviveRemovalIntoTheStoredRecord) {
    FakeHost host;
    host.catalogue = SalesReport();
    DriveDialog([&] { host.Interactive(3, "Sales"); },
                [](DialogDriver& dialog) {
                    AddField(dialog, kQuarter, kCategoriesAdd);
                    AddFiveValuesWithTypes(dialog);
                    dialog.SelectRows(kValues, {1, 2});
                    dialog.Click(kValuesRemove);
                    dialog.Click(kExport);
                    EXPECT_TRUE(dialog.WaitClosed());
                });
    RecordView record(host.store[3]);
    // Indexing store makes an empty entry if nothing was stored. The size is asserted first so
    // that the reads at fixed offsets below have a full record to work on.
    ASSERT_EQ(7978u, record.Size());
    EXPECT_EQ(1, record.ValueType(0));
    EXPECT_EQ(4, record.ValueType(1));
    EXPECT_EQ(5, record.ValueType(2));
    EXPECT_EQ(host.CallsOf("StartExport"), (Strings{"StartExport(3)"}));
    EXPECT_NE(std::string::npos, host.LastCommandLine().find(" 1 3 ")) << host.LastCommandLine();
}

TEST(ChartExportDialog, LaterCallsInTheSameLoadStillDriveTheFieldList) {
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        FakeHost host;
        host.catalogue = SalesReport();
        DriveDialog([&] { host.Interactive(3, "Sales"); },
                    [](DialogDriver& dialog) {
                        // Drag and Type send their messages to the list itself, not to the dialog,
                        // so they show whether the field list still handles its own mouse and key
                        // input in the second and third round.
                        dialog.Drag(kFields, kAmount, kValues);
                        dialog.Type(kFields, 'r');
                        dialog.Sync();
                        EXPECT_EQ((Strings{"ORDERS.Amount"}), dialog.Items(kValues));
                        EXPECT_EQ(kRegion, dialog.Selection(kFields));
                        dialog.Click(kCancel);
                    });
    }
}

// Two limits end the value list. With short names it is the count: 100 values and the category
// take 101 * 14 = 1414 bytes, so there is text room left when the 101st value is refused. With
// long names it is the text: a value takes 200 + 1 + 50 + 1 = 252 bytes, so 16 values and the 14
// bytes of the category make 4046, and a 17th would make 4298.
TEST(ChartExportDialog, ListsStopWhereTheStoredRecordHasNoMoreRoom) {
    const std::string longTable(200, 'T'), longField(50, 'F');
    struct Case {
        std::string name;
        CatalogueField field;
        int row, attempts, kept;
    } cases[] = {
        {"at most 100 values", {"ORDERS", "Amount", "Amount", 1}, 2, 101, 100},
        {"field names fill 4096 bytes", {longTable, longField, "Long", 2}, 3, 20, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.catalogue = {{"ORDERS", "Region", "Region", 0}, c.field};
        DriveDialog([&] { host.Interactive(5, "Sales"); },
                    [&](DialogDriver& dialog) {
                        AddField(dialog, 1, kCategoriesAdd);
                        for (int i = 0; i < c.attempts; ++i) AddField(dialog, c.row, kValuesAdd);
                        EXPECT_EQ(c.kept, dialog.Count(kValues));
                        dialog.Click(kClose);
                    });
        RecordView record(host.store[5]);
        ASSERT_EQ(7978u, record.Size());
        EXPECT_EQ(c.kept, record.I16(offsets::kValueCount));
        // The cast keeps a length above 32767 from reading as negative and slipping under the
        // limit.
        EXPECT_LT(static_cast<uint16_t>(record.I16(offsets::kFieldTextLength)), 4096);
        // What was stored comes back whole.
        DriveDialog([&] { host.Interactive(5, "Sales"); },
                    [&](DialogDriver& dialog) {
                        // This call reads the record just stored: one filled to its limit must
                        // still load and not be taken for a damaged one.
                        EXPECT_EQ(c.kept, dialog.Count(kValues));
                        EXPECT_EQ(1, dialog.Count(kCategories));
                        dialog.Click(kCancel);
                    });
    }
}
