// Fuzz entry for a tree view's stored nodes: any bytes are read or refused, never read past their end;
// what is read writes back to bytes that read to the same nodes.
#include "ui/controls/tree_nodes_data.h"
#include "ui/ui_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        auto nodes = ui::ReadTreeNodesData(bytes);
        if (ui::ReadTreeNodesData(ui::WriteTreeNodesData(nodes)) != nodes) std::abort();
    } catch (const ui::UiError&) {
    }
    return 0;
}
