/*
 * Turns the bytes of a page into a Document in one forward pass. ParseHtml cuts them to the size
 * limit, converts them to UTF-8 and feeds the tokens to a Builder in page order. The Builder is a
 * state machine: a stack of open elements gives the current style, a stack of lists gives indent
 * and numbering, and a pointer to the open block says where text goes. Each tag changes that state
 * for the text after it. Title white space and blanks at line ends are tidied after the last
 * token, when it is known what follows them.
 */
#include "ui/html/html_document.h"

#include "ui/html/html_text.h"
#include "ui/html/html_tokenizer.h"
#include "base/text_compare.h"

#include <algorithm>
#include <cstdlib>

namespace ui::html {

namespace {

const char* const Bullet = "\xE2\x80\xA2";

// The UTF-8 bytes of a non-breaking space are not in this set, so such spaces survive collapsing
// and trimming.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }


// Writes a pending blank when the next visible character or the end is reached, so a run at either
// edge stays as one blank: "  a \n b " gives " a b ". The edges must stay because Text needs them
// to keep words apart across tags, as in "a <b>b</b>".
std::string CollapseSpace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (char c : text) {
        if (IsSpace(c)) {
            space = true;
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    if (space) out += ' ';
    return out;
}

// Both loops stop where the ends meet, so an all-blank string gives an empty one.
std::string Trim(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && IsSpace(text[start])) ++start;
    while (end > start && IsSpace(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// Gives 0 unless the value starts with a digit, so "", "-5" and "auto" read like a missing
// attribute. Trailing text is ignored: "120px" gives 120.
int AttributeNumber(const Token& token, const char* name) {
    std::string value = Trim(token.Attribute(name));
    if (value.empty() || value[0] < '0' || value[0] > '9') return 0;
    // Six characters at most reach strtol, so the number fits a long on every platform; "1234567"
    // is read as 123456 and then clamped to 10000.
    long n = std::strtol(value.substr(0, 6).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp(n, 0L, 10000L));
}

// The first bytes say whether the page declares UTF-8 ("charset=utf-8" in a meta element).
bool DeclaresUtf8(const std::string& bytes) {
    // The search runs on the raw bytes, because the answer is needed before the page can be
    // converted. Lower case makes "UTF-8" and "utf-8" match alike.
    std::string head = AsciiLowerCase(bytes.substr(0, 2048));
    // A "charset" followed by something else does not end the search; it goes on behind that word
    // until the head is used up.
    for (size_t at = head.find("charset"); at != std::string::npos; at = head.find("charset", at + 7)) {
        size_t k = at + 7;
        while (k < head.size() && (IsSpace(head[k]) || head[k] == '=' || head[k] == '"' || head[k] == '\'')) ++k;
        if (head.compare(k, 5, "utf-8") == 0 || head.compare(k, 4, "utf8") == 0) return true;
    }
    return false;
}

// A blank before a line break or at the end of a block shows nothing.
void TrimLineEnds(Block& block) {
    // An item whose blanks are all removed stays in the block as an empty text, so the block still
    // counts as having content.
    for (size_t i = 0; i < block.items.size(); ++i) {
        bool lineEnd = i + 1 == block.items.size() || block.items[i + 1].kind == ItemKind::Break;
        InlineItem& item = block.items[i];
        if (lineEnd && item.kind == ItemKind::Text && block.kind != BlockKind::Preformatted)
            while (!item.text.empty() && item.text.back() == ' ') item.text.pop_back();
    }
}

// What a tag does to the Builder. Ignored affects the tag alone: text inside an unknown element
// still flows into the page. A table row is a Block and its columns are Cells, so a row reads as
// one paragraph.
enum class Role { Ignored, Inline, Block, Heading, List, ListItem, Pre, Break, Rule, Image, Cell };

// Names are compared exactly, so they must come in lower case. Tags such as title, script and meta
// give Ignored here because the Builder handles them by name.
Role RoleOf(const std::string& name) {
    static const char* const inlineTags[] = {"b", "strong", "i", "em", "cite", "var", "dfn", "u", "ins", "a",
                                             "tt", "code", "kbd", "samp", "span", "font", "small", "big", "sub",
                                             "sup", "abbr", "acronym", "label", "q"};
    static const char* const blockTags[] = {"p", "div", "center", "blockquote", "address", "table", "tr", "dl",
                                            "dt", "dd", "form", "section", "article", "header", "footer", "nav",
                                            "main", "aside", "figure", "figcaption", "fieldset", "caption",
                                            "body", "noscript"};
    for (const char* t : inlineTags)
        if (name == t) return Role::Inline;
    for (const char* t : blockTags)
        if (name == t) return Role::Block;
    // "hr" also has two characters starting with h, but 'r' is outside 1 to 6, so it passes on to
    // the Rule test below.
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return Role::Heading;
    if (name == "ul" || name == "ol" || name == "menu" || name == "dir") return Role::List;
    if (name == "li") return Role::ListItem;
    if (name == "pre" || name == "xmp" || name == "listing" || name == "textarea") return Role::Pre;
    if (name == "br") return Role::Break;
    if (name == "hr") return Role::Rule;
    if (name == "img") return Role::Image;
    if (name == "td" || name == "th") return Role::Cell;
    return Role::Ignored;
}

class Builder {
public:
    Builder(Document& doc, const ParseLimits& limits) : doc_(doc), limits_(limits) {}

    // Whatever is neither text nor a start tag is handled as an end tag, so the caller has to stop
    // at TokenKind::End, as ParseHtml does.
    void Feed(const Token& token) {
        if (token.kind == TokenKind::Text) return Text(token.text);
        const std::string& name = token.name;
        if (token.kind == TokenKind::StartTag) Start(token, name);
        else End(name);
    }

private:
    // Keeps the complete style and not just the change, so dropping entries from the stack is
    // enough to restore the outer style.
    struct Open {
        std::string name;
        InlineStyle style; // the style inside this element
    };
    // The counter holds the number last given out; a list item raises it before use, so the first
    // marker is "1.".
    struct List {
        bool ordered = false;
        int counter = 0;
    };

    InlineStyle Current() const { return open_.empty() ? InlineStyle{} : open_.back().style; }

    void Start(const Token& token, const std::string& name) {
        // While inHead_ is set, Text drops what it gets. Besides </head> and <body>, any start tag
        // that brings content clears the flag, so a page that leaves both out still shows its
        // text.
        if (name == "head") inHead_ = true;
        if (name == "body") inHead_ = false;
        if (name == "title") {
            pendingTitle_ = true;
            return;
        }
        if (name == "script" || name == "style") {
            skipText_ = true;
            return;
        }
        if (name == "meta") return Meta(token);
        if (name == "a") Anchors(token);
        else if (!token.Attribute("id").empty()) AddAnchor(token.Attribute("id"));
        switch (RoleOf(name)) {
        case Role::Inline: {
            // Starts from a copy of the surrounding style, so <b><i> gives bold italic. Tags
            // without a style of their own, such as span, are pushed too, so that their end tag
            // also closes what was left open inside them.
            InlineStyle style = Current();
            if (name == "b" || name == "strong") style.bold = true;
            if (name == "i" || name == "em" || name == "cite" || name == "var" || name == "dfn") style.italic = true;
            if (name == "u" || name == "ins") style.underline = true;
            if (name == "tt" || name == "code" || name == "kbd" || name == "samp") style.monospace = true;
            if (name == "a") {
                // Tells <a name="x">, which is just an anchor, from <a href="">, which is a link
                // with an empty target.
                bool hasHref = false;
                std::string href = Trim(token.Attribute("href", &hasHref));
                if (hasHref) {
                    style.link = static_cast<int>(doc_.links.size());
                    doc_.links.push_back(href);
                }
            }
            Push(name, style);
            break;
        }
        case Role::Block:
            inHead_ = false;
            // The body element opens no block of its own. Containers such as div start a new
            // paragraph but ask for no gap; they get one if the block before them left nextGap_
            // set.
            if (name != "body") NewBlock(BlockKind::Paragraph, name == "p" || name == "blockquote" || name == "table");
            break;
        case Role::Heading: {
            inHead_ = false;
            int level = name[1] - '0';
            NewBlock(BlockKind::Heading, true).level = level;
            InlineStyle style = Current();
            style.heading = level;
            style.bold = true;
            Push(name, style);
            break;
        }
        case Role::List:
            inHead_ = false;
            // Nothing is recorded past maxNesting, so items of a deeper list count on in the last
            // list recorded.
            if (lists_.size() < limits_.maxNesting) lists_.push_back({name == "ol", 0});
            // Text placed directly in the list, before its first item, must not join the paragraph
            // in front of it.
            block_ = nullptr;
            listStart_ = true;
            break;
        case Role::ListItem: {
            inHead_ = false;
            // An item outside any list is shown as a bullet at indent 1, using this throwaway
            // list.
            List fallback;
            List& list = lists_.empty() ? fallback : lists_.back();
            // The gap belongs to the first item of an outermost list. In a nested list size() is 2
            // or more, so its first item follows its parent closely.
            Block& b = NewBlock(BlockKind::ListItem, listStart_ && lists_.size() <= 1);
            b.indent = static_cast<int>(std::min(std::max<size_t>(lists_.size(), 1), limits_.maxListIndent));
            // The counter is raised through a reference into lists_, so numbering goes on after a
            // nested list closes: "1.", "2.", then "3.".
            b.marker = list.ordered ? std::to_string(++list.counter) + "." : Bullet;
            listStart_ = false;
            break;
        }
        case Role::Pre: {
            inHead_ = false;
            NewBlock(BlockKind::Preformatted, true);
            InlineStyle style = Current();
            style.monospace = true;
            Push(name, style);
            pre_ = true;
            break;
        }
        case Role::Break:
            inHead_ = false;
            // A break carries the current style because the layout takes the height of an empty
            // line from it.
            Target().items.push_back({ItemKind::Break, {}, Current(), -1});
            break;
        case Role::Rule:
            inHead_ = false;
            NewBlock(BlockKind::Rule, true);
            block_ = nullptr;
            break;
        case Role::Image:
            inHead_ = false;
            Image(token);
            break;
        case Role::Cell:
            // Going through Text keeps the separator from doubling an existing blank, and the
            // first cell of a row adds none because the row's block is still empty.
            if (block_ && !block_->items.empty()) Text(" ");
            break;
        case Role::Ignored:
            break;
        }
    }

    void End(const std::string& name) {
        if (name == "head") inHead_ = false;
        if (name == "title") pendingTitle_ = false;
        if (name == "script" || name == "style") skipText_ = false;
        switch (RoleOf(name)) {
        case Role::Inline:
            Pop(name);
            break;
        case Role::Heading:
        case Role::Pre:
            Pop(name);
            pre_ = false;
            // A heading inside a <pre> comes here too, so the flag is worked out again from what
            // remains open: after <pre><h2>x</h2> the text is still preformatted.
            for (const Open& o : open_)
                if (RoleOf(o.name) == Role::Pre) pre_ = true;
            block_ = nullptr;
            nextGap_ = true;
            break;
        case Role::Block:
            block_ = nullptr;
            // The gap is handed on to whichever block comes next, since that block may be a div or
            // plain text that asks for none.
            nextGap_ = name == "p" || name == "blockquote" || name == "table";
            break;
        case Role::List:
            if (!lists_.empty()) lists_.pop_back();
            block_ = nullptr;
            // Closing an inner list returns to the outer one without a gap; closing the outermost
            // one asks for it.
            nextGap_ = lists_.empty();
            break;
        case Role::ListItem:
            block_ = nullptr;
            break;
        default:
            break;
        }
    }

    // Past maxNesting the element is not stored, and its text takes the style of the innermost
    // stored one. This bounds the stack that Pop and End search.
    void Push(const std::string& name, const InlineStyle& style) {
        if (open_.size() < limits_.maxNesting) open_.push_back({name, style});
    }

    // Closes the nearest open element of that name and everything opened inside it.
    void Pop(const std::string& name) {
        // For <b><i>x</b>y the search passes i at index 1, finds b at 0 and cuts the stack to 0,
        // so y is plain. An end tag without a match leaves the stack as it is.
        for (size_t i = open_.size(); i-- > 0;) {
            if (open_[i].name == name) {
                open_.resize(i);
                return;
            }
        }
    }

    // The returned reference holds until the next block is added, as that may move the whole
    // vector. A rule leaves no open block, because text after it belongs in a new paragraph.
    Block& NewBlock(BlockKind kind, bool gap) {
        doc_.blocks.push_back(Block{});
        Block& b = doc_.blocks.back();
        b.kind = kind;
        b.gapBefore = gap || nextGap_;
        nextGap_ = false;
        block_ = kind == BlockKind::Rule ? nullptr : &b;
        return b;
    }

    // The block that inline content goes into: the open one, or a new paragraph.
    Block& Target() {
        if (!block_) NewBlock(pre_ ? BlockKind::Preformatted : BlockKind::Paragraph, false);
        return *block_;
    }

    // The order of the tests matters: the title is collected before the inHead_ test, which would
    // otherwise drop it, and script or style text is dropped before anything can store it.
    void Text(const std::string& raw) {
        if (skipText_) return;
        if (pendingTitle_) {
            // One title may arrive in several pieces, so each is cut to the room left. The limit
            // counts bytes before white space is collapsed.
            if (doc_.title.size() < limits_.maxTitle) doc_.title += raw.substr(0, limits_.maxTitle - doc_.title.size());
            return;
        }
        if (inHead_) return;
        if (pre_) return PreText(raw);
        std::string text = CollapseSpace(raw);
        if (text.empty()) return;
        if (text == " " && !block_) return; // white space between blocks
        Block& b = Target();
        // No space at the start of a line or after another space.
        bool atLineStart = b.items.empty() || b.items.back().kind == ItemKind::Break;
        bool afterSpace = !b.items.empty() && b.items.back().kind == ItemKind::Text && !b.items.back().text.empty() &&
                          b.items.back().text.back() == ' ';
        // The text starts with one blank at most after collapsing, so erasing one character is
        // enough. "a " followed by "<b> b</b>" gives "a " and "b", which keeps a single blank
        // between them.
        if ((atLineStart || afterSpace) && text[0] == ' ') text.erase(0, 1);
        if (text.empty()) return;
        AppendText(b, text);
    }

    void PreText(const std::string& raw) {
        Block& b = Target();
        std::string line;
        for (size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            // Dropped so that a CR LF pair counts as one line break.
            if (c == '\r') continue;
            if (c == '\n') {
                // The line break right after <pre> is not part of the text.
                if (!line.empty() || !b.items.empty()) {
                    if (!line.empty()) AppendText(b, line);
                    b.items.push_back({ItemKind::Break, {}, Current(), -1});
                }
                line.clear();
                continue;
            }
            // Fills up to the next multiple of 8: with "ab" in the line, 8 - 2 % 8 adds six
            // blanks. At a multiple of 8 it adds a full eight.
            if (c == '\t') line.append(8 - line.size() % 8, ' ');
            else line += c;
        }
        if (!line.empty()) AppendText(b, line);
    }

    // Neighbouring text of equal style is merged, so "a<span>b</span>" becomes one item "ab". The
    // link index is part of the style, so two links side by side stay apart. Callers pass text
    // that is not empty.
    void AppendText(Block& b, const std::string& text) {
        InlineStyle style = Current();
        if (!b.items.empty() && b.items.back().kind == ItemKind::Text && b.items.back().style == style)
            b.items.back().text += text;
        else
            b.items.push_back({ItemKind::Text, text, style, -1});
    }

    void Image(const Token& token) {
        ImageRef ref;
        ref.source = Trim(token.Attribute("src"));
        ref.alt = CollapseSpace(token.Attribute("alt"));
        ref.width = AttributeNumber(token, "width");
        ref.height = AttributeNumber(token, "height");
        Block& b = Target();
        // An image without a source, or one past the limit, becomes ordinary text in the line if
        // it has an alternative text, and takes no place in doc_.images.
        if (doc_.images.size() >= limits_.maxImages || ref.source.empty()) {
            if (!ref.alt.empty()) AppendText(b, ref.alt);
            return;
        }
        doc_.images.push_back(ref);
        // The index refers to the entry just added. The item keeps the alternative text as well,
        // for PlainText and for a layout that can get no image size.
        b.items.push_back({ItemKind::Image, ref.alt, Current(), static_cast<int>(doc_.images.size() - 1)});
    }

    void Anchors(const Token& token) {
        std::string name = token.Attribute("name");
        if (name.empty()) name = token.Attribute("id");
        if (!name.empty()) AddAnchor(name);
    }

    // With no block open, the index is the number of blocks so far, which is the place of the next
    // one. If none follows, it equals the final count, and Layout::AnchorTop answers with the page
    // height.
    void AddAnchor(const std::string& name) {
        // The anchor marks the block that holds what follows it.
        size_t block = block_ ? static_cast<size_t>(block_ - doc_.blocks.data()) : doc_.blocks.size();
        doc_.anchors.push_back({name, block});
    }

    // The first refresh that can be read wins. One that fails to parse leaves present unset, so a
    // later meta element still has its chance.
    void Meta(const Token& token) {
        if (doc_.refresh.present || AsciiLowerCase(Trim(token.Attribute("http-equiv"))) != "refresh") return;
        int delay = 0;
        std::string url;
        if (!ParseRefreshContent(token.Attribute("content"), delay, url)) return;
        doc_.refresh = {true, delay, url};
    }

    Document& doc_;
    const ParseLimits& limits_;
    std::vector<Open> open_;
    std::vector<List> lists_;
    Block* block_ = nullptr; // stays valid: it is always the last block, and blocks only grow at the end
    bool inHead_ = false, pendingTitle_ = false, skipText_ = false, pre_ = false, listStart_ = false, nextGap_ = false;
};

} // namespace

// On false, delay and url are left untouched. On true, url may be empty, as for "5". "5;
// URL=next.htm" gives 5 and "next.htm".
bool ParseRefreshContent(const std::string& content, int& delay, std::string& url) {
    size_t i = 0;
    while (i < content.size() && IsSpace(content[i])) ++i;
    if (i >= content.size() || content[i] < '0' || content[i] > '9') return false;
    long value = 0;
    // The cap is applied after each digit, so value stays at 86400 or below and a long row of
    // digits cannot overflow.
    for (; i < content.size() && content[i] >= '0' && content[i] <= '9'; ++i) value = std::min(value * 10 + (content[i] - '0'), 86400L);
    while (i < content.size() && (content[i] == '.' || (content[i] >= '0' && content[i] <= '9'))) ++i; // fraction
    delay = static_cast<int>(value);
    url.clear();
    while (i < content.size() && (IsSpace(content[i]) || content[i] == ';' || content[i] == ',')) ++i;
    std::string rest = content.substr(i);
    if (AsciiLowerCase(rest.substr(0, 3)) == "url") {
        size_t k = 3;
        while (k < rest.size() && IsSpace(rest[k])) ++k;
        // Without the equals sign the letters are part of the address, so "5; urls.htm" keeps
        // "urls.htm" whole.
        if (k < rest.size() && rest[k] == '=') {
            ++k;
            while (k < rest.size() && IsSpace(rest[k])) ++k;
            rest = rest.substr(k);
        }
    }
    rest = Trim(rest);
    if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
        // Text after the closing quote is dropped; if that quote is missing, the address runs to
        // the end.
        size_t close = rest.find(rest[0], 1);
        rest = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    url = Trim(rest);
    return true;
}

Document ParseHtml(const std::string& bytes, const ParseLimits& limits) {
    Document doc;
    std::string page = bytes.size() > limits.maxPageBytes ? bytes.substr(0, limits.maxPageBytes) : bytes;
    doc.truncated = bytes.size() > limits.maxPageBytes;
    std::string text = PageTextToUtf8(page, DeclaresUtf8(page));
    Tokenizer tokenizer(text);
    Builder builder(doc, limits);
    for (Token token = tokenizer.Next(); token.kind != TokenKind::End; token = tokenizer.Next()) builder.Feed(token);
    // Done once here and not per token, because a run of white space can span two pieces of the
    // title.
    doc.title = Trim(CollapseSpace(doc.title));
    for (Block& block : doc.blocks) TrimLineEnds(block);
    return doc;
}

// Indents and gaps are left out. Blocks that give no text at the very start add no empty lines,
// because the separator waits until something has been written.
std::string PlainText(const Document& document) {
    std::string out;
    for (const Block& b : document.blocks) {
        if (!out.empty()) out += '\n';
        if (b.kind == BlockKind::Rule) out += "----";
        if (!b.marker.empty()) out += b.marker + " ";
        for (const InlineItem& item : b.items) {
            if (item.kind == ItemKind::Break) out += '\n';
            else if (item.kind == ItemKind::Image) out += "[" + item.text + "]";
            else out += item.text;
        }
    }
    return out;
}

} // namespace ui::html
