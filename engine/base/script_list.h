// The line lists of a compiled script: unsorted, duplicates kept, looked up without regard to letter case
// through an index that is built on the first search, so key searches stay fast on large scripts.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class ScriptList {
public:
    ScriptList() = default;
    ScriptList(std::initializer_list<std::string> lines) : lines_(lines) {}

    void Add(std::string line);
    void Set(size_t index, std::string line);
    void Clear();

    size_t Count() const { return lines_.size(); }
    bool Empty() const { return lines_.empty(); }
    const std::string& operator[](size_t index) const { return lines_[index]; }
    // The line at `index`, or empty text past the end.
    std::string At(size_t index) const { return index < lines_.size() ? lines_[index] : std::string(); }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
    std::vector<std::string>::const_iterator end() const { return lines_.end(); }

    // Index of the first line equal to `text` without regard to letter case; -1 when there is none.
    int IndexOf(const std::string& text) const;
    // Builds the index now. A list that is only read afterwards can then be searched from several threads:
    // searches no longer write to it.
    void BuildIndex() const;

private:
    std::vector<std::string> lines_;
    mutable std::unordered_map<std::string, size_t> index_;
    mutable bool indexed_ = false;
};
