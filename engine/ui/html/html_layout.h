// Lays a document out for a given width: words broken into lines, list markers and indents, images on
// the text's base line, and the rectangles of the links (hot spots). Measuring is left to the caller
// (GDI in the viewer, fixed widths in tests), so this code has no windows.h.
#pragma once

#include "ui/html/html_document.h"

#include <string>
#include <vector>

namespace ui::html {

class Measurer {
public:
    virtual ~Measurer() = default;
    virtual int TextWidth(const std::string& utf8, const InlineStyle& style) = 0;
    virtual int Ascent(const InlineStyle& style) = 0;
    virtual int Descent(const InlineStyle& style) = 0;
    // The natural size of a document image; false when it cannot be shown (then its alternative text is).
    virtual bool ImageSize(int image, int& width, int& height) = 0;
};

enum class FragmentKind { Text, Image, Marker, Rule };

struct Fragment {
    FragmentKind kind = FragmentKind::Text;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
    InlineStyle style;
    int image = -1;
};

struct Layout {
    std::vector<Fragment> fragments;
    std::vector<int> blockTops; // per document block
    int width = 0, height = 0;

    // The link under a point, or -1.
    int LinkAt(int x, int y) const;
    // The top of the block an anchor marks, or -1 when the document has no such anchor.
    int AnchorTop(const Document& document, const std::string& name) const;
};

struct LayoutOptions {
    int width = 0;              // the width to fill, margins included
    int marginWidth = 10, marginHeight = 5;
    size_t maxFragments = 200000; // a page beyond this shows its start
};

Layout LayOut(const Document& document, Measurer& measurer, const LayoutOptions& options);

} // namespace ui::html
