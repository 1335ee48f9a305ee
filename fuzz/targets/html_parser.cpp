// Fuzz entry for the HTML viewer's page reader and layout: any bytes must read and lay out without a
// crash, a hang or a read outside the page.
#include "ui/html/html_document.h"
#include "ui/html/html_layout.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Widths from the text's length, so long words and narrow pages are exercised.
struct LengthMeasurer : ui::html::Measurer {
    int TextWidth(const std::string& text, const ui::html::InlineStyle& style) override {
        return static_cast<int>(text.size()) * (style.heading ? 9 : 6);
    }
    int Ascent(const ui::html::InlineStyle& style) override { return style.heading ? 14 : 9; }
    int Descent(const ui::html::InlineStyle&) override { return 3; }
    bool ImageSize(int image, int& width, int& height) override {
        if (image % 3 == 0) return false;
        width = 40 * image;
        height = 30;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string page(reinterpret_cast<const char*>(data), size);
    ui::html::ParseLimits limits;
    limits.maxPageBytes = 64 * 1024;
    ui::html::Document document = ui::html::ParseHtml(page, limits);
    LengthMeasurer measurer;
    ui::html::LayoutOptions options;
    options.width = size > 0 ? 20 + data[0] * 2 : 100;
    ui::html::Layout layout = ui::html::LayOut(document, measurer, options);
    for (const ui::html::Anchor& anchor : document.anchors) layout.AnchorTop(document, anchor.name);
    layout.LinkAt(options.width / 2, layout.height / 2);
    (void)ui::html::PlainText(document);
    return 0;
}
