/*
 * Keeps script lines in order beside a lazily built map from upper-cased text to position.
 */
#include "base/script_list.h"

#include "base/message_table.h"

void ScriptList::Add(std::string line) {
    // emplace keeps an existing entry, so the first of several equal lines stays the one found.
    if (indexed_) index_.emplace(AnsiUpperCase(line), lines_.size());
    lines_.push_back(std::move(line));
}

void ScriptList::Set(size_t index, std::string line) {
    lines_.at(index) = std::move(line);
    // The old text may still be indexed, so the next search rebuilds.
    indexed_ = false;
    index_.clear();
}

void ScriptList::Clear() {
    lines_.clear();
    index_.clear();
    indexed_ = false;
}

void ScriptList::BuildIndex() const {
    if (indexed_) return;
    index_.clear();
    for (size_t i = 0; i < lines_.size(); ++i) index_.emplace(AnsiUpperCase(lines_[i]), i);
    indexed_ = true;
}

int ScriptList::IndexOf(const std::string& text) const {
    BuildIndex();
    auto found = index_.find(AnsiUpperCase(text));
    return found == index_.end() ? -1 : static_cast<int>(found->second);
}
