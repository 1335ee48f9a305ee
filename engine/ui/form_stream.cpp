/*
 * Converts stored forms between three shapes: the binary stream, the text form and a tree of
 * FormObject in memory. Cursor and the Read functions parse the binary form, Writer produces it,
 * TextParser and TextWriter do the same for text, and two more functions put the stream into a
 * resource file header and take it out. Both parsers are recursive and pass a depth along that is
 * limited by MaxNesting, and they raise UiError on malformed input. In the binary form a zero byte
 * ends each list, set, property list and group of children, so reader and writer must agree on
 * every one of them.
 */
#include "ui/form_stream.h"

#include "ui/ui_error.h"
#include "base/file_bytes.h"
#include "base/text_compare.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

namespace ui {

namespace {

// Objects and lists nest; a hostile file must not exhaust the stack.
constexpr int MaxNesting = 200;
// List and collection items of one stream together. Each takes one byte in the file but a hundred times
// that once read; a dialog's lists (a licence memo's lines, a combo box's items) stay far below this.
constexpr size_t MaxStreamItems = 256 * 1024;

[[noreturn]] void StreamError(const std::string& detail) { throw UiError("Invalid form stream: " + detail); }

// ---- UTF-8 <-> UTF-16 for wide strings -------------------------------------------------------------

void AppendUtf8(std::string& out, uint32_t code) {
    // Picks the shortest encoding. 0xE9 takes two bytes: 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. A
    // lone surrogate goes through the three-byte branch like other codes, so it survives the way
    // there and back.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Utf16ToUtf8(const std::u16string& wide) {
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half
        // without its partner is passed on unchanged.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Decodes one code point; malformed bytes stand for themselves so nothing is lost.
uint32_t NextCodePoint(const std::string& text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b = byte(i);
    // The lead byte tells how many continuation bytes follow.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // Covers plain ASCII, a stray continuation byte and a sequence cut off by the end of the text.
    // One byte is consumed, so callers that loop over the text always move forward.
    if (extra == 0 || i + extra >= text.size()) {
        ++i;
        return b;
    }
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three more
    // bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t code = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        // Only the lead byte is given up here; the bytes after it are decoded afresh by the next
        // call.
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return code;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t c = NextCodePoint(text, i);
        if (c >= 0x10000) {
            // Splits a code above the 16-bit range into a surrogate pair: 0x1F600 leaves 0xF600,
            // whose upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// ---- 80-bit extended <-> double -------------------------------------------------------------------

double ExtendedToDouble(const uint8_t* p) {
    // The ten bytes hold a little-endian 64-bit mantissa with its integer bit written out, then 15
    // bits of exponent and the sign.
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | p[i];
    uint16_t exponentAndSign = static_cast<uint16_t>(p[8] | (p[9] << 8));
    bool negative = exponentAndSign & 0x8000;
    int exponent = exponentAndSign & 0x7FFF;
    double value;
    // The largest exponent marks infinity or NaN; shifting out the integer bit leaves zero only
    // for infinity. Otherwise the value is mantissa * 2^(exponent - 16383 - 63), so 1.0 is stored
    // as 2^63 with exponent 16383. Converting the mantissa to double rounds it to 53 bits.
    if (exponent == 0 && mantissa == 0) value = 0;
    else if (exponent == 0x7FFF) value = mantissa << 1 ? std::numeric_limits<double>::quiet_NaN()
                                                       : std::numeric_limits<double>::infinity();
    else value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
}

void DoubleToExtended(double value, uint8_t* p) {
    std::memset(p, 0, 10);
    uint16_t sign = std::signbit(value) ? 0x8000 : 0;
    // The sign is taken off before the conversion and put back in the top bit at the end, which
    // also preserves a negative zero.
    value = std::fabs(value);
    uint64_t mantissa = 0;
    int exponent = 0;
    // Both special values need the integer bit set; NaN has one more bit, which sets it apart from
    // infinity.
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ULL;
    } else if (value != 0) {
        int e;
        double fraction = std::frexp(value, &e); // value = fraction * 2^e, fraction in [0.5, 1)
        // frexp leaves the fraction at 0.5 or more, so scaling by 2^64 always sets the top bit.
        // For 1.0 the fraction is 0.5 and e is 1: the mantissa becomes 2^63 and the exponent
        // 16383. The 53 bits of a double fit without loss.
        mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
        exponent = e - 1 + 16383;
    }
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    uint16_t top = static_cast<uint16_t>(sign | exponent);
    p[8] = static_cast<uint8_t>(top);
    p[9] = static_cast<uint8_t>(top >> 8);
}

// ---- binary reader ----------------------------------------------------------------------------------

class Cursor {
public:
    // Keeps a reference, so the bytes must outlive the cursor.
    explicit Cursor(const std::string& bytes) : data_(bytes) {}

    bool AtEnd() const { return pos_ >= data_.size(); }
    size_t Remaining() const { return data_.size() - pos_; }

    // Raises an error at the end of the data, so loops that wait for a terminating zero also stop
    // on a truncated stream.
    uint8_t Peek() const {
        if (AtEnd()) StreamError("unexpected end of data");
        return static_cast<uint8_t>(data_[pos_]);
    }
    // Every read passes through here. The count is compared with what remains, not added to the
    // position first, so a huge count cannot overflow. The pointer leads into the source bytes.
    const uint8_t* Take(size_t count) {
        if (count > Remaining()) StreamError("unexpected end of data");
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data_.data()) + pos_;
        pos_ += count;
        return p;
    }
    uint8_t Byte() { return *Take(1); }
    // Little-endian: the bytes 34 12 give 0x1234. The result is not sign-extended; callers cast it
    // to the signed type of the stored width.
    uint64_t Unsigned(int size) {
        const uint8_t* p = Take(size);
        uint64_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    }
    std::string Bytes(size_t count) {
        const uint8_t* p = Take(count);
        return std::string(reinterpret_cast<const char*>(p), count);
    }
    // One length byte and up to 255 characters. An empty string is therefore a single zero byte,
    // which is why it can end a list of names.
    std::string ShortString() { return Bytes(Byte()); }
    void CountItem() {
        // The counter is never reset, so the limit covers all lists of the stream together,
        // however they are nested.
        if (++items_ > MaxStreamItems) StreamError("too many list items");
    }
    size_t Length32() {
        // The length is stored as a signed number, so a set top bit is refused here.
        int32_t length = static_cast<int32_t>(Unsigned(4));
        if (length < 0) StreamError("negative length");
        return static_cast<size_t>(length);
    }

private:
    const std::string& data_;
    size_t pos_ = 0;
    size_t items_ = 0;
};

FormValue ReadValue(Cursor& in, int depth);

// The empty name that ends the list is consumed as well. The order is kept, and so are repeated
// names.
std::vector<FormProperty> ReadPropertyList(Cursor& in, int depth) {
    std::vector<FormProperty> properties;
    while (true) {
        std::string name = in.ShortString();
        if (name.empty()) break;
        properties.emplace_back(std::move(name), ReadValue(in, depth + 1));
    }
    return properties;
}

FormValue ReadValue(Cursor& in, int depth) {
    // Each nested value comes back through this function with a greater depth, so this test bounds
    // the recursion.
    if (depth > MaxNesting) StreamError("nesting too deep");
    FormValue v;
    uint8_t code = in.Byte();
    // Tested before the cast, so the switch sees no code beyond Double. A type added after Double
    // needs this limit moved.
    if (code > static_cast<uint8_t>(ValueType::Double)) StreamError("unknown value type " + std::to_string(code));
    v.type = static_cast<ValueType>(code);
    switch (v.type) {
    case ValueType::Null:
        // Zero is the end mark of lists, so it cannot begin a value. StreamError does not return,
        // and control never reaches the next case.
        StreamError("value expected");
    case ValueType::List:
        // Each item starts with its nonzero type code, so a zero in that place can only be the
        // end.
        while (in.Peek() != 0) {
            in.CountItem();
            v.list.push_back(ReadValue(in, depth + 1));
        }
        in.Byte();
        break;
    // The cast restores the sign: the byte 0xFF is read as 255 and becomes -1. The wider types
    // work alike.
    case ValueType::Int8: v.integer = static_cast<int8_t>(in.Unsigned(1)); break;
    case ValueType::Int16: v.integer = static_cast<int16_t>(in.Unsigned(2)); break;
    case ValueType::Int32: v.integer = static_cast<int32_t>(in.Unsigned(4)); break;
    case ValueType::Int64:
    // A currency amount stays the integer it is stored as, counted in steps of 1/10000, so no
    // rounding happens.
    case ValueType::Currency: v.integer = static_cast<int64_t>(in.Unsigned(8)); break;
    case ValueType::Extended: v.real = ExtendedToDouble(in.Take(10)); break;
    case ValueType::Single: {
        // The bits are copied instead of converted; the float then widens to double without loss.
        uint32_t bits = static_cast<uint32_t>(in.Unsigned(4));
        float f;
        std::memcpy(&f, &bits, 4);
        v.real = f;
        break;
    }
    case ValueType::Double:
    case ValueType::Date: {
        uint64_t bits = in.Unsigned(8);
        std::memcpy(&v.real, &bits, 8);
        break;
    }
    case ValueType::String:
    case ValueType::Ident: v.text = in.ShortString(); break;
    case ValueType::LString:
    case ValueType::Utf8String:
    // These three share a layout, a four-byte length and raw bytes. The text is not converted;
    // only the type remembers how to take it.
    case ValueType::Binary: v.text = in.Bytes(in.Length32()); break;
    case ValueType::WString: {
        // The length counts 16-bit units, not bytes. Comparing it with half of what remains keeps
        // count * 2 from overflowing.
        size_t count = in.Length32();
        if (count > in.Remaining() / 2) StreamError("unexpected end of data");
        const uint8_t* p = in.Take(count * 2);
        std::u16string wide(count, u'\0');
        for (size_t i = 0; i < count; ++i) wide[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        v.text = Utf16ToUtf8(wide);
        break;
    }
    // The type code is the whole value; no data follows.
    case ValueType::False:
    case ValueType::True:
    case ValueType::Nil: break;
    case ValueType::Set:
        while (true) {
            std::string ident = in.ShortString();
            if (ident.empty()) break;
            v.set.push_back(std::move(ident));
        }
        break;
    case ValueType::Collection:
        while (in.Peek() != 0) {
            in.CountItem();
            CollectionItem item;
            // An item may begin with an integer value as its index. The type code tells this apart
            // from the list mark that opens the properties.
            uint8_t next = in.Peek();
            if (next == 2 || next == 3 || next == 4) {
                FormValue index = ReadValue(in, depth + 1);
                item.hasIndex = true;
                item.index = index.integer;
            }
            // The mark is required whether or not an index came before it.
            if (in.Byte() != static_cast<uint8_t>(ValueType::List)) StreamError("collection item expected");
            item.properties = ReadPropertyList(in, depth + 1);
            v.items.push_back(std::move(item));
        }
        // Consumes the zero that Peek only looked at; left there, it would be read as the start of
        // what follows.
        in.Byte();
        break;
    }
    return v;
}

FormObject ReadObject(Cursor& in, int depth) {
    if (depth > MaxNesting) StreamError("nesting too deep");
    FormObject object;
    // A first byte of 0xF0 or above carries flags in its low half; a smaller one is already the
    // length of the class name. So 0xF2 means flags 2, and 0x07 starts a name of seven characters.
    if ((in.Peek() & 0xF0) == 0xF0) {
        object.flags = in.Byte() & 0x0F;
        if (object.flags & ObjectChildPos) {
            // The position is an ordinary value with its own type code, so its width may vary, but
            // it has to be an integer.
            FormValue pos = ReadValue(in, depth + 1);
            if (!pos.IsInteger()) StreamError("child position expected");
            object.childPos = pos.integer;
        }
    }
    object.className = in.ShortString();
    if (object.className.empty()) StreamError("class name expected");
    object.name = in.ShortString();
    // Properties come first and children after them, each group with its own end mark.
    object.properties = ReadPropertyList(in, depth);
    while (in.Peek() != 0) object.children.push_back(ReadObject(in, depth + 1));
    // Takes the zero that ended the children.
    in.Byte();
    return object;
}

// ---- binary writer ----------------------------------------------------------------------------------

class Writer {
public:
    // Collects the stream; the methods append to it and mirror the reading functions above step by
    // step.
    std::string out;

    void Byte(uint8_t b) { out += static_cast<char>(b); }
    // Writes the low bytes, lowest first. A negative number keeps its two's complement form: -1
    // with size 1 is the byte FF, which the reader's cast turns back into -1.
    void Unsigned(uint64_t v, int size) {
        for (int i = 0; i < size; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void ShortString(const std::string& s) {
        // The length has to fit in one byte; the message quotes only the first 40 characters.
        if (s.size() > 255) throw UiError("Name too long for a form stream: " + s.substr(0, 40) + "...");
        Byte(static_cast<uint8_t>(s.size()));
        out += s;
    }
    void Length32(size_t n) {
        // The reader takes the length as signed, so a larger one would come back as negative.
        if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw UiError("Value too large");
        Unsigned(n, 4);
    }

    void Properties(const std::vector<FormProperty>& properties) {
        for (const auto& [name, value] : properties) {
            ShortString(name);
            Value(value);
        }
        // The empty name that the reader takes as the end of the list.
        Byte(0);
    }

    void Value(const FormValue& v) {
        Byte(static_cast<uint8_t>(v.type));
        switch (v.type) {
        // A null's type code is zero and would read back as an end mark.
        case ValueType::Null: throw UiError("A null value cannot be stored");
        case ValueType::List:
            for (const auto& item : v.list) Value(item);
            Byte(0);
            break;
        // Only the low bytes are written, so the type must be wide enough for the number;
        // IntegerValue chooses it that way.
        case ValueType::Int8: Unsigned(static_cast<uint64_t>(v.integer), 1); break;
        case ValueType::Int16: Unsigned(static_cast<uint64_t>(v.integer), 2); break;
        case ValueType::Int32: Unsigned(static_cast<uint64_t>(v.integer), 4); break;
        case ValueType::Int64:
        case ValueType::Currency: Unsigned(static_cast<uint64_t>(v.integer), 8); break;
        case ValueType::Extended: {
            uint8_t bytes[10];
            DoubleToExtended(v.real, bytes);
            out.append(reinterpret_cast<char*>(bytes), 10);
            break;
        }
        case ValueType::Single: {
            // Narrows the value to float, so digits beyond that precision are dropped.
            float f = static_cast<float>(v.real);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Unsigned(bits, 4);
            break;
        }
        case ValueType::Double:
        case ValueType::Date: {
            uint64_t bits;
            std::memcpy(&bits, &v.real, 8);
            Unsigned(bits, 8);
            break;
        }
        case ValueType::String:
        case ValueType::Ident: ShortString(v.text); break;
        case ValueType::LString:
        case ValueType::Utf8String:
        case ValueType::Binary:
            Length32(v.text.size());
            out += v.text;
            break;
        case ValueType::WString: {
            std::u16string wide = Utf8ToUtf16(v.text);
            // The length is that of the UTF-16 text: a character above 0xFFFF counts as two units.
            Length32(wide.size());
            for (char16_t c : wide) Unsigned(c, 2);
            break;
        }
        case ValueType::False:
        case ValueType::True:
        case ValueType::Nil: break;
        case ValueType::Set:
            for (const auto& ident : v.set) ShortString(ident);
            Byte(0);
            break;
        case ValueType::Collection:
            for (const auto& item : v.items) {
                // The index goes before the list mark, where the reader looks for it.
                if (item.hasIndex) Value(IntegerValue(item.index));
                Byte(static_cast<uint8_t>(ValueType::List));
                Properties(item.properties);
            }
            Byte(0);
            break;
        }
    }

    void Object(const FormObject& object) {
        // Without the flags byte, a class name of 240 characters or more would read as one, and an empty
        // one as the end of the parent's children; the byte is written for those even without flags.
        size_t classLength = object.className.size();
        if (object.flags || classLength == 0 || classLength >= 0xF0) {
            // The low half holds the flags and the high half is the mark the reader tests for.
            Byte(static_cast<uint8_t>(0xF0 | (object.flags & 0x0F)));
            // The position must follow the flags byte directly, ahead of the class name.
            if (object.flags & ObjectChildPos) Value(IntegerValue(object.childPos));
        }
        ShortString(object.className);
        ShortString(object.name);
        Properties(object.properties);
        for (const auto& child : object.children) Object(child);
        Byte(0);
    }
};

// ---- text parser ------------------------------------------------------------------------------------

class TextParser {
public:
    // Keeps a reference, so the text must outlive the parser.
    explicit TextParser(const std::string& text) : text_(text) {}

    FormObject Root() {
        FormObject root = Object(0);
        SkipSpace();
        // Blanks and comments may follow the last end, but nothing else.
        if (pos_ < text_.size()) Error("text after the last end");
        return root;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
    // Used for error messages and counted as SkipSpace passes line ends, so code that moves pos_
    // back over blanks has to restore line_ as well.
    int line_ = 1;

    [[noreturn]] void Error(const std::string& what) {
        throw UiError("Form text line " + std::to_string(line_) + ": " + what);
    }

    // Skips blanks and // comments. A comment is left at its line end, not after it, so the next
    // round counts that line.
    void SkipSpace() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') ++line_;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') ++pos_;
            else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else break;
        }
    }
    // Moves pos_ to the next character that counts; callers rely on this and then use text_[pos_]
    // directly. The end of the text shows as a zero character, which matches no expected mark.
    char PeekChar() {
        SkipSpace();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void Expect(char c) {
        if (PeekChar() != c) Error(std::string("'") + c + "' expected");
        ++pos_;
    }
    // The cast matters because the character functions are undefined for negative values, which
    // UTF-8 bytes are where char is signed.
    static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // Identifiers may be dotted (property paths, component references).
    std::string Identifier() {
        if (!IdentStart(PeekChar())) Error("identifier expected");
        size_t start = pos_;
        // A dot belongs to the name only if another name starts right after it: "Font.Style" is
        // read whole, while a trailing dot is left unread.
        while (pos_ < text_.size() && (IdentChar(text_[pos_]) || (text_[pos_] == '.' && pos_ + 1 < text_.size() &&
                                                                  IdentStart(text_[pos_ + 1]))))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // Matches a whole word, case included: "end" is not found at the start of "endless". On
    // failure only blanks have been skipped, so other words can be tried in turn.
    bool TryKeyword(const char* word) {
        SkipSpace();
        size_t n = std::strlen(word);
        if (text_.compare(pos_, n, word) != 0) return false;
        if (pos_ + n < text_.size() && IdentChar(text_[pos_ + n])) return false;
        pos_ += n;
        return true;
    }

    // Reads the number in square brackets, for the position of a child object and for the index of
    // a collection item.
    int64_t ChildPosition() {
        Expect('[');
        FormValue v = Number();
        if (!v.IsInteger()) Error("whole number expected");
        Expect(']');
        return v.integer;
    }

    FormObject Object(int depth) {
        if (depth > MaxNesting) Error("nesting too deep");
        FormObject object;
        if (TryKeyword("inherited")) object.flags |= ObjectInherited;
        else if (TryKeyword("inline")) object.flags |= ObjectInline;
        else if (!TryKeyword("object")) Error("'object' expected");
        std::string first = Identifier();
        // With a colon the first word was the name and the class follows; without one it was the
        // class, and the object has no name.
        if (PeekChar() == ':') {
            ++pos_;
            object.name = first;
            object.className = Identifier();
        } else {
            object.className = first;
        }
        if (PeekChar() == '[') {
            object.flags |= ObjectChildPos;
            object.childPos = ChildPosition();
        }
        while (true) {
            SkipSpace();
            if (TryKeyword("end")) break;
            // The keyword only shows that a child follows. Object reads it again to set the flags,
            // so position and line go back to before it.
            size_t save = pos_;
            int saveLine = line_;
            if (TryKeyword("object") || TryKeyword("inherited") || TryKeyword("inline")) {
                pos_ = save;
                line_ = saveLine;
                object.children.push_back(Object(depth + 1));
                continue;
            }
            // A missing end cannot loop forever: at the end of the text, Property fails for want
            // of an identifier.
            object.properties.push_back(Property(depth));
        }
        return object;
    }

    FormProperty Property(int depth) {
        std::string name = Identifier();
        Expect('=');
        return {name, Value(depth + 1)};
    }

    // The first character decides the kind of value, so each kind needs a distinct opening.
    FormValue Value(int depth) {
        if (depth > MaxNesting) Error("nesting too deep");
        char c = PeekChar();
        if (c == '\'' || c == '#') return String();
        if (c == '-' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) return Number();
        if (c == '[') return Set();
        if (c == '(') return List(depth);
        if (c == '{') return Binary();
        if (c == '<') return Collection(depth);
        if (IdentStart(c)) {
            std::string ident = Identifier();
            FormValue v;
            // These three words are recognised in any case; every other word is kept as an
            // identifier.
            if (SameTextAscii(ident, "True")) v.type = ValueType::True;
            else if (SameTextAscii(ident, "False")) v.type = ValueType::False;
            else if (SameTextAscii(ident, "nil")) v.type = ValueType::Nil;
            else v = IdentValue(ident);
            return v;
        }
        Error("value expected");
    }

    FormValue Number() {
        SkipSpace();
        size_t start = pos_;
        bool negative = false;
        // The sign is only remembered for hexadecimal numbers; for decimal ones it stays part of
        // the token, which starts before it.
        if (text_[pos_] == '-' || text_[pos_] == '+') negative = text_[pos_++] == '-';
        if (pos_ < text_.size() && text_[pos_] == '$') {
            ++pos_;
            size_t digits = pos_;
            uint64_t v = 0;
            while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                // Sixteen digits fill 64 bits; one more would shift the first out.
                if (pos_ - digits >= 16) Error("number too large");
                v = v * 16 + static_cast<uint64_t>(std::stoi(std::string(1, text_[pos_++]), nullptr, 16));
            }
            if (pos_ == digits) Error("hexadecimal digits expected");
            // Hexadecimal numbers of up to eight digits are 32-bit patterns (colours are written so).
            int64_t value = pos_ - digits <= 8 ? static_cast<int32_t>(static_cast<uint32_t>(v)) : static_cast<int64_t>(v);
            // The digit count matters, not only the value: $FF000005 has eight digits and becomes
            // -16777211, while $0FF000005 has nine and stays 4278190085.
            return IntegerValue(negative ? -value : value);
        }
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        bool real = false;
        // The dot counts only with a digit after it.
        if (pos_ < text_.size() && text_[pos_] == '.' && pos_ + 1 < text_.size() &&
            std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
            real = true;
            ++pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            real = true;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) ++pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        }
        std::string token = text_.substr(start, pos_ - start);
        if (token.empty() || token == "-" || token == "+") Error("number expected");
        FormValue v;
        char suffix = pos_ < text_.size() ? text_[pos_] : '\0';
        // The letter directly after the digits fixes the type, and it makes even a whole number
        // such as 5s a real one.
        if (suffix == 's' || suffix == 'c' || suffix == 'd' || suffix == 'f') {
            ++pos_;
            real = true;
        } else {
            suffix = '\0';
        }
        if (!real) {
            // strtoll does not clear errno on success, so an old value would look like an
            // overflow.
            errno = 0;
            long long value = std::strtoll(token.c_str(), nullptr, 10);
            if (errno == ERANGE) Error("number too large");
            return IntegerValue(value);
        }
        double value = std::strtod(token.c_str(), nullptr);
        switch (suffix) {
        case 's': v.type = ValueType::Single; v.real = value; break;
        case 'd': v.type = ValueType::Date; v.real = value; break;
        case 'f': v.type = ValueType::Double; v.real = value; break;
        case 'c':
            v.type = ValueType::Currency;
            // Stored in steps of 1/10000 and rounded to the nearest: 12.5c becomes 125000.
            v.integer = static_cast<int64_t>(std::llround(value * 10000));
            break;
        // A fraction or exponent without a letter means Extended.
        default: v.type = ValueType::Extended; v.real = value; break;
        }
        return v;
    }

    // 'quoted' parts with '' for a quote, #n characters, joined by + across lines. Characters from 128
    // up make the value a wide string (the text form is UTF-8).
    FormValue String() {
        std::string result;
        bool wide = false;
        // Each round reads one quoted part, one # code or a joining +, and adds it to the same
        // result.
        while (true) {
            char c = PeekChar();
            if (c == '\'') {
                ++pos_;
                while (true) {
                    // A quoted part cannot run over a line end; longer texts are split and joined
                    // with +.
                    if (pos_ >= text_.size() || text_[pos_] == '\n') Error("unterminated string");
                    if (text_[pos_] == '\'') {
                        // Two quotes in a row stand for one: 'it''s' gives it's. A single one ends
                        // the part.
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                            result += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    if (static_cast<unsigned char>(text_[pos_]) >= 0x80) wide = true;
                    result += text_[pos_++];
                }
            } else if (c == '#') {
                ++pos_;
                size_t start = pos_;
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
                // Seven digits are enough for the highest code, 1114111, and keep stoul within
                // range.
                if (start == pos_ || pos_ - start > 7) Error("character code expected");
                uint32_t code = static_cast<uint32_t>(std::stoul(text_.substr(start, pos_ - start)));
                if (code > 0x10FFFF) Error("character code too large");
                if (code >= 0x80) wide = true;
                // The code is a Unicode character, stored as UTF-8 like the quoted text around it:
                // #233 adds the bytes C3 A9.
                AppendUtf8(result, code);
            } else if (c == '+') {
                ++pos_;
                char next = PeekChar();
                // Without this test a + at the end would be accepted and silently dropped.
                if (next != '\'' && next != '#') Error("string expected after +");
                continue;
            } else {
                break;
            }
            // Parts written next to each other join; across blanks and lines only a + joins them.
            if (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) continue;
            // Looking for a + skips blanks and line ends. If there is none, both fields go back to
            // just after the string.
            size_t save = pos_;
            int saveLine = line_;
            if (PeekChar() != '+') {
                pos_ = save;
                line_ = saveLine;
                break;
            }
        }
        FormValue v;
        v.text = result;
        // A short string has one length byte, so more than 255 bytes need the long type. A wide
        // text takes the wide type at any length.
        v.type = wide ? ValueType::WString : result.size() > 255 ? ValueType::LString : ValueType::String;
        return v;
    }

    FormValue Set() {
        Expect('[');
        FormValue v;
        v.type = ValueType::Set;
        // Handled apart because the loop below expects a name first.
        if (PeekChar() == ']') {
            ++pos_;
            return v;
        }
        while (true) {
            v.set.push_back(Identifier());
            char c = PeekChar();
            // The separator is consumed before it is tested. After a comma the loop demands
            // another name, so a trailing comma is an error.
            ++pos_;
            if (c == ']') break;
            if (c != ',') Error("',' or ']' expected");
        }
        return v;
    }

    FormValue List(int depth) {
        Expect('(');
        FormValue v;
        v.type = ValueType::List;
        // Items are separated by blanks alone, without commas.
        while (PeekChar() != ')') {
            // At the end of the text PeekChar gives zero, which is not the closing mark; without
            // this test the message would be that of a missing value.
            if (pos_ >= text_.size()) Error("')' expected");
            v.list.push_back(Value(depth + 1));
        }
        ++pos_;
        return v;
    }

    FormValue Binary() {
        Expect('{');
        FormValue v;
        v.type = ValueType::Binary;
        while (true) {
            char c = PeekChar();
            if (c == '}') {
                ++pos_;
                break;
            }
            // Two digits make one byte. Blanks and line ends may stand between bytes but not
            // inside one: "0A FF" is valid and "0 A" is not.
            if (pos_ + 1 >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[pos_])) ||
                !std::isxdigit(static_cast<unsigned char>(text_[pos_ + 1])))
                Error("hexadecimal byte expected");
            v.text += static_cast<char>(std::stoi(text_.substr(pos_, 2), nullptr, 16));
            pos_ += 2;
        }
        return v;
    }

    FormValue Collection(int depth) {
        Expect('<');
        FormValue v;
        v.type = ValueType::Collection;
        while (true) {
            // Tested before each item, so an empty collection needs no special case.
            if (PeekChar() == '>') {
                ++pos_;
                break;
            }
            if (!TryKeyword("item")) Error("'item' or '>' expected");
            CollectionItem item;
            if (PeekChar() == '[') {
                item.hasIndex = true;
                item.index = ChildPosition();
            }
            // Properties are read until the word end, which closes this item and not the
            // collection.
            while (!TryKeyword("end")) {
                if (pos_ >= text_.size()) Error("'end' expected");
                item.properties.push_back(Property(depth + 1));
            }
            v.items.push_back(std::move(item));
        }
        return v;
    }
};

// ---- text writer ------------------------------------------------------------------------------------

std::string FormatReal(double value) {
    char buffer[64];
    // Seventeen significant digits are enough to get the same double back when the text is parsed.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    std::string text = buffer;
    // 3 would be printed without a dot and read back as an integer, so it becomes 3.0.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

std::string QuoteString(const std::string& text, bool wide) {
    std::string out;
    bool open = false;
    // The open flag tells whether a quoted part is being written; it must be closed before a #
    // code and at the end.
    auto close = [&] {
        if (open) out += '\'';
        open = false;
    };
    for (size_t i = 0; i < text.size();) {
        uint32_t code;
        // Wide text is taken by code point, other text byte by byte, so the number after # is a
        // character in one case and a byte in the other.
        if (wide) code = NextCodePoint(text, i);
        else code = static_cast<uint8_t>(text[i++]);
        // Printable ASCII goes inside quotes and everything else becomes a # code. The text It's
        // with a line feed after it is written as 'It''s'#10, without a + since the parts touch.
        if (code < 32 || code >= 127) {
            close();
            out += '#' + std::to_string(code);
        } else {
            if (!open) out += '\'';
            open = true;
            if (code == '\'') out += "''";
            else out += static_cast<char>(code);
        }
    }
    close();
    // An empty text still needs a pair of quotes to be a value.
    if (out.empty()) out = "''";
    return out;
}

class TextWriter {
public:
    std::string out;

    void Object(const FormObject& object, int indent) {
        Indent(indent);
        // Only one keyword can be written; inherited goes before inline if both flags are set.
        out += object.flags & ObjectInherited ? "inherited " : object.flags & ObjectInline ? "inline " : "object ";
        if (!object.name.empty()) out += object.name + ": ";
        out += object.className;
        if (object.flags & ObjectChildPos) out += " [" + std::to_string(object.childPos) + "]";
        out += '\n';
        // Properties come before children, each level two columns further in; the parser ignores
        // the indentation.
        for (const auto& property : object.properties) Property(property, indent + 2);
        for (const auto& child : object.children) Object(child, indent + 2);
        Indent(indent);
        out += "end\n";
    }

private:
    void Indent(int n) { out.append(static_cast<size_t>(n), ' '); }

    void Property(const FormProperty& property, int indent) {
        Indent(indent);
        out += property.first + " = ";
        Value(property.second, indent);
        out += '\n';
    }

    void Value(const FormValue& v, int indent) {
        switch (v.type) {
        case ValueType::Null: out += "nil"; break;
        case ValueType::List:
            out += "(";
            for (const auto& item : v.list) {
                out += '\n';
                Indent(indent + 2);
                Value(item, indent + 2);
            }
            out += ")";
            break;
        case ValueType::Int8:
        case ValueType::Int16:
        case ValueType::Int32:
        // The stored width is not shown in the text; on parsing, IntegerValue chooses the smallest
        // one that fits.
        case ValueType::Int64: out += std::to_string(v.integer); break;
        case ValueType::Extended: out += FormatReal(v.real); break;
        // The letters after real numbers are those Number understands, so the type survives a
        // round trip; Extended has none.
        case ValueType::Single: out += FormatReal(static_cast<float>(v.real)) + "s"; break;
        case ValueType::Double: out += FormatReal(v.real) + "f"; break;
        case ValueType::Date: out += FormatReal(v.real) + "d"; break;
        case ValueType::Currency: {
            char buffer[64];
            // Four digits always follow the dot: 15 is written as 0.0015c and -12500 as -1.2500c.
            // The remainder is made positive because the whole part already carries the sign.
            std::snprintf(buffer, sizeof buffer, "%lld.%04lld", static_cast<long long>(v.integer / 10000),
                          static_cast<long long>(std::llabs(v.integer % 10000)));
            std::string text = buffer;
            // Between -1 and 0 the whole part is 0 and shows no sign, so it is added here: -5000
            // gives -0.5000c.
            if (v.integer < 0 && v.integer > -10000) text = "-" + text;
            out += text + "c";
            break;
        }
        case ValueType::String:
        case ValueType::LString: out += QuoteString(v.text, false); break;
        case ValueType::WString:
        case ValueType::Utf8String: out += QuoteString(v.text, true); break;
        case ValueType::Ident: out += v.text; break;
        case ValueType::False: out += "False"; break;
        case ValueType::True: out += "True"; break;
        case ValueType::Nil: out += "nil"; break;
        case ValueType::Binary: {
            static const char hex[] = "0123456789ABCDEF";
            out += "{";
            for (size_t i = 0; i < v.text.size(); ++i) {
                // A new line starts before every 32 bytes, the first included, so the data begins
                // on the line below the brace.
                if (i % 32 == 0) {
                    out += '\n';
                    Indent(indent + 2);
                }
                uint8_t b = static_cast<uint8_t>(v.text[i]);
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            out += "}";
            break;
        }
        case ValueType::Set: {
            out += "[";
            for (size_t i = 0; i < v.set.size(); ++i) out += (i ? ", " : "") + v.set[i];
            out += "]";
            break;
        }
        case ValueType::Collection:
            out += "<";
            for (const auto& item : v.items) {
                out += '\n';
                Indent(indent + 2);
                out += "item";
                if (item.hasIndex) out += " [" + std::to_string(item.index) + "]";
                out += '\n';
                // Properties stand two columns further in than the item and end lines around them.
                for (const auto& property : item.properties) Property(property, indent + 4);
                Indent(indent + 2);
                out += "end";
            }
            out += ">";
            break;
        }
    }
};

} // namespace

// CollectionItem holds properties, whose values can hold collection items again, so its special
// members are defined here, where both types are complete. The noexcept moves let a growing vector
// move its items instead of copying them.
CollectionItem::CollectionItem() = default;
CollectionItem::CollectionItem(const CollectionItem&) = default;
CollectionItem::CollectionItem(CollectionItem&&) noexcept = default;
CollectionItem& CollectionItem::operator=(const CollectionItem&) = default;
CollectionItem& CollectionItem::operator=(CollectionItem&&) noexcept = default;
CollectionItem::~CollectionItem() = default;

bool CollectionItem::operator==(const CollectionItem& other) const {
    // Compares whole subtrees, since the properties contain values that may hold further items.
    // The index counts even when neither side has hasIndex set.
    return hasIndex == other.hasIndex && index == other.index && properties == other.properties;
}

bool FormValue::IsInteger() const {
    // Currency is left out although it uses the integer field, because its number is scaled by
    // 10000.
    return type == ValueType::Int8 || type == ValueType::Int16 || type == ValueType::Int32 || type == ValueType::Int64;
}
bool FormValue::IsString() const {
    // Identifiers and binary data also use the text field but do not count as strings.
    return type == ValueType::String || type == ValueType::LString || type == ValueType::WString ||
           type == ValueType::Utf8String;
}
bool FormValue::IsReal() const {
    // These are the types that keep their number in the real field; Currency does not.
    return type == ValueType::Extended || type == ValueType::Single || type == ValueType::Double ||
           type == ValueType::Date;
}

// Chooses the smallest type that holds the number: 127 is Int8, 128 is Int16 and 40000 is Int32.
FormValue IntegerValue(int64_t value) {
    FormValue v;
    v.integer = value;
    if (value >= -128 && value <= 127) v.type = ValueType::Int8;
    else if (value >= -32768 && value <= 32767) v.type = ValueType::Int16;
    else if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        v.type = ValueType::Int32;
    else v.type = ValueType::Int64;
    return v;
}

FormValue StringValue(const std::string& text) {
    FormValue v;
    v.text = text;
    // A length of 255 bytes is the most a short string can store.
    v.type = text.size() > 255 ? ValueType::LString : ValueType::String;
    return v;
}

FormValue IdentValue(const std::string& ident) {
    FormValue v;
    v.type = ValueType::Ident;
    v.text = ident;
    return v;
}

FormObject ReadFormStream(const std::string& bytes) {
    Cursor in(bytes);
    // The four signature bytes are checked here and then skipped, so ReadObject starts at the root
    // object's first byte.
    if (in.Remaining() < 4 || bytes.compare(0, 4, "TPF0") != 0) StreamError("signature TPF0 missing");
    in.Take(4);
    return ReadObject(in, 0);
}

std::string WriteFormStream(const FormObject& root) {
    Writer writer;
    writer.out = "TPF0";
    writer.Object(root);
    return writer.out;
}

std::string WrapFormResource(const std::string& resourceName, const std::string& stream) {
    std::string out;
    // The header is three fixed bytes, the name in capitals with a zero after it, two flag bytes
    // and the size of the stream. UnwrapFormResource depends on exactly this layout.
    out += '\xFF';
    out += '\x0A';
    out += '\0';
    for (char c : resourceName) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out += '\0';
    out += '\x30'; // moveable, pure, discardable: what resource compilers give such data
    out += '\x10';
    uint32_t size = static_cast<uint32_t>(stream.size());
    // Lowest byte first: a stream of 300 bytes is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>(size >> (8 * i));
    return out + stream;
}

std::string UnwrapFormResource(const std::string& fileBytes) {
    if (fileBytes.size() < 3 || static_cast<uint8_t>(fileBytes[0]) != 0xFF || fileBytes[1] != 0x0A || fileBytes[2] != 0)
        throw UiError("Invalid stream format: not a form resource file");
    size_t end = fileBytes.find('\0', 3);
    // After the zero at end come two flag bytes and four size bytes, so the header takes end + 7
    // bytes. With a name of three characters end is 6, the size starts at 9 and the stream at 13.
    if (end == std::string::npos || end + 7 > fileBytes.size())
        throw UiError("Invalid stream format: resource header truncated");
    size_t sizePos = end + 3;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<uint8_t>(fileBytes[sizePos + i]);
    size_t start = sizePos + 4;
    // The subtraction cannot go below zero because the header was found complete. Data after the
    // stated size is left out of the result.
    if (size > fileBytes.size() - start) throw UiError("Invalid stream format: form stream truncated");
    return fileBytes.substr(start, size);
}

FormObject ReadFormResourceFile(const std::string& path) {
    std::string bytes;
    if (ReadFileBytes(path, bytes) != FileRead::Done) throw UiError("Cannot open file \"" + path + "\"");
    try {
        return ReadFormStream(UnwrapFormResource(bytes));
    } catch (const UiError& error) {
        // The parsing errors know nothing of the file, so its path is added here.
        throw UiError(std::string(error.what()) + " (" + path + ")");
    }
}

// The parser lives only for this call, so its reference to the text stays valid.
FormObject ParseFormText(const std::string& text) { return TextParser(text).Root(); }

std::string FormatFormText(const FormObject& root) {
    TextWriter writer;
    writer.Object(root, 0);
    return writer.out;
}

} // namespace ui
