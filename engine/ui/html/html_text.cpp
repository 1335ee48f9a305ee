/*
 * Turns a page's raw bytes into UTF-8 and replaces character references by the characters they
 * name. PageTextToUtf8 picks UTF-8 or Windows-1252 for the whole page at once, and
 * Utf8SequenceLength is the one judge of well-formed UTF-8, for the check and for the copy alike.
 * DecodeCharacterReferences cuts out a reference body, has NumericCharacter or NamedCharacter look
 * it up and writes the result through AppendUtf8. In both lookups 0 means that the text is no
 * reference. The functions share nothing but constant tables, so they can be called in any order.
 */
#include "ui/html/html_text.h"

#include "base/integer_text.h"

namespace ui::html {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr uint16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct NamedEntity {
    const char* name;
    uint16_t codePoint;
};

// The references setup pages use: markup characters, spacing and punctuation, the symbols of the
// Latin-1 range and its letters.
constexpr NamedEntity Entities[] = {
    {"AElig", 198}, {"Aacute", 193}, {"Acirc", 194},  {"Agrave", 192}, {"Aring", 197},  {"Atilde", 195},
    {"Auml", 196},  {"Ccedil", 199}, {"ETH", 208},    {"Eacute", 201}, {"Ecirc", 202},  {"Egrave", 200},
    {"Euml", 203},  {"Iacute", 205}, {"Icirc", 206},  {"Igrave", 204}, {"Iuml", 207},   {"Ntilde", 209},
    {"Oacute", 211}, {"Ocirc", 212}, {"Ograve", 210}, {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214},
    {"THORN", 222}, {"Uacute", 218}, {"Ucirc", 219},  {"Ugrave", 217}, {"Uuml", 220},   {"Yacute", 221},
    {"aacute", 225}, {"acirc", 226}, {"acute", 180},  {"aelig", 230},  {"agrave", 224}, {"amp", 38},
    {"apos", 39},   {"aring", 229},  {"atilde", 227}, {"auml", 228},   {"bdquo", 0x201E}, {"brvbar", 166},
    {"bull", 0x2022}, {"ccedil", 231}, {"cedil", 184}, {"cent", 162},  {"copy", 169},   {"curren", 164},
    {"dagger", 0x2020}, {"deg", 176}, {"divide", 247}, {"eacute", 233}, {"ecirc", 234}, {"egrave", 232},
    {"emsp", 0x2003}, {"ensp", 0x2002}, {"eth", 240}, {"euml", 235},   {"euro", 0x20AC}, {"frac12", 189},
    {"frac14", 188}, {"frac34", 190}, {"gt", 62},     {"hellip", 0x2026}, {"iacute", 237}, {"icirc", 238},
    {"iexcl", 161}, {"igrave", 236}, {"iquest", 191}, {"iuml", 239},   {"laquo", 171},  {"ldquo", 0x201C},
    {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", 60}, {"macr", 175},  {"mdash", 0x2014}, {"micro", 181},
    {"middot", 183}, {"nbsp", 160},  {"ndash", 0x2013}, {"not", 172},  {"ntilde", 241}, {"oacute", 243},
    {"ocirc", 244}, {"ograve", 242}, {"ordf", 170},   {"ordm", 186},   {"oslash", 248}, {"otilde", 245},
    {"ouml", 246},  {"para", 182},   {"permil", 0x2030}, {"plusmn", 177}, {"pound", 163}, {"quot", 34},
    {"raquo", 187}, {"rdquo", 0x201D}, {"reg", 174},  {"rsaquo", 0x203A}, {"rsquo", 0x2019}, {"sbquo", 0x201A},
    {"sect", 167},  {"shy", 173},    {"sup1", 185},   {"sup2", 178},   {"sup3", 179},   {"szlig", 223},
    {"thinsp", 0x2009}, {"thorn", 254}, {"times", 215}, {"trade", 0x2122}, {"uacute", 250}, {"ucirc", 251},
    {"ugrave", 249}, {"uml", 168},   {"uuml", 252},   {"yacute", 253}, {"yen", 165},    {"yuml", 255},
};

constexpr size_t MaxReferenceLength = 10; // "#x10FFFF" and the longest name above fit

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A numeric reference body ("#233", "#xE9"); 0 when it is not one.
uint32_t NumericCharacter(const std::string& body) {
    // The shortest body is "#" with one digit, so a bare "#" is refused before body[1] is read.
    if (body.size() < 2 || body[0] != '#') return 0;
    bool hex = body[1] == 'x' || body[1] == 'X';
    size_t start = hex ? 2 : 1;
    if (start >= body.size()) return 0;
    uint32_t value = 0;
    for (size_t i = start; i < body.size(); ++i) {
        int digit = hex ? HexDigit(body[i]) : (body[i] >= '0' && body[i] <= '9' ? body[i] - '0' : -1);
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        // Leaving at the first value beyond Unicode also keeps the sum from overflowing: the
        // largest value carried on is 0x10FFFF, and times 16 plus 15 that still fits 32 bits.
        if (value > 0x10FFFF) return 0xFFFD;
    }
    // Pages written for Windows name the code page's punctuation by its byte value.
    if (value >= 0x80 && value <= 0x9F && Cp1252High[value - 0x80]) return Cp1252High[value - 0x80];
    // 0 would tell the caller that this was no reference, so "&#0;" gives U+FFFD. "#150" has
    // already left above as 0x2013, the table entry for byte 0x96.
    return value == 0 ? 0xFFFD : value;
}

// Length of the sequence that starts at i, or 0 when it is malformed or runs past the end. i must
// lie inside the string, as the lead byte is read unchecked.
size_t Utf8SequenceLength(const std::string& bytes, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char lead = b(i);
    if (lead < 0x80) return 1;
    // 0x80 to 0xBF are continuation bytes and cannot lead; 0xC0 and 0xC1 could only start overlong
    // forms of ASCII, so two-byte leads begin at 0xC2.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > bytes.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (length == 3 && lead == 0xE0 && b(i + 1) < 0xA0) return 0;  // overlong
    if (length == 3 && lead == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
    if (length == 4 && lead == 0xF0 && b(i + 1) < 0x90) return 0;  // overlong
    if (length == 4 && lead == 0xF4 && b(i + 1) >= 0x90) return 0;  // beyond U+10FFFF
    return length;
}

} // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Example: U+20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, the bytes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string PageTextToUtf8(const std::string& bytes, bool declaredUtf8) {
    bool bom = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::string out;
    out.reserve(bytes.size());
    if (bom || declaredUtf8 || IsValidUtf8(bytes)) {
        // Kept as UTF-8; a stray invalid byte becomes U+FFFD.
        for (size_t i = bom ? 3 : 0; i < bytes.size();) {
            size_t length = Utf8SequenceLength(bytes, i);
            if (length == 0) {
                AppendUtf8(out, 0xFFFD);
                // Only one byte is skipped, so reading picks up again at the next possible lead
                // byte; a sequence cut after two of its three bytes gives two U+FFFD.
                ++i;
            } else {
                out.append(bytes, i, length);
                i += length;
            }
        }
        return out;
    }
    for (unsigned char c : bytes) {
        // From 0xA0 up Windows-1252 equals Latin-1, so the byte is its own code point: 0xE9
        // becomes U+00E9, written C3 A9. Only 0x80 to 0x9F need the table.
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0xA0) AppendUtf8(out, Cp1252High[c - 0x80] ? Cp1252High[c - 0x80] : 0xFFFD);
        else AppendUtf8(out, c);
    }
    return out;
}

uint32_t NamedCharacter(const std::string& name) {
    // The comparison is exact in case, since "Eacute" (201) and "eacute" (233) differ in nothing
    // else.
    for (const NamedEntity& e : Entities)
        if (name == e.name) return e.codePoint;
    return 0;
}

std::string DecodeCharacterReferences(const std::string& text) {
    if (text.find('&') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        size_t end = i + 1;
        // end runs over the letters and digits of the body. It may take one character more than
        // MaxReferenceLength, which is how the size test below tells a body that is too long from
        // one that just fits.
        if (end < text.size() && text[end] == '#') ++end;
        while (end < text.size() && end - i - 1 <= MaxReferenceLength && IsAsciiAlnum(text[end])) ++end;
        std::string body = text.substr(i + 1, end - i - 1);
        uint32_t cp = body.empty() || body.size() > MaxReferenceLength ? 0 : body[0] == '#' ? NumericCharacter(body) : NamedCharacter(body);
        if (cp == 0) {
            // Only the "&" is copied; the characters after it go through the loop again as plain
            // text.
            out += '&';
            ++i;
            continue;
        }
        AppendUtf8(out, cp);
        // The ";" is optional: "&copy 2004" is decoded, but "&copy2004" is not, because its whole
        // run "copy2004" is looked up.
        i = end < text.size() && text[end] == ';' ? end + 1 : end;
    }
    return out;
}

} // namespace ui::html
