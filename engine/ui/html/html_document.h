// The document model of the HTML viewer: a page read into blocks (paragraphs, headings, list items,
// preformatted text, rules) of styled inline items (text, images, line breaks), with the page's title,
// links, anchors and meta refresh. Reading never fails: broken markup gives a sensible document, and
// the limits below bound what a hostile page can cost. No windows.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ui::html {

struct InlineStyle {
    bool bold = false, italic = false, underline = false, monospace = false;
    int heading = 0; // 1..6 inside a heading, else 0
    int link = -1;   // index into Document::links
    bool operator==(const InlineStyle& o) const {
        return bold == o.bold && italic == o.italic && underline == o.underline && monospace == o.monospace &&
               heading == o.heading && link == o.link;
    }
    bool operator!=(const InlineStyle& o) const { return !(*this == o); }
};

enum class ItemKind { Text, Image, Break };

struct InlineItem {
    ItemKind kind = ItemKind::Text;
    std::string text; // UTF-8; runs of white space already collapsed outside preformatted blocks
    InlineStyle style;
    int image = -1; // index into Document::images
};

struct ImageRef {
    std::string source; // as written in the page (references decoded)
    std::string alt;
    int width = 0, height = 0; // as declared; 0 when not given
};

enum class BlockKind { Paragraph, Heading, ListItem, Preformatted, Rule };

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    int level = 0;      // headings: 1..6
    int indent = 0;     // list nesting depth
    std::string marker; // list items: "\xE2\x80\xA2" (a bullet) or "3."
    bool gapBefore = true;
    std::vector<InlineItem> items;
};

struct Anchor {
    std::string name;
    size_t block = 0;
};

struct MetaRefresh {
    bool present = false;
    int delay = 0;   // seconds
    std::string url; // as written; may be empty (reload)
};

struct Document {
    std::string title;
    std::vector<Block> blocks;
    std::vector<std::string> links; // hrefs as written
    std::vector<ImageRef> images;
    std::vector<Anchor> anchors;
    MetaRefresh refresh;
    bool truncated = false; // the page was longer than MaxPageBytes; its start is shown
};

struct ParseLimits {
    size_t maxPageBytes = 1024 * 1024;
    size_t maxNesting = 100;   // open inline elements and lists that still change the style
    size_t maxListIndent = 8;  // deeper lists keep this indent
    size_t maxImages = 256;    // further images show their alternative text
    size_t maxTitle = 1024;
};

// Reads a page (bytes as stored: UTF-8 or Windows-1252).
Document ParseHtml(const std::string& bytes, const ParseLimits& limits = {});

// Reads the content attribute of a refresh meta element ("5; URL=next.htm"); false when it does not
// start with a delay.
bool ParseRefreshContent(const std::string& content, int& delay, std::string& url);

// The whole text of a document, one block a line (tests and accessibility).
std::string PlainText(const Document& document);

} // namespace ui::html
