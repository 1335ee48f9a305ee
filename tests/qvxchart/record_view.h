// The stored settings block as the host sees it: 7978 bytes read and written by byte offset, so
// the tests check the plug-in's layout rather than repeat it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fakehost {

namespace offsets {
// Gives tests a byte-level view of one settings block: numbers, fixed-size texts and the field
// list are read and written at the offsets below, over a single string. Defaults builds a fresh
// block, SetFields fills the field list together with its counts, and Bytes hands the block out.
// Neighbouring offsets also give the field sizes: the value types run from 3154 to 3354, so 100
// entries of two bytes, and the field text from 3880 to 7976, so 4096 bytes.
constexpr size_t kTableCopy = 0, kExportId = 52, kSummaryOnly = 54, kDataFileName = 316, kExportTitle = 836,
                 kCommandLine = 1096, kRowCount = 3146, kCategoryCount = 3148, kValueCount = 3150,
                 kFieldTotal = 3152, kValueTypes = 3154, kRuntimeFlag = 3354, kRuntimeMode = 3356,
                 kRuntimeText1 = 3358, kRuntimeText2 = 3618, kFieldTextLength = 3878, kFieldText = 3880,
                 kChanged = 7976, kSize = 7978;
}

class RecordView {
public:
    RecordView() : bytes_(offsets::kSize, '\0') {}
    // Takes the block as it comes, without a length check; the accessors rely on it holding kSize
    // bytes.
    explicit RecordView(std::string bytes) : bytes_(std::move(bytes)) {}

    // A stored block like the plug-in makes for a new export: types unset, summary only.
    static RecordView Defaults() {
        RecordView view;
        for (int i = 0; i < 100; ++i) view.SetI16(offsets::kValueTypes + 2 * i, -1);
        view.SetI16(offsets::kSummaryOnly, 1);
        return view;
    }

    const std::string& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

    // Copied with memcpy because the block is character data, not int16_t objects; the byte order
    // is the machine's own.
    int16_t I16(size_t offset) const {
        int16_t value;
        std::memcpy(&value, bytes_.data() + offset, 2);
        return value;
    }
    void SetI16(size_t offset, int value) {
        int16_t v = static_cast<int16_t>(value);
        std::memcpy(bytes_.data() + offset, &v, 2);
    }
    // A text that fills its whole field has no zero byte; find then gives npos and the full size
    // is returned.
    std::string Text(size_t offset, size_t size) const {
        std::string field = bytes_.substr(offset, size);
        return field.substr(0, field.find('\0'));
    }
    // Zeroing first keeps the tail of a longer earlier text from surviving; text beyond size is
    // cut.
    void SetText(size_t offset, size_t size, const std::string& text) {
        std::memset(bytes_.data() + offset, 0, size);
        std::memcpy(bytes_.data() + offset, text.data(), std::min(size, text.size()));
    }
    int ValueType(int index) const { return I16(offsets::kValueTypes + 2 * static_cast<size_t>(index)); }
    void SetValueType(int index, int type) { SetI16(offsets::kValueTypes + 2 * static_cast<size_t>(index), type); }
    std::string FieldText() const { return bytes_.substr(offsets::kFieldText, static_cast<uint16_t>(I16(offsets::kFieldTextLength))); }

    // Rows, categories and values as "table.field" entries, stored the way the plug-in stores them.
    void SetFields(const std::vector<std::pair<std::string, std::string>>& rows,
                   const std::vector<std::pair<std::string, std::string>>& categories,
                   const std::vector<std::pair<std::string, std::string>>& values) {
        // One row ORDERS/Region and one value ORDERS/Amount give
        // "ORDERS\nRegion\nORDERS\nAmount\n", 28 bytes, with counts 1, 0, 1 and total 2. Only the
        // counts tell where one list ends and the next begins.
        std::string text;
        for (const auto* list : {&rows, &categories, &values})
            for (const auto& [table, field] : *list) text += table + "\n" + field + "\n";
        SetText(offsets::kFieldText, 4096, text);
        SetI16(offsets::kFieldTextLength, static_cast<int>(text.size()));
        SetI16(offsets::kRowCount, static_cast<int>(rows.size()));
        SetI16(offsets::kCategoryCount, static_cast<int>(categories.size()));
        SetI16(offsets::kValueCount, static_cast<int>(values.size()));
        SetI16(offsets::kFieldTotal, static_cast<int>(rows.size() + categories.size() + values.size()));
    }

private:
    std::string bytes_;
};

} // namespace fakehost
