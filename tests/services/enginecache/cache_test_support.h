// Small helpers the engine-cache tests share: filling the engine's line lists and writing file lines.
#pragma once

#include <string>
#include <vector>

namespace kvt::test {

using Lines = std::vector<std::string>;

// Replaces the list's lines (works for the script engine's and the compiled script's lists alike).
template <typename List> void Fill(List& list, const Lines& lines) {
    list.Clear();
    for (const auto& line : lines) list.Add(line);
}

// Lines as a text file of the engine cache holds them: each ended by CR LF.
inline std::string JoinCrLf(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

} // namespace kvt::test
