// The stored form of tree nodes: what a dialog file holds in a tree view's Items.Data.
#include "ui/controls/tree_nodes_data.h"
#include "ui/ui_error.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Checks the binary form of tree nodes against byte strings put together by hand, so the layout is
// tested apart from the writer's own output. Nodes are stored depth first: a record that announces
// children is followed directly by their records. Damaged variants of the same strings must raise
// an error.
std::vector<StoredTreeNode> SampleTree() {
    StoredTreeNode editor;
    editor.text = "Editor";
    editor.imageIndex = 1;
    editor.selectedIndex = 1;
    editor.data = 3;
    StoredTreeNode tools;
    tools.text = "Tools";
    tools.stateIndex = 2;
    tools.children = {editor};
    StoredTreeNode docs;
    docs.text = "Documentation";
    return {tools, docs};
}

// The lowest byte comes first, so 1 becomes 01 00 00 00. The cast to unsigned keeps the shift well
// defined for negative values.
std::string Int32(int32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return out;
}

// One node record as the form library writes it.
std::string Record(const std::string& text, int32_t children, int32_t size = -1) {
    // The size leaves out its own four bytes: four indexes, data and child count take 24 and the
    // length byte 1, so Tools with its 5 letters gives 30. A size of 0 or more overrides this, for
    // records that are meant to be wrong.
    std::string r = Int32(size < 0 ? static_cast<int32_t>(25 + text.size()) : size);
    for (int i = 0; i < 4; ++i) r += Int32(-1);
    r += Int32(0) + Int32(children);
    r += static_cast<char>(text.size());
    return r + text;
}

} // namespace

TEST(TreeNodesData, WrittenNodesReadBackTheSameAndMatchTheStoredLayout) {
    auto tree = SampleTree();
    std::string bytes = WriteTreeNodesData(tree);
    EXPECT_EQ(tree, ReadTreeNodesData(bytes));
    // Count, then each record: size, four indexes, data, child count, counted text.
    EXPECT_EQ(Int32(1) + Record("A", 0), WriteTreeNodesData({StoredTreeNode{-1, -1, -1, -1, 0, "A", {}}}));
    EXPECT_TRUE(ReadTreeNodesData(Int32(0)).empty());
}

TEST(TreeNodesData, MalformedDataIsRefusedWithoutReadingPastTheEnd) {
    std::string good = Int32(1) + Record("Tools", 1) + Record("Editor", 0);
    std::string deep = Int32(1);
    // Each level has its one child and the leaf closes the chain, so only the depth is wrong.
    for (int i = 0; i < 300; ++i) deep += Record("n", 1);
    deep += Record("leaf", 0);
    // In the row with size 26 only one letter would fit after the fixed 25 bytes, while the length
    // byte says 3.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"count cut short", Int32(1).substr(0, 3)},
        {"record missing", Int32(1)},
        {"child missing", Int32(1) + Record("Tools", 1)},
        {"negative count", Int32(-1)},
        {"huge count", Int32(0x7FFFFFFF) + Record("x", 0)},
        {"size below the fixed part", Int32(1) + Record("abc", 0, 10)},
        {"size beyond the data", Int32(1) + Record("abc", 0, 1000)},
        {"text length differs from the size", Int32(1) + Record("abc", 0, 26)},
        {"negative child count", Int32(1) + Record("a", -5)},
        {"bytes after the last node", good + "x"},
        {"nested too deeply", deep},
    };
    for (const auto& c : cases) EXPECT_THROW(ReadTreeNodesData(c.bytes), UiError) << c.what;
    EXPECT_EQ(2u, ReadTreeNodesData(good).size() + ReadTreeNodesData(good)[0].children.size());
}
