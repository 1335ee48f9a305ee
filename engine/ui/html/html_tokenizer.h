// Splits an HTML page into text and tags. Forgiving as browsers are: broken markup gives text or a
// partial tag, never an error. Comments, declarations and processing instructions are dropped; the
// content of script and style elements comes as one raw text that the caller throws away; character
// references are decoded in text and attribute values. Bounded: names, values and attribute counts are
// cut at fixed sizes, and every call consumes input, so a hostile page costs linear time.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ui::html {

enum class TokenKind { Text, StartTag, EndTag, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string name; // tags: lower-case element name
    std::vector<std::pair<std::string, std::string>> attributes; // lower-case names, decoded values
    std::string text; // text: decoded characters (raw for script and style content)
    bool selfClosing = false;

    // The value of an attribute, or "" when absent; *present tells which.
    std::string Attribute(const std::string& name, bool* present = nullptr) const;
};

class Tokenizer {
public:
    static constexpr size_t MaxNameLength = 64;
    static constexpr size_t MaxAttributes = 64;
    static constexpr size_t MaxAttributeValue = 32 * 1024;

    explicit Tokenizer(const std::string& utf8Page) : page_(utf8Page) {}
    // The next token; TokenKind::End once the page is consumed.
    Token Next();

private:
    Token ReadTag();
    Token ReadRawText();
    void SkipComment();
    void SkipDeclaration();
    std::string ReadName();
    std::string ReadAttributeValue();
    void SkipSpace();

    const std::string& page_;
    size_t pos_ = 0;
    std::string rawElement_; // set after <script>, <style>, <title>, <textarea>: read up to its end tag
};

} // namespace ui::html
