// The stored form of a tree view's nodes ("Items.Data" of a dialog file): the number of top-level nodes,
// then every node depth first as a sized record (image, selected image, state image and overlay indexes,
// the 32-bit data, the number of children, the text as a counted string). Pure, so it is fuzzed natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct StoredTreeNode {
    int32_t imageIndex = -1, selectedIndex = -1, stateIndex = -1, overlayIndex = -1;
    int32_t data = 0;
    std::string text;
    std::vector<StoredTreeNode> children;
    bool operator==(const StoredTreeNode&) const = default;
};

// The most nodes a stored tree may hold; beyond it the data is refused rather than loaded for minutes.
constexpr int64_t MaxStoredTreeNodes = 100000;

// Throws UiError when the bytes are cut short, a record is malformed or the tree is too large.
std::vector<StoredTreeNode> ReadTreeNodesData(const std::string& bytes);
std::string WriteTreeNodesData(const std::vector<StoredTreeNode>& nodes);

} // namespace ui
