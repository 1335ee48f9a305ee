/*
 * Converts a tree of StoredTreeNode values to bytes and back. Reading moves one cursor forward
 * over the bytes, and the child count found in each record drives the recursion that reads the
 * children right after it. Writing walks the nodes in the same order, so the two sides have to
 * change together. Integers are stored lowest byte first. Malformed input ends in a UiError, and
 * the partly built tree is dropped.
 */
#include "ui/controls/tree_nodes_data.h"

#include "ui/ui_error.h"

#include <cstring>

namespace ui {

namespace {

// Six 32-bit fields and the length byte of the text come before the text itself.
constexpr size_t FixedRecordSize = 6 * 4 + 1;
// Deeper nesting than this is no dialog's tree; it is refused before the reader's stack is at risk.
constexpr int MaxDepth = 256;

// One reader serves one pass, since the cursor and the node total are not reset. The cursor stays
// at or below the size of the bytes, so size minus cursor does not wrap around.
class NodeReader {
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit NodeReader(const std::string& bytes) : bytes_(bytes) {}

    std::vector<StoredTreeNode> ReadAll() {
        int32_t count = ReadInt32();
        std::vector<StoredTreeNode> nodes;
        ReadNodes(count, 0, nodes);
        if (pos_ != bytes_.size()) Fail("data after the last node");
        return nodes;
    }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
    int64_t total_ = 0;

    [[noreturn]] static void Fail(const std::string& why) { throw UiError("Invalid tree node data: " + why); }

    int32_t ReadInt32() {
        if (bytes_.size() - pos_ < 4) Fail("cut short");
        uint32_t v = 0;
        // The bytes 2C 01 00 00 give 300. The cast to an unsigned byte keeps values from 0x80 up
        // from spreading sign bits over the higher bytes.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes_[pos_ + static_cast<size_t>(i)]);
        pos_ += 4;
        return static_cast<int32_t>(v);
    }

    void ReadNodes(int32_t count, int depth, std::vector<StoredTreeNode>& into) {
        if (count < 0) Fail("negative node count");
        if (depth > MaxDepth) Fail("nodes nested too deeply");
        // Every node takes at least its size field and fixed record: a count the bytes cannot hold is false.
        if (static_cast<uint64_t>(count) > (bytes_.size() - pos_) / (4 + FixedRecordSize)) Fail("cut short");
        // The total runs across all levels and is 64 bits wide, so adding 32-bit counts cannot
        // overflow it before the limit is tested.
        total_ += count;
        if (total_ > MaxStoredTreeNodes) Fail("too many nodes");
        into.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            StoredTreeNode node;
            int32_t size = ReadInt32();
            // A negative size fails the first test, before the cast could turn it into a huge
            // unsigned number.
            if (size < static_cast<int32_t>(FixedRecordSize) || bytes_.size() - pos_ < static_cast<size_t>(size))
                Fail("record size out of range");
            size_t end = pos_ + static_cast<size_t>(size);
            node.imageIndex = ReadInt32();
            node.selectedIndex = ReadInt32();
            node.stateIndex = ReadInt32();
            node.overlayIndex = ReadInt32();
            node.data = ReadInt32();
            int32_t children = ReadInt32();
            size_t length = static_cast<uint8_t>(bytes_[pos_++]);
            // The text must fill the rest of the record exactly: a size of 28 leaves 3 bytes after
            // the fixed 25, so the length byte must be 3.
            if (length != end - pos_) Fail("text length does not match the record");
            node.text = bytes_.substr(pos_, length);
            pos_ = end;
            ReadNodes(children, depth + 1, node.children);
            into.push_back(std::move(node));
        }
    }
};

void PutInt32(std::string& out, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void WriteNodes(std::string& out, const std::vector<StoredTreeNode>& nodes) {
    for (const StoredTreeNode& node : nodes) {
        // The counted string holds at most 255 characters; a longer text is stored cut.
        std::string text = node.text.substr(0, 255);
        // The size leaves out its own four bytes and the children that follow: "abc" gives 28.
        PutInt32(out, static_cast<int32_t>(FixedRecordSize + text.size()));
        PutInt32(out, node.imageIndex);
        PutInt32(out, node.selectedIndex);
        PutInt32(out, node.stateIndex);
        PutInt32(out, node.overlayIndex);
        PutInt32(out, node.data);
        PutInt32(out, static_cast<int32_t>(node.children.size()));
        out += static_cast<char>(text.size());
        out += text;
        WriteNodes(out, node.children);
    }
}

} // namespace

std::vector<StoredTreeNode> ReadTreeNodesData(const std::string& bytes) { return NodeReader(bytes).ReadAll(); }

std::string WriteTreeNodesData(const std::vector<StoredTreeNode>& nodes) {
    std::string out;
    PutInt32(out, static_cast<int32_t>(nodes.size()));
    WriteNodes(out, nodes);
    return out;
}

} // namespace ui
