// The report the fake host offers in most tests: two tables, one of them with a point in its name.
#pragma once

#include "dialog_driver.h"
#include "fake_host.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fakehost {

inline std::vector<CatalogueField> SalesReport() {
    return {{"ORDERS", "Region", "Region", 11},     {"ORDERS", "Amount", "Amount", 12},
            {"ORDERS", "Quantity", "Quantity", 13}, {"ORDERS", "OrderDate", "Order Date", 14},
            {"SALES.2024", "Total", "Total", 21},   {"SALES.2024", "Quarter", "Quarter", 22}};
}

// Rows of the Fields list for SalesReport().
enum SalesRow { kOrdersHeader = 0, kRegion, kAmount, kQuantity, kOrderDate, kSalesHeader, kTotal, kQuarter };

// Control ids of the dialog as the host and user see them.
enum Control {
    kClose = 1, kCancel = 2, kCategoriesAdd = 1002, kValuesAdd = 1003, kCategories = 1004, kFields = 1005,
    kCategoriesRemove = 1008, kValueType = 1009, kValues = 1010, kValuesRemove = 1011, kExport = 1016,
    kFieldInfo = 1019, kReset = 1021, kSummaryOnly = 1023
};

// As a user does it: back into the Fields list (which enables the arrows), pick the row, press the arrow.
inline void AddField(DialogDriver& dialog, int fieldRow, int addButton) {
    dialog.Focus(kFields);
    dialog.SelectRow(kFields, fieldRow);
    dialog.Click(addButton);
    dialog.Sync();
}

inline void SetValueType(DialogDriver& dialog, int valueRow, int type) {
    dialog.SelectOnly(kValues, valueRow);
    dialog.SelectRow(kValueType, type);
    dialog.Sync();
}

// The host's calls without the field walks and the field information requests.
inline std::vector<std::string> ExchangeCalls(const FakeHost& host) {
    std::vector<std::string> calls;
    for (const std::string& line : host.log)
        if (line.rfind("GetFirstField", 0) != 0 && line.rfind("GetNextField", 0) != 0 &&
            line.rfind("GetFieldInfo", 0) != 0)
            calls.push_back(line);
    return calls;
}

} // namespace fakehost
