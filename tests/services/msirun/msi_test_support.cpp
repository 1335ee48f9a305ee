/*
 * Prepares the probe package for the tests and reads packages back. Tests work on a writable copy
 * of a built fixture. Tables are read with SQL through the same msi.dll calls the engine uses, so
 * those calls must not be replaced at that moment, while summary lines come from the host's
 * msiinfo tool.
 */
#include "msi_test_support.h"

#include "services/msi_api.h"

namespace kvt::test {

std::string FixturePackage(const std::string& version) {
    return BinaryDir() + "tests\\msi_fixtures\\product-" + version + ".msi";
}

std::string CopyFixture(const std::string& version, const TempFolder& folder, const std::string& name) {
    const std::string copy = folder / name;
    CopyFileA(FixturePackage(version).c_str(), copy.c_str(), FALSE);
    // CopyFileA carries the read-only attribute over, and the engine has to be able to edit the
    // copy.
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    return copy;
}

std::vector<std::vector<std::string>> QueryPackage(const std::string& path, const std::string& query, int columns) {
    std::vector<std::vector<std::string>> rows;
    MsiLibrary& msi = MsiCalls();
    MsiHandle database;
    // A failure to open or query gives no rows, just like a query that matches nothing.
    if (msi.OpenDatabase(path.c_str(), nullptr, database.receive()) != ERROR_SUCCESS) return rows;
    MsiHandle view;
    if (msi.DatabaseOpenView(database.get(), query.c_str(), view.receive()) != ERROR_SUCCESS) return rows;
    if (msi.ViewExecute(view.get(), 0) != ERROR_SUCCESS) return rows;
    for (;;) {
        MsiHandle record;
        if (msi.ViewFetch(view.get(), record.receive()) != ERROR_SUCCESS) break;
        std::vector<std::string> row;
        // Record fields count from 1; the row built here counts from 0.
        for (int column = 1; column <= columns; ++column) {
            char buffer[4096] = {};
            // Set anew for each column, because the call overwrites it with the length of the
            // text.
            DWORD size = sizeof buffer;
            msi.RecordGetString(record.get(), static_cast<UINT>(column), buffer, &size);
            row.emplace_back(buffer);
        }
        rows.push_back(row);
    }
    msi.ViewClose(view.get());
    return rows;
}

std::string PackageProperty(const std::string& path, const std::string& name) {
    for (const auto& row : QueryPackage(path, "SELECT `Property`, `Value` FROM `Property`", 2))
        if (row[0] == name) return row[1];
    return "<none>";
}

std::string SummaryLine(const std::string& path, const std::string& label) {
    std::string output;
    RunHostCommand("msiinfo suminfo '" + ToHostPath(path) + "'", &output);
    const std::string head = label + ": ";
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        // The last line may lack a line feed.
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.rfind(head, 0) == 0) return line.substr(head.size());
        start = end + 1;
    }
    return {};
}

void RemoveProbeProduct() {
    // Asking first avoids starting msiexec when nothing is installed.
    if (MsiCalls().QueryProductState(kProbeProductCode) == 5)
        RunProcess(std::string("msiexec /x ") + kProbeProductCode + " /qn");
}

} // namespace kvt::test
