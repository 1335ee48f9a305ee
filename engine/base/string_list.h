// The engine's list of text lines: ordered, duplicates allowed, searched without regard to letter case
// (the user's ANSI code page). A hashed list keeps an index of its lines so that searches in long lists
// (statement keys, compiled-script sections) cost one lookup; the index is rebuilt lazily after any
// change other than an append.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class StringList {
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    explicit StringList(bool hashed = false) : hashed_(hashed) {}
    StringList(std::initializer_list<std::string> lines, bool hashed = false) : lines_(lines), hashed_(hashed) {}

    bool Hashed() const { return hashed_; }
    int Count() const { return static_cast<int>(lines_.size()); }
    bool Empty() const { return lines_.empty(); }

    // Line access; an index outside 0..Count()-1 raises ListIndexError.
    const std::string& operator[](int index) const;
    const std::string& At(int index) const { return (*this)[index]; }
    // The line at `index`, or empty text outside the list: for parallel lists where a shorter one leaves
    // the rest of its lines empty.
    std::string LineOrEmpty(int index) const;
    void Set(int index, std::string line);

    // Appends and returns the new line's index.
    int Add(std::string line);
    void Insert(int index, std::string line);
    void Delete(int index);
    void Clear();

    // Index of the first line equal to text without regard to letter case, or -1.
    int IndexOf(std::string_view text) const;
    bool Contains(std::string_view text) const { return IndexOf(text) >= 0; }
    // Builds the index of a hashed list now. Until the next change other than an append, searches then
    // only read the list, so a list no thread changes any more may be searched from several at once.
    void Freeze() const;

    // Comma text: lines separated by commas; a line holding a blank, a control character, a double quote
    // or a comma is enclosed in double quotes with inner double quotes doubled. Assigning comma text
    // replaces every line.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    // Lines each followed by CR LF; assigning splits at CR LF, LF or CR and replaces every line.
    std::string Text() const;
    void SetText(std::string_view text);

    const_iterator begin() const { return lines_.begin(); }
    const_iterator end() const { return lines_.end(); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    void CheckIndex(int index, bool allowEnd) const;
    void InvalidateIndex() { indexValid_ = false; }
    void BuildIndex() const;

    std::vector<std::string> lines_;
    bool hashed_;
    // Upper-cased line to the index of its first occurrence.
    mutable std::unordered_map<std::string, int> index_;
    mutable bool indexValid_ = false;
};

// Splits comma text into its items (the reading rule of StringList::SetCommaText).
std::vector<std::string> SplitCommaText(std::string_view text);
// The text enclosed in double quotes, each inner double quote doubled.
std::string QuotedText(std::string_view text);
// Joins items into comma text (the writing rule of StringList::CommaText).
std::string JoinCommaText(const std::vector<std::string>& items);
