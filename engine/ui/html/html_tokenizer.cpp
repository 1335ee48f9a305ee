/*
 * Cuts a page into text and tags in one forward pass. Next looks at the character at pos_ and
 * hands over to ReadTag, ReadRawText or a skipping helper, each of which leaves pos_ just behind
 * what it used. ReadTag sets rawElement_ when it opens a text-only element, and that makes the
 * following call of Next read the content as one text up to the end tag. Limits cut what is
 * stored, not what is consumed. The page is held by reference and must outlive the tokenizer.
 */
#include "ui/html/html_tokenizer.h"

#include "ui/html/html_text.h"

namespace ui::html {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsRawTextElement(const std::string& name) { return name == "script" || name == "style"; }
// Elements whose content is text only (no tags), though its references are decoded.
bool IsTextOnlyElement(const std::string& name) {
    return IsRawTextElement(name) || name == "title" || name == "textarea" || name == "xmp";
}

} // namespace

std::string Token::Attribute(const std::string& attributeName, bool* present) const {
    for (const auto& [key, value] : attributes) {
        if (key == attributeName) {
            if (present) *present = true;
            return value;
        }
    }
    if (present) *present = false;
    return {};
}

Token Tokenizer::Next() {
    // A default Token has kind End, so calls after the end keep returning End.
    if (pos_ >= page_.size()) return {};
    if (!rawElement_.empty()) return ReadRawText();
    for (;;) {
        if (pos_ >= page_.size()) return {};
        if (page_[pos_] != '<') break;
        char next = pos_ + 1 < page_.size() ? page_[pos_ + 1] : '\0';
        if (next == '!') {
            if (page_.compare(pos_, 4, "<!--") == 0) SkipComment();
            else SkipDeclaration();
            continue;
        }
        if (next == '?') {
            SkipDeclaration();
            continue;
        }
        if (IsLetter(next) || (next == '/' && pos_ + 2 < page_.size() && IsLetter(page_[pos_ + 2]))) return ReadTag();
        break; // a "<" that starts no tag is text
    }
    // Text up to the next "<" that could start markup (the first character is always taken).
    size_t end = pos_ + 1;
    while (end < page_.size() && page_[end] != '<') ++end;
    // A "<" that opens no tag ends the text before it and starts a text of its own: "a < b" comes
    // as "a " and "< b".
    Token token;
    token.kind = TokenKind::Text;
    token.text = DecodeCharacterReferences(page_.substr(pos_, end - pos_));
    pos_ = end;
    return token;
}

void Tokenizer::SkipComment() {
    size_t end = page_.find("-->", pos_ + 4);
    // A comment that is never closed swallows the rest of the page.
    pos_ = end == std::string::npos ? page_.size() : end + 3;
}

void Tokenizer::SkipDeclaration() {
    size_t end = page_.find('>', pos_ + 1);
    pos_ = end == std::string::npos ? page_.size() : end + 1;
}

void Tokenizer::SkipSpace() {
    while (pos_ < page_.size() && IsSpace(page_[pos_])) ++pos_;
}

std::string Tokenizer::ReadName() {
    std::string name;
    while (pos_ < page_.size()) {
        char c = page_[pos_];
        if (IsSpace(c) || c == '>' || c == '/' || c == '=') break;
        // Characters beyond the limit are dropped but still stepped over; otherwise the tail of a
        // long name would be read as another name.
        if (name.size() < MaxNameLength) name += Lower(c);
        ++pos_;
    }
    return name;
}

std::string Tokenizer::ReadAttributeValue() {
    std::string value;
    if (pos_ >= page_.size()) return value;
    char quote = page_[pos_];
    if (quote == '"' || quote == '\'') {
        size_t end = page_.find(quote, pos_ + 1);
        if (end == std::string::npos) end = page_.size();
        // The cut comes before decoding, so the limit counts bytes as written in the page, not as
        // decoded.
        value = page_.substr(pos_ + 1, std::min(end - pos_ - 1, MaxAttributeValue));
        pos_ = end < page_.size() ? end + 1 : end;
    } else {
        size_t start = pos_;
        while (pos_ < page_.size() && !IsSpace(page_[pos_]) && page_[pos_] != '>') ++pos_;
        value = page_.substr(start, std::min(pos_ - start, MaxAttributeValue));
    }
    return DecodeCharacterReferences(value);
}

Token Tokenizer::ReadTag() {
    Token token;
    ++pos_; // "<"
    token.kind = TokenKind::StartTag;
    // Next has checked that a letter or "/" follows the "<", so this index lies inside the page.
    if (page_[pos_] == '/') {
        token.kind = TokenKind::EndTag;
        ++pos_;
    }
    token.name = ReadName();
    for (;;) {
        SkipSpace();
        if (pos_ >= page_.size()) break;
        char c = page_[pos_];
        if (c == '>') {
            ++pos_;
            break;
        }
        if (c == '/') {
            ++pos_;
            // Only a "/" right before the ">" closes the element; others are skipped like space.
            if (pos_ < page_.size() && page_[pos_] == '>') token.selfClosing = true;
            continue;
        }
        size_t before = pos_;
        std::string attributeName = ReadName();
        SkipSpace();
        std::string value;
        if (pos_ < page_.size() && page_[pos_] == '=') {
            ++pos_;
            SkipSpace();
            value = ReadAttributeValue();
        }
        if (pos_ == before) ++pos_; // a lone "=" or the like: step over it
        bool known = false;
        token.Attribute(attributeName, &known);
        // The first of two attributes with the same name wins. End tags have theirs read, to find
        // the ">", but not kept.
        if (!attributeName.empty() && !known && token.attributes.size() < MaxAttributes && token.kind == TokenKind::StartTag)
            token.attributes.emplace_back(std::move(attributeName), std::move(value));
    }
    // A self-closed element has no content, so "<title/>" must not turn the following markup into
    // text.
    if (token.kind == TokenKind::StartTag && !token.selfClosing && IsTextOnlyElement(token.name)) rawElement_ = token.name;
    return token;
}

Token Tokenizer::ReadRawText() {
    // Up to "</name" (any case) or the end of the page.
    size_t end = pos_;
    for (;;) {
        end = page_.find("</", end);
        if (end == std::string::npos) {
            end = page_.size();
            break;
        }
        size_t k = 0;
        while (k < rawElement_.size() && end + 2 + k < page_.size() && Lower(page_[end + 2 + k]) == rawElement_[k]) ++k;
        if (k == rawElement_.size()) break;
        end += 2;
    }
    Token token;
    token.kind = TokenKind::Text;
    std::string raw = page_.substr(pos_, end - pos_);
    token.text = IsRawTextElement(rawElement_) ? raw : DecodeCharacterReferences(raw);
    // Cleared before the call of Next below, which would otherwise come straight back here. For
    // "<script></script>" the text is empty and that call returns the end tag.
    rawElement_.clear();
    pos_ = end;
    if (token.text.empty()) return Next();
    return token;
}

} // namespace ui::html
