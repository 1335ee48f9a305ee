/*
 * Keeps an ordered vector of lines and converts it to and from comma text and plain text. A hashed
 * list also holds a map from upper-cased lines to their first index, guarded by a validity flag.
 * Replacing, inserting, deleting and loading clear that flag, and the next IndexOf or Freeze
 * rebuilds the map; Add extends a valid map in place. SplitCommaText and JoinCommaText mirror each
 * other, so items joined by one are read back unchanged by the other.
 */
#include "base/string_list.h"

#include "base/script_errors.h"
#include "base/text_compare.h"

namespace {

bool IsBlankOrControl(unsigned char c) { return c <= ' '; }

bool NeedsQuotes(std::string_view line) {
    for (unsigned char c : line) {
        if (c <= ' ' || c == '"' || c == ',') return true;
    }
    return false;
}

} // namespace

std::string QuotedText(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    for (char c : text) {
        if (c == '"') result += '"';
        result += c;
    }
    result += '"';
    return result;
}

std::string JoinCommaText(const std::vector<std::string>& items) {
    // A lone empty item joined plainly would give empty text, which SplitCommaText reads as no
    // items at all. Two empty items need no quotes: they give a single comma, which reads back as
    // two.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string result;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) result += ',';
        if (NeedsQuotes(items[i])) {
            result += QuotedText(items[i]);
        } else {
            result += items[i];
        }
    }
    return result;
}

// Byte 0 counts as a control character: a text may hold one, and it must separate items rather than end
// the text.
std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsBlankOrControl(static_cast<unsigned char>(text[p]))) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    // Inside quotes a doubled quote stands for one quote character, so "a""b"
                    // yields a"b, while a single one closes the item. Without a closing quote the
                    // item runs to the end of the text.
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            while (p < n && !IsBlankOrControl(static_cast<unsigned char>(text[p])) && text[p] != ',') ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < n && text[p] == ',') {
            // A comma that ends the text still has an item after it, but the loop is about to
            // stop: "a," gives a and an empty item.
            if (p + 1 == n) items.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return items;
}

void StringList::CheckIndex(int index, bool allowEnd) const {
    // Insert alone passes allowEnd, since it may place a line after the last one. In an empty list
    // it accepts index 0, while the other callers accept none.
    int limit = allowEnd ? Count() : Count() - 1;
    if (index < 0 || index > limit) {
        throw ListIndexError("List index out of bounds (" + std::to_string(index) + ")");
    }
}

const std::string& StringList::operator[](int index) const {
    CheckIndex(index, false);
    return lines_[static_cast<size_t>(index)];
}

std::string StringList::LineOrEmpty(int index) const {
    return index >= 0 && index < Count() ? lines_[static_cast<size_t>(index)] : std::string();
}

void StringList::Set(int index, std::string line) {
    CheckIndex(index, false);
    lines_[static_cast<size_t>(index)] = std::move(line);
    InvalidateIndex();
}

int StringList::Add(std::string line) {
    int index = Count();
    // emplace leaves an existing key alone, so a duplicate line keeps its first index. This must
    // run before the line is moved into the vector.
    if (hashed_ && indexValid_) index_.emplace(AnsiUpperCase(line), index);
    lines_.push_back(std::move(line));
    return index;
}

void StringList::Insert(int index, std::string line) {
    CheckIndex(index, true);
    lines_.insert(lines_.begin() + index, std::move(line));
    InvalidateIndex();
}

void StringList::Delete(int index) {
    CheckIndex(index, false);
    lines_.erase(lines_.begin() + index);
    InvalidateIndex();
}

void StringList::Clear() {
    lines_.clear();
    index_.clear();
    // An empty map matches an empty list exactly, so later appends can extend it without a
    // rebuild.
    indexValid_ = true;
}

void StringList::BuildIndex() const {
    index_.clear();
    index_.reserve(lines_.size());
    for (size_t i = 0; i < lines_.size(); ++i) index_.emplace(AnsiUpperCase(lines_[i]), static_cast<int>(i));
    indexValid_ = true;
}

void StringList::Freeze() const {
    if (hashed_ && !indexValid_) BuildIndex();
}

int StringList::IndexOf(std::string_view text) const {
    if (hashed_) {
        if (!indexValid_) BuildIndex();
        auto found = index_.find(AnsiUpperCase(std::string(text)));
        return found == index_.end() ? -1 : found->second;
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (AnsiSameText(lines_[i], text)) return static_cast<int>(i);
    }
    return -1;
}

std::string StringList::CommaText() const { return JoinCommaText(lines_); }

void StringList::SetCommaText(std::string_view text) {
    lines_ = SplitCommaText(text);
    InvalidateIndex();
}

std::string StringList::Text() const {
    std::string result;
    for (const auto& line : lines_) {
        result += line;
        result += "\r\n";
    }
    return result;
}

void StringList::SetText(std::string_view text) {
    lines_.clear();
    size_t p = 0;
    while (p < text.size()) {
        size_t end = text.find_first_of("\r\n", p);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(p));
            break;
        }
        lines_.emplace_back(text.substr(p, end - p));
        p = end + 1;
        // CR LF counts as one break: "a\r\nb" gives two lines, whereas "a\n\nb" gives three, the
        // middle one empty.
        if (text[end] == '\r' && p < text.size() && text[p] == '\n') ++p;
    }
    InvalidateIndex();
}
