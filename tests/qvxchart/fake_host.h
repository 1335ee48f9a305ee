// A report writer of our own for the chart export plug-in: it loads QVXCHART.DLL, answers the
// thirteen callbacks from a field catalogue and a per-export store, and logs every call it gets.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakehost {

struct CatalogueField {
    std::string table;
    std::string field;
    std::string displayText;
    int value;
};

// The host's own view of the callback table: thirteen WINAPI slots in the order the plug-in expects.
struct CallbackTable {
    void* slots[13];
};

class FakeHost {
public:
    FakeHost();
    ~FakeHost();

    std::vector<CatalogueField> catalogue;
    std::map<int, std::string> store;  // export id -> the stored block
    std::set<std::string> refusedFields;  // "table.field" that AddExportField/AddFirstRowField refuse
    std::vector<std::string> log;

    // Calls an entry point of the plug-in with this host's table.
    int Interactive(int exportId, const std::string& title, HWND parent = nullptr);
    int Runtime(int exportId, const std::string& title, int mode, const std::string& text1, const std::string& text2);

    // The calls of one slot, in order ("AddExportField(7,ORDERS,Amount,1)" ...).
    std::vector<std::string> CallsOf(const std::string& slot) const;
    // Slot names only, in call order, with the field walk's GetFirstField/GetNextField left out.
    std::vector<std::string> CallOrder() const;
    std::string LastCommandLine() const { return lastCommandLine; }
    std::string LastDataFileName() const { return lastDataFileName; }

    // Filled by the callbacks.
    std::string lastCommandLine;
    std::string lastDataFileName;
    size_t walkPosition = 0;

private:
    CallbackTable table_{};
};

// The library, loaded once for the whole test program so that later calls share one load.
HMODULE PlugIn();

// The host currently answering callbacks.
FakeHost* CurrentHost();

} // namespace fakehost
