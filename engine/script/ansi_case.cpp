/*
 * Upper-cases and compares ANSI texts through one 256-entry table, filled by CharUpperBuffA on
 * first use and shared by the three public functions.
 */
#include "script/ansi_case.h"

#include <windows.h>

#include <array>

namespace {

// Built once: asking the system per byte of every comparison would make list searches slow.
const std::array<unsigned char, 256>& UpperTable() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 256; ++i) {
            char c = static_cast<char>(i);
            // Converts a buffer of one character; byte 0 keeps its value.
            if (i != 0) CharUpperBuffA(&c, 1);
            t[i] = static_cast<unsigned char>(c);
        }
        return t;
    }();
    return table;
}

} // namespace

unsigned char AnsiUpperByte(unsigned char byte) { return UpperTable()[byte]; }

std::string AnsiUpperCase(std::string_view text) {
    const auto& table = UpperTable();
    std::string result(text);
    // The cast to unsigned keeps the index within 0 to 255: as a signed char, byte 0xE4 would be
    // -28 instead of 228.
    for (char& c : result) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return result;
}

bool AnsiSameText(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    const auto& table = UpperTable();
    for (size_t i = 0; i < left.size(); ++i) {
        if (table[static_cast<unsigned char>(left[i])] != table[static_cast<unsigned char>(right[i])]) return false;
    }
    return true;
}
