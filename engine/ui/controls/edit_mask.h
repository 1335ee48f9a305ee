// Edit masks as dialog files store them: "mask;save literals;blank character", for example
// "!99/99/0000;1;_". The mask part holds the character positions:
//   L l  a letter (required / optional)        A a  a letter or digit
//   C c  any character                          0 9  a digit
//   #    a digit, "+" or "-" (optional)         \    the next character is a literal
//   > <  what follows in upper / lower case     <>   case as typed again
//   !    optional positions left blank at the start of the value instead of its end
//   _    a blank shown in the text              anything else: a literal ("/" and ":" included)
// The second part "0" leaves the literals out of the value; the third names the character that marks
// unfilled positions while editing (default "_"). No windows.h: masks come from dialog files.
#pragma once

#include <string>
#include <vector>

namespace ui {

enum class MaskClass { Literal, Letter, AlphaNumeric, Any, Digit, DigitOrSign };
enum class MaskCase { AsTyped, Upper, Lower };

struct MaskPosition {
    MaskClass kind = MaskClass::Literal;
    bool required = false;
    MaskCase letterCase = MaskCase::AsTyped;
    char literal = 0; // literals: the character shown
};

class EditMask {
public:
    EditMask() = default;
    explicit EditMask(const std::string& mask);

    const std::string& Text() const { return mask_; }
    bool Empty() const { return positions_.empty(); }
    const std::vector<MaskPosition>& Positions() const { return positions_; }
    size_t Length() const { return positions_.size(); }
    bool SaveLiterals() const { return saveLiterals_; }
    char Blank() const { return blank_; }
    bool LeadingBlanks() const { return leadingBlanks_; }

    bool IsEditable(size_t index) const { return index < positions_.size() && positions_[index].kind != MaskClass::Literal; }
    // The character a position takes for a typed one (case applied); 0 when it does not fit.
    char Accept(size_t index, char typed) const;

    // The text the edit shows with nothing entered: literals and blank characters.
    std::string EmptyEditText() const;
    // The value of an edit text: blanks become spaces; literals stay only when saved; the unfilled
    // optional positions at the end (or at the start, with "!") are left out when literals are not saved.
    std::string ValueOf(const std::string& editText) const;
    // The edit text for a value: its characters fill the positions in order (a saved literal in the
    // value is skipped where the mask has it); characters that do not fit leave their position blank.
    std::string EditTextOf(const std::string& value) const;
    // True when every required position holds a character.
    bool IsComplete(const std::string& editText) const;

    // The first editable position at or after index (Length() when none), and the last before it
    // (npos when none).
    size_t NextEditable(size_t index) const;
    size_t PreviousEditable(size_t index) const;

    // Typing: puts a character at the first editable position at or after caret. Returns false (and
    // changes nothing) when the character does not fit there; otherwise caret moves behind it, past
    // the literals that follow.
    bool Type(std::string& editText, size_t& caret, char typed) const;
    // Clears the positions [start, end) back to blanks (literals stay).
    void Clear(std::string& editText, size_t start, size_t end) const;

private:
    std::string mask_;
    std::vector<MaskPosition> positions_;
    bool saveLiterals_ = true;
    char blank_ = '_';
    bool leadingBlanks_ = false;
};

} // namespace ui
