/*
 * Places a Document's blocks from top to bottom as Fragments with absolute positions. LayOut works
 * out each block's edges and passes its items to a LineBuilder, which gathers pieces in a pending
 * line and moves them to the Layout once the line's tallest piece is known. Rules and list markers
 * skip the pending line and are stored directly. blockTops gets one entry per block in document
 * order, which lets AnchorTop turn an anchor's block index into a position, while LinkAt searches
 * the fragments.
 */
#include "ui/html/html_layout.h"

#include <algorithm>

namespace ui::html {

namespace {

// One line being filled: its pieces are placed once the line's height is known.
class LineBuilder {
public:
    LineBuilder(Layout& layout, Measurer& measurer, const LayoutOptions& options)
        : layout_(layout), measurer_(measurer), options_(options) {}

    // The line before must have been ended first, since pending pieces are not cleared here. At
    // least one unit of width is kept even when indents use up the page, so Available() is 1 or
    // more.
    void StartBlock(int left, int right, int top) {
        left_ = left;
        right_ = std::max(right, left + 1);
        y_ = top;
        x_ = left_;
    }

    int Y() const { return y_; }
    int Left() const { return left_; }
    int Available() const { return right_ - left_; }
    // Counts stored fragments, not pending ones, so EndLine has to ask again for each piece it
    // stores.
    bool Full() const { return layout_.fragments.size() >= options_.maxFragments; }

    void AddWord(const std::string& word, const InlineStyle& style, bool spaceAfter) {
        int width = measurer_.TextWidth(word, style);
        int spaceWidth = spaceAfter ? measurer_.TextWidth(" ", style) : 0;
        // A word wraps only when something stands before it on the line. One wider than the whole
        // line stays at the left edge and sticks out, as a new line would not help it.
        if (x_ + width > right_ && x_ > left_) EndLine(false);
        // Words follow each other in one fragment while the style stays and no space was dropped.
        if (!pending_.empty() && pending_.back().kind == FragmentKind::Text && pending_.back().style == style &&
            pending_.back().x + pending_.back().width == x_) {
            pending_.back().text += word;
            pending_.back().width += width;
        } else {
            Fragment f;
            f.kind = FragmentKind::Text;
            f.x = x_;
            f.width = width;
            f.text = word;
            f.style = style;
            f.height = measurer_.Ascent(style); // ascent until placed
            pending_.push_back(f);
            // A joined word needs no such call, because its style is equal and the line already
            // allows for its height.
            NoteText(style);
        }
        x_ += width;
        // With right_ at 100, a word ending at 98 and a blank of 4, the blank would reach 102, so
        // the line ends and the blank vanishes. Blanks before a <br> are removed by TrimLineEnds
        // beforehand; one that ended the line here would make the break add an empty line.
        if (spaceAfter && x_ + spaceWidth <= right_) {
            pending_.back().text += ' ';
            pending_.back().width += spaceWidth;
            x_ += spaceWidth;
        } else if (spaceAfter) {
            EndLine(false);
        }
    }

    void AddImage(int image, int width, int height, const InlineStyle& style) {
        if (width > Available()) { // too wide: shrunk to the line, keeping its shape
            // The height is worked out before width is overwritten: 800 by 600 in a line of 400
            // becomes 400 by 300. The product is taken in long long so that it cannot overflow an
            // int.
            height = static_cast<int>(static_cast<long long>(height) * Available() / std::max(width, 1));
            width = Available();
        }
        if (x_ + width > right_ && x_ > left_) EndLine(false);
        Fragment f;
        f.kind = FragmentKind::Image;
        f.x = x_;
        f.width = width;
        f.height = height;
        f.image = image;
        f.style = style;
        pending_.push_back(f);
        // An image stands on the baseline, so it raises the ascent alone. This has to follow the
        // wrap above, which resets the ascent for the new line.
        ascent_ = std::max(ascent_, height);
        x_ += width;
    }

    // Ends the current line; an empty line still takes a text line's height when forced (a <br>).
    void EndLine(bool forced, const InlineStyle* style = nullptr) {
        if (pending_.empty() && !forced) return;
        if (pending_.empty() && style) NoteText(*style);
        // All pieces share this baseline. With text of ascent 12 beside an image 40 high, the
        // baseline lies 40 below the line's top and the text starts at 28.
        int baseline = y_ + ascent_;
        for (Fragment& f : pending_) {
            if (f.kind == FragmentKind::Image) {
                f.y = baseline - f.height;
            } else {
                f.y = baseline - f.height; // height holds the ascent here
                f.height = f.height + measurer_.Descent(f.style);
            }
            // Trailing blanks are not part of what a click can hit.
            if (&f == &pending_.back() && f.kind == FragmentKind::Text && !f.text.empty() && f.text.back() == ' ') {
                f.text.pop_back();
                f.width = measurer_.TextWidth(f.text, f.style);
            }
            // Pieces beyond the limit are dropped, but y_ still moves on by the full line.
            if (!Full()) layout_.fragments.push_back(std::move(f));
        }
        pending_.clear();
        y_ = baseline + descent_;
        x_ = left_;
        ascent_ = descent_ = 0;
    }

private:
    void NoteText(const InlineStyle& style) {
        ascent_ = std::max(ascent_, measurer_.Ascent(style));
        descent_ = std::max(descent_, measurer_.Descent(style));
    }

    Layout& layout_;
    Measurer& measurer_;
    const LayoutOptions& options_;
    std::vector<Fragment> pending_;
    int left_ = 0, right_ = 0, x_ = 0, y_ = 0, ascent_ = 0, descent_ = 0;
};

// Cuts at single blanks: "a b" gives "a" with a blank after it, then "b" without. A blank at the
// start is passed as an empty word followed by a blank, so the space between two styles is kept.
void LayOutText(LineBuilder& lines, const InlineItem& item) {
    const std::string& text = item.text;
    size_t i = 0;
    while (i < text.size() && !lines.Full()) {
        size_t space = text.find(' ', i);
        size_t end = space == std::string::npos ? text.size() : space;
        if (end > i) lines.AddWord(text.substr(i, end - i), item.style, space != std::string::npos);
        else lines.AddWord("", item.style, true);
        i = end + 1;
    }
}

// Container tags leave empty blocks behind; these take neither height nor gap.
bool HasContent(const Block& block) { return block.kind == BlockKind::Rule || !block.items.empty(); }

} // namespace

Layout LayOut(const Document& document, Measurer& measurer, const LayoutOptions& options) {
    Layout layout;
    layout.width = options.width;
    LineBuilder lines(layout, measurer, options);
    const InlineStyle normal;
    int lineHeight = measurer.Ascent(normal) + measurer.Descent(normal);
    int gap = lineHeight * 3 / 4;
    int indentStep = std::max(lineHeight * 2, 16);
    int y = options.marginHeight;
    bool first = true;
    for (const Block& block : document.blocks) {
        // Skipped blocks need an entry as well, because anchors refer to blocks by index. For the
        // same reason a full layout continues the loop instead of leaving it.
        layout.blockTops.push_back(y);
        if (!HasContent(block) || lines.Full()) continue;
        // The first block shown already has the top margin above it.
        if (block.gapBefore && !first) y += gap;
        first = false;
        int left = options.marginWidth + block.indent * indentStep;
        int right = options.width - options.marginWidth;
        layout.blockTops.back() = y;
        if (block.kind == BlockKind::Rule) {
            Fragment rule;
            rule.kind = FragmentKind::Rule;
            rule.x = left;
            rule.y = y + lineHeight / 2;
            rule.width = std::max(right - left, 1);
            rule.height = 2;
            layout.fragments.push_back(rule);
            y += lineHeight;
            continue;
        }
        lines.StartBlock(left, right, y);
        if (!block.marker.empty()) {
            Fragment marker;
            marker.kind = FragmentKind::Marker;
            marker.text = block.marker;
            // front() needs at least one item, which HasContent ensures for a block that is not a
            // rule. The marker follows the look of the first item but is neither underlined nor
            // part of its link.
            marker.style = block.items.front().style;
            marker.style.link = -1;
            marker.style.underline = false;
            marker.width = measurer.TextWidth(block.marker, marker.style);
            // Hangs to the left of the text, ending half a line height before it: with left at 72,
            // a line height of 16 and a marker 10 wide, it starts at 54.
            marker.x = left - marker.width - lineHeight / 2;
            marker.y = y;
            marker.height = measurer.Ascent(marker.style) + measurer.Descent(marker.style);
            layout.fragments.push_back(marker);
        }
        bool preformatted = block.kind == BlockKind::Preformatted;
        for (const InlineItem& item : block.items) {
            if (lines.Full()) break;
            switch (item.kind) {
            case ItemKind::Break:
                lines.EndLine(true, &item.style);
                break;
            case ItemKind::Image: {
                int w = 0, h = 0;
                const ImageRef& ref = document.images[static_cast<size_t>(item.image)];
                // Declared sizes apply only once the measurer knows the image; until then its
                // alternative text is laid out. For an image of 200 by 100 with width 50 declared,
                // the height becomes 100 * 50 / 200 = 25.
                if (measurer.ImageSize(item.image, w, h)) {
                    // A declared size wins; one declared side scales the other.
                    if (ref.width && ref.height) w = ref.width, h = ref.height;
                    else if (ref.width && w) h = static_cast<int>(static_cast<long long>(h) * ref.width / w), w = ref.width;
                    else if (ref.height && h) w = static_cast<int>(static_cast<long long>(w) * ref.height / h), h = ref.height;
                    lines.AddImage(item.image, w, h, item.style);
                } else if (!item.text.empty()) {
                    InlineItem alt = item;
                    alt.kind = ItemKind::Text;
                    LayOutText(lines, alt);
                }
                break;
            }
            case ItemKind::Text:
                // The item goes in as a single word, so its blanks stay and it is not broken at
                // them, even when it runs past the right edge.
                if (preformatted) lines.AddWord(item.text, item.style, false);
                else LayOutText(lines, item);
                break;
            }
        }
        // Stores the last line, which has to happen before Y() is read. After a closing <br>
        // nothing is pending and no height is added.
        lines.EndLine(false);
        y = lines.Y();
    }
    layout.height = y + options.marginHeight;
    return layout;
}

// Right and bottom edges are excluded, so a point where two fragments meet belongs to one of them.
// Coordinates count from the top of the page, not of the visible part.
int Layout::LinkAt(int x, int y) const {
    for (const Fragment& f : fragments)
        if (f.style.link >= 0 && f.kind != FragmentKind::Marker && x >= f.x && x < f.x + f.width && y >= f.y &&
            y < f.y + f.height)
            return f.style.link;
    return -1;
}

// The document must be the one this layout was made from. The first anchor of a repeated name
// wins, and -1 means there is none.
int Layout::AnchorTop(const Document& document, const std::string& name) const {
    for (const Anchor& a : document.anchors) {
        if (a.name != name) continue;
        return a.block < blockTops.size() ? blockTops[a.block] : height;
    }
    return -1;
}

} // namespace ui::html
