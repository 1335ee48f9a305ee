/*
 * Turns a mask string into a row of character positions and moves text between two forms: the edit
 * text, which has one character per position, and the value, which is what gets stored. The
 * constructor alone fills the positions; the other methods read them and change only the strings
 * handed to them. Typing goes through Type, which finds the position, asks Accept for the
 * character and moves the caret. ValueOf and EditTextOf convert between the two forms and share
 * the blank character and the save-literals setting.
 */
#include "ui/controls/edit_mask.h"

#include <algorithm>

namespace ui {

namespace {

// Letters of the Latin-1 range as well as ASCII ones: the dialogs' code page is Windows-1252.
bool IsLetter(unsigned char c) {
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented
    // letters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

char ToUpper(unsigned char c) {
    // Upper and lower case lie 0x20 apart, so 0xE9 becomes 0xC9. 0xDF and 0xFF have no partner at
    // that distance and stay as they are.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char>(c - 0x20);
    return static_cast<char>(c);
}
char ToLower(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char>(c + 0x20);
    return static_cast<char>(c);
}

// Where the mask part ends: the first field separator among the last four characters (room for
// ";1;_"), unless a "\" makes it a literal. Earlier ";" are literals of the mask.
size_t FieldSeparator(const std::string& text) {
    // "!99/99/0000;1;_" has 15 characters, so only a ";" from index 11 on can separate; the one at
    // 11 does.
    size_t from = text.size() > 4 ? text.size() - 4 : 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Steps over the escaped character as well, so "\;" is not taken for a separator.
        if (text[i] == '\\') ++i;
        else if (text[i] == ';' && i >= from) return i;
    }
    return std::string::npos;
}

} // namespace

EditMask::EditMask(const std::string& mask) : mask_(mask) {
    size_t separator = FieldSeparator(mask);
    std::string body = mask.substr(0, separator);
    if (separator != std::string::npos) {
        std::string fields = mask.substr(separator + 1);
        // An empty second field keeps the default; anything but "0" saves the literals.
        if (!fields.empty() && fields[0] != ';') saveLiterals_ = fields[0] != '0';
        size_t second = fields.find(';');
        if (second != std::string::npos && second + 1 < fields.size()) blank_ = fields[second + 1];
    }
    MaskCase letterCase = MaskCase::AsTyped;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        MaskPosition p;
        p.letterCase = letterCase;
        // The directives leave the switch by "continue" and add no position; the other cases break
        // and reach push_back. "!99/99/0000" therefore gives 10 positions, not 11.
        switch (c) {
        case '!':
            leadingBlanks_ = true;
            continue;
        case '>':
            letterCase = MaskCase::Upper;
            continue;
        case '<':
            // "<>" must be tried before "<" alone, or its ">" would be read as the switch to upper
            // case.
            if (i + 1 < body.size() && body[i + 1] == '>') {
                letterCase = MaskCase::AsTyped;
                ++i;
            } else {
                letterCase = MaskCase::Lower;
            }
            continue;
        case '\\':
            if (i + 1 >= body.size()) continue; // a "\" at the end escapes nothing
            p.literal = body[++i];
            break;
        case 'L': p.kind = MaskClass::Letter, p.required = true; break;
        case 'l': p.kind = MaskClass::Letter; break;
        case 'A': p.kind = MaskClass::AlphaNumeric, p.required = true; break;
        case 'a': p.kind = MaskClass::AlphaNumeric; break;
        case 'C': p.kind = MaskClass::Any, p.required = true; break;
        case 'c': p.kind = MaskClass::Any; break;
        case '0': p.kind = MaskClass::Digit, p.required = true; break;
        case '9': p.kind = MaskClass::Digit; break;
        case '#': p.kind = MaskClass::DigitOrSign; break;
        case '_': p.literal = ' '; break;
        default: p.literal = c; break;
        }
        positions_.push_back(p);
    }
}

// 0 can mean "refused" because no class lets the character 0 through. Literal positions and an
// index past the end are refused too.
char EditMask::Accept(size_t index, char typed) const {
    if (!IsEditable(index)) return 0;
    const MaskPosition& p = positions_[index];
    auto c = static_cast<unsigned char>(typed);
    bool fits = false;
    switch (p.kind) {
    case MaskClass::Letter: fits = IsLetter(c); break;
    case MaskClass::AlphaNumeric: fits = IsLetter(c) || IsDigit(c); break;
    case MaskClass::Any: fits = c >= 0x20 && c != 0x7F; break;
    case MaskClass::Digit: fits = IsDigit(c); break;
    case MaskClass::DigitOrSign: fits = IsDigit(c) || c == '+' || c == '-'; break;
    case MaskClass::Literal: break;
    }
    if (!fits) return 0;
    if (p.letterCase == MaskCase::Upper) return ToUpper(c);
    if (p.letterCase == MaskCase::Lower) return ToLower(c);
    return typed;
}

std::string EditMask::EmptyEditText() const {
    std::string text;
    for (const MaskPosition& p : positions_) text += p.kind == MaskClass::Literal ? p.literal : blank_;
    return text;
}

std::string EditMask::ValueOf(const std::string& editText) const {
    // A text shorter than the mask counts as blank in the positions it lacks.
    auto at = [&](size_t i) { return i < editText.size() ? editText[i] : blank_; };
    std::string value;
    // With saved literals nothing is trimmed: the value is as long as the mask, and each position
    // keeps its place.
    if (saveLiterals_) {
        for (size_t i = 0; i < positions_.size(); ++i)
            value += !IsEditable(i) ? positions_[i].literal : at(i) == blank_ ? ' ' : at(i);
        return value;
    }
    for (size_t i = 0; i < positions_.size(); ++i)
        if (IsEditable(i)) value += at(i);
    // When all is blank the search gives npos; min() turns that into the whole length here, and
    // npos + 1 wraps to 0 in the other branch, so both leave an empty value. For "99/99;0;_" the
    // text "1_/2_" becomes "1_2_", then "1_2", and at last "1 2".
    if (leadingBlanks_) value.erase(0, std::min(value.find_first_not_of(blank_), value.size()));
    else value.erase(value.find_last_not_of(blank_) + 1);
    for (char& c : value)
        if (c == blank_) c = ' ';
    return value;
}

std::string EditMask::EditTextOf(const std::string& value) const {
    std::string text = EmptyEditText();
    size_t v = 0;
    size_t skip = 0; // with "!", a short value fills the last positions
    if (leadingBlanks_ && !saveLiterals_) {
        size_t editable = 0;
        for (size_t i = 0; i < positions_.size(); ++i) editable += IsEditable(i);
        // With "!99/99;0;_" the value "12" skips 4 - 2 = 2 positions and gives "__/12".
        skip = value.size() < editable ? editable - value.size() : 0;
    }
    for (size_t i = 0; i < positions_.size() && v < value.size(); ++i) {
        if (!IsEditable(i)) {
            // A literal absent from the value uses up none of it, so both "12/34" and "1234" fill
            // "99/99;1;_" as "12/34".
            if (saveLiterals_ && value[v] == positions_[i].literal) ++v;
            continue;
        }
        if (skip) {
            --skip;
            continue;
        }
        char c = value[v++];
        // A space holds the place of an unfilled position, as ValueOf writes it: it uses up the
        // position but leaves the blank there.
        char accepted = c == ' ' || c == blank_ ? 0 : Accept(i, c);
        if (accepted) text[i] = accepted;
    }
    return text;
}

bool EditMask::IsComplete(const std::string& editText) const {
    // A space counts as unfilled here, even in a required position that takes any character.
    for (size_t i = 0; i < positions_.size(); ++i)
        if (IsEditable(i) && positions_[i].required && (i >= editText.size() || editText[i] == blank_ || editText[i] == ' '))
            return false;
    return true;
}

size_t EditMask::NextEditable(size_t index) const {
    while (index < positions_.size() && !IsEditable(index)) ++index;
    return std::min(index, positions_.size());
}

size_t EditMask::PreviousEditable(size_t index) const {
    // The test comes before the decrement, so index 0 ends the loop instead of wrapping round.
    while (index-- > 0)
        if (IsEditable(index)) return index;
    return std::string::npos;
}

bool EditMask::Type(std::string& editText, size_t& caret, char typed) const {
    // Brings the text to the mask's length, which keeps editText[i] below within range.
    if (editText.size() != positions_.size()) editText = EditTextOf(ValueOf(editText));
    size_t i = NextEditable(caret);
    if (i >= positions_.size()) return false;
    const MaskPosition& p = positions_[i];
    char accepted = Accept(i, typed);
    if (!accepted && typed == ' ' && !p.required) accepted = blank_; // a space leaves an optional position empty
    if (!accepted) return false;
    editText[i] = accepted;
    // In "99/99" a digit typed at caret 1 moves the caret to 3, past the "/" at 2.
    caret = NextEditable(i + 1);
    return true;
}

void EditMask::Clear(std::string& editText, size_t start, size_t end) const {
    // The end may lie beyond the text or the mask; the range is cut to the shorter of them.
    for (size_t i = start; i < end && i < editText.size() && i < positions_.size(); ++i)
        if (IsEditable(i)) editText[i] = blank_;
}

} // namespace ui
