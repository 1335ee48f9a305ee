// The HTML reader and layout without windows: these tests also build and run natively.
#include "ui/html/html_document.h"
#include "ui/html/html_layout.h"
#include "ui/html/html_text.h"
#include "ui/html/html_tokenizer.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <cstdint>
#include <string>

using namespace ui::html;

namespace {

// Every character 7 pixels wide, ascent 10, descent 3; image n is 20 x (10 + n) unless it is "missing".
struct FixedMeasurer : Measurer {
    // May stay null; then every image has a size, whatever its source is called.
    const Document* doc = nullptr;
    int TextWidth(const std::string& text, const InlineStyle& style) override {
        // Characters of a heading are 10 wide instead of 7, so heading and body text wrap at
        // different lengths.
        return static_cast<int>(text.size()) * (style.heading ? 10 : 7);
    }
    int Ascent(const InlineStyle& style) override { return style.heading ? 16 : 10; }
    int Descent(const InlineStyle&) override { return 3; }
    bool ImageSize(int image, int& w, int& h) override {
        // False tells the layout that the image has no size, which makes it show the alternative
        // text instead.
        if (doc && doc->images[static_cast<size_t>(image)].source.find("missing") != std::string::npos) return false;
        w = 20;
        h = 10 + image;
        return true;
    }
};

// A start tag with `count` attributes of 100 characters each, then a word.
std::string ManyAttributes(int count) {
    std::string page = "<p";
    for (int i = 0; i < count; ++i)
        page += " a" + std::to_string(i) + "=\"" + std::string(100, 'v') + "\"";
    return page + ">text";
}

// Without an end tag the reader has to look for one through the rest of the page, the case in
// which repeated searches would become costly.
std::string OpenTitle(int length) {
    return "<title>" + std::string(static_cast<size_t>(length), 't');
}

// Processor time this thread has used, in 100 ns units.
uint64_t ThreadProcessorTime() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto units = [](const FILETIME& time) {
        // The high half is widened to 64 bits before the shift, since a 32-bit value cannot be
        // shifted by 32.
        return uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
    };
    return units(kernel) + units(user);
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Brought to the same unit as on Windows: 1 s and 500 ns give 10,000,005.
    return static_cast<uint64_t>(now.tv_sec) * 10000000 + static_cast<uint64_t>(now.tv_nsec) / 100;
#endif
}

// Processor time of one parse of the page, from as many parses as make a span the system's coarse
// accounting measures well.
double ProcessorTimePerParse(const std::string& page) {
    constexpr uint64_t kSpan = 2000000; // 200 ms
    const uint64_t start = ThreadProcessorTime();
    int parses = 0;
    uint64_t used = 0;
    // At least one parse is made, and the loop ends only once 200 ms are used. Parses of 30 ms
    // would stop after seven, with 210 / 7 = 30 as the result. Since the time used is never zero
    // at the end, callers can divide by the result.
    do {
        ParseHtml(page);
        ++parses;
        used = ThreadProcessorTime() - start;
    } while (used < kSpan);
    return static_cast<double>(used) / parses;
}

} // namespace

// The rows with unknown, empty or overlong names show the rule for what cannot be read: it comes
// out exactly as written. Numbers that name no valid character, such as 0, a surrogate or one
// beyond Unicode, become U+FFFD instead.
TEST(HtmlText, CharacterReferencesAndCodePages) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;b&gt;", "<b>"},
        {"caf&eacute;", "caf\xC3\xA9"},
        {"&#233;&#xE9;&#XE9;", "\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"&#150;", "\xE2\x80\x93"},             // a Windows-1252 byte value names its character
        {"&#0;&#xD800;&#99999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&nbsp", "\xC2\xA0"},                   // without its semicolon
        {"AT&T &unknown; & &#; &#x;", "AT&T &unknown; & &#; &#x;"},
        {"&amp;lt;", "&lt;"},                    // read once, never again
        {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", "&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, DecodeCharacterReferences(c.in)) << c.in;

    EXPECT_EQ("caf\xC3\xA9 \xE2\x82\xAC", PageTextToUtf8("caf\xE9 \x80", false)) << "Windows-1252 page";
    // A byte order mark wins over the missing declaration, and is itself dropped.
    EXPECT_EQ("caf\xC3\xA9", PageTextToUtf8("\xEF\xBB\xBF" "caf\xC3\xA9", false)) << "UTF-8 with byte order mark";
    // The literal is split because a hex escape would otherwise take the "b" as one more digit.
    EXPECT_EQ("a\xEF\xBF\xBD" "b", PageTextToUtf8("a\xFF" "b", true)) << "declared UTF-8 with a bad byte";
    // Three sequences that look like UTF-8 but are forbidden: an overlong form, a surrogate and a
    // value above U+10FFFF. The output has to be valid all the same.
    EXPECT_TRUE(IsValidUtf8(PageTextToUtf8(std::string("\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", 9), true)));
}

TEST(HtmlParser, PagesBecomeBlocksOfStyledText) {
    const struct {
        const char* what;
        const char* page;
        const char* text;
    } cases[] = {
        {"paragraphs and collapsed space", "<p>  one\n  two </p><p>three</p>", "one two\nthree"},
        {"headings", "<h1>Title</h1>text", "Title\ntext"},
        {"line breaks", "a<br>b<br/>c", "a\nb\nc"},
        {"unordered list", "<ul><li>one<li>two</ul>", "\xE2\x80\xA2 one\n\xE2\x80\xA2 two"},
        {"ordered list", "<ol><li>one</li><li>two</li></ol>after", "1. one\n2. two\nafter"},
        {"preformatted", "<pre>\n a  b\n\tc</pre>", " a  b\n        c"},
        {"image with alt", "<p>see <img src=x.png alt=logo> here</p>", "see [logo] here"},
        {"script and style are never shown", "<script>alert(1)</script><style>p{}</style>shown", "shown"},
        {"head text is not shown", "<head><title>T</title><meta x=1>junk</head><body>body", "body"},
        {"comments and declarations", "<!DOCTYPE html><!-- <p>hidden</p> -->a<?xml x?>b", "ab"},
        {"stray less-than signs", "1 < 2 <> 3 <", "1 < 2 <> 3 <"},
        {"unclosed tag at the end", "text<a href='x", "text"},
        {"unknown tags keep their text", "<blink>on</blink><x-y>z</x-y>", "onz"},
        {"rule", "a<hr>b", "a\n----\nb"},
        {"table cells", "<table><tr><td>a</td><td>b</td></tr></table>", "a b"},
    };
    // PlainText puts each block on its own line, so the expected strings also show where blocks
    // begin. In the preformatted row the first line break is dropped and the tab fills up to
    // column 8.
    for (const auto& c : cases) EXPECT_EQ(c.text, PlainText(ParseHtml(c.page))) << c.what;
}

TEST(HtmlParser, StylesLinksTitleAndRefresh) {
    Document doc = ParseHtml(
        "<html><head><title> Welcome &amp; more </title>"
        "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"5; URL=next%20page.htm\"></head>"
        "<body><p>plain <b>bold <i>both</b> italic</i> <u>under</u> "
        "<a href=\"setup.exe /s\">run</a> <a name=end>anchor</a></p></body></html>");
    EXPECT_EQ("Welcome & more", doc.title);
    EXPECT_TRUE(doc.refresh.present);
    EXPECT_EQ(5, doc.refresh.delay);
    // The address is passed on as written, with %20 left undecoded.
    EXPECT_EQ("next%20page.htm", doc.refresh.url);
    // The second <a> has only a name, so it counts as an anchor and not as a link.
    ASSERT_EQ(1u, doc.links.size());
    EXPECT_EQ("setup.exe /s", doc.links[0]);
    ASSERT_EQ(1u, doc.anchors.size());
    EXPECT_EQ("end", doc.anchors[0].name);
    ASSERT_EQ(1u, doc.blocks.size());
    std::string styles;
    // Writes every run as [text|flags], so one comparison checks both the text and where the
    // styles change. The link field is an index, so 0 is already a link.
    for (const InlineItem& item : doc.blocks[0].items)
        styles += "[" + item.text + "|" + (item.style.bold ? "b" : "") + (item.style.italic ? "i" : "") +
                  (item.style.underline ? "u" : "") + (item.style.link >= 0 ? "L" : "") + "]";
    // Misnested tags close what was opened inside them, as browsers read them.
    EXPECT_EQ("[plain |][bold |b][both|bi][ italic |][under|u][ |][run|L][ anchor|]", styles);
}

TEST(HtmlParser, RefreshContentForms) {
    const struct {
        const char* content;
        bool ok;
        int delay;
        const char* url;
    } cases[] = {
        {"5; URL=page2.htm", true, 5, "page2.htm"},
        {"0;url='quoted.htm'", true, 0, "quoted.htm"},
        {" 3 , url = spaced.htm ", true, 3, "spaced.htm"},
        {"10", true, 10, ""},
        {"2.5; next.htm", true, 2, "next.htm"},
        {"99999999999; x", true, 86400, "x"},
        {"; url=x", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a delay that was never written is noticed.
        int delay = -1;
        std::string url;
        EXPECT_EQ(c.ok, ParseRefreshContent(c.content, delay, url)) << c.content;
        // Nothing is checked about the two results when the content was refused.
        if (!c.ok) continue;
        EXPECT_EQ(c.delay, delay) << c.content;
        EXPECT_EQ(c.url, url) << c.content;
    }
    EXPECT_FALSE(ParseHtml("<meta http-equiv=expires content=5>").refresh.present);
}

TEST(HtmlParser, HostilePagesStayBounded) {
    std::string deep;
    // Three tags per round, none of them closed, give 600,000 open elements. The reader must get
    // through this without exhausting the stack, and the indent must stop growing at 8.
    for (int i = 0; i < 200000; ++i) deep += "<b><ul><li>";
    deep += "x";
    Document doc = ParseHtml(deep, ParseLimits{});
    EXPECT_FALSE(doc.blocks.empty());
    EXPECT_LE(doc.blocks.back().indent, 8);

    std::string huge(3 * 1024 * 1024, 'a');
    doc = ParseHtml(huge);
    EXPECT_TRUE(doc.truncated);
    // Of the 3 MiB only the first 1 MiB is kept, and the truncated flag reports the cut.
    EXPECT_EQ(1024u * 1024u, doc.blocks.at(0).items.at(0).text.size());

    std::string images;
    for (int i = 0; i < 1000; ++i) images += "<img src=a" + std::to_string(i) + ".png alt=i>";
    // Images past the 256th are not recorded.
    EXPECT_EQ(256u, ParseHtml(images).images.size());

    EXPECT_EQ("text", PlainText(ParseHtml(ManyAttributes(5000))));
    EXPECT_EQ(1024u, ParseHtml(OpenTitle(100000)).title.size());
}

// Eight times the input costs about eight times the work, far from the sixty-four of a quadratic reader.
// Measured in processor time, which the other programs of a busy machine do not add to.
TEST(HtmlParser, LongTagsAndOpenTitlesAreReadInLinearTime) {
    const struct {
        const char* what;
        // The page builder itself is kept in the row, so the small and the large page differ only
        // in their count.
        std::string (*make)(int);
        int size;
    } cases[] = {{"a tag with many attributes", ManyAttributes, 1000},
                 {"a title never closed", OpenTitle, 100000}};
    for (const auto& c : cases) {
        const std::string small = c.make(c.size), large = c.make(8 * c.size);
        // A page over the limit would be cut short, and the larger input would look cheaper than
        // it is. 8000 attributes come to about 870,000 bytes.
        ASSERT_LT(large.size(), ParseLimits{}.maxPageBytes) << c.what << ": the whole page is read";
        const double growth = ProcessorTimePerParse(large) / ProcessorTimePerParse(small);
        // The bound is three times the linear factor of 8, which leaves room for noise and still
        // lies well below 64.
        EXPECT_LT(growth, 24.0) << c.what << ": eight times the input took " << growth << " times the work";
    }
}

TEST(HtmlLayout, WrapsListsImagesAndHotSpots) {
    Document doc = ParseHtml("<h1>Hi</h1><p>aaa bbb ccc ddd</p><ul><li><a href=x.htm>link</a></li></ul>"
                             "<p><img src=pic.png> <img src=missing.png alt=gone></p>");
    FixedMeasurer m;
    m.doc = &doc;
    LayoutOptions options;
    // Between the side margins of 10 there are 56 pixels: "aaa bbb" takes 49, "aaa bbb ccc" would
    // take 77.
    options.width = 10 + 7 * 8 + 10; // room for "aaa bbb " but not "ccc"
    Layout layout = LayOut(doc, m, options);
    std::vector<std::string> texts;
    for (const Fragment& f : layout.fragments)
        if (f.kind == FragmentKind::Text) texts.push_back(f.text);
    // The last entry is the alternative text of the missing image with the space before it, 35
    // pixels wide, which still fits beside the 20-pixel image.
    EXPECT_EQ((std::vector<std::string>{"Hi", "aaa bbb", "ccc ddd", "link", " gone"}), texts);

    const Fragment* link = nullptr;
    const Fragment* marker = nullptr;
    const Fragment* image = nullptr;
    // The pointers lead into layout.fragments and hold as long as that vector is not changed.
    for (const Fragment& f : layout.fragments) {
        if (f.text == "link") link = &f;
        if (f.kind == FragmentKind::Marker) marker = &f;
        if (f.kind == FragmentKind::Image) image = &f;
    }
    ASSERT_TRUE(link && marker && image);
    EXPECT_GT(link->x, marker->x + marker->width) << "the marker stands before the indented item";
    // LinkAt gives the index of the link under a point, or -1. The next two lines test just past
    // the link's right edge and on the list marker, which is not part of the link.
    EXPECT_EQ(0, layout.LinkAt(link->x + 1, link->y + 1));
    EXPECT_EQ(-1, layout.LinkAt(link->x + link->width + 1, link->y + 1));
    EXPECT_EQ(-1, layout.LinkAt(marker->x + 1, marker->y + 1));
    EXPECT_EQ(20, image->width);
    EXPECT_GT(layout.height, image->y + image->height);
}

TEST(HtmlLayout, WideImagesShrinkAndAnchorsHaveTops) {
    Document doc = ParseHtml("<p><img src=a.png width=1000 height=500></p><p><a name=here>x</a></p>");
    FixedMeasurer m;
    LayoutOptions options;
    options.width = 220;
    Layout layout = LayOut(doc, m, options);
    ASSERT_FALSE(layout.fragments.empty());
    // Margins of 10 on each side leave 200 of the 220 pixels. The width shrinks from 1000 to a
    // fifth, and the height follows from 500 to 100.
    EXPECT_EQ(200, layout.fragments[0].width);
    EXPECT_EQ(100, layout.fragments[0].height);
    // The anchor is in the paragraph below the image, so its top must lie beyond the image's 100
    // pixels.
    EXPECT_GT(layout.AnchorTop(doc, "here"), 100);
    EXPECT_EQ(-1, layout.AnchorTop(doc, "nowhere"));
}
