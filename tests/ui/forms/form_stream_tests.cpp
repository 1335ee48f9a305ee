/*
 * Checks the form reader and writer by moving the same object tree between its text, its binary
 * stream and the resource file that wraps the stream. One sample text holding many value types
 * feeds the round trips and is also cut short and altered byte by byte. Malformed input has to end
 * in UiError, which callers can catch, and file errors must name the file. Trees are compared as
 * whole FormObject values, so a difference in type, number or nesting shows up.
 */
#include "ui/form_stream.h"
#include "ui/ui_error.h"

#include "test_support.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ui;
using kvt::test::TempFolder;

namespace {

// Fields that are not set keep their defaults. The helpers below build on this so that an expected
// value can be compared whole with one that was read.
FormValue Typed(ValueType type) {
    FormValue v;
    v.type = type;
    return v;
}
FormValue Int(ValueType type, int64_t value) {
    FormValue v = Typed(type);
    v.integer = value;
    return v;
}
FormValue Real(ValueType type, double value) {
    FormValue v = Typed(type);
    v.real = value;
    return v;
}
FormValue Text(ValueType type, const std::string& text) {
    FormValue v = Typed(type);
    v.text = text;
    return v;
}

// Returns the first match as a pointer into the given vector, so it is valid only while that
// vector is unchanged, or null if the name is absent.
const FormValue* Find(const std::vector<FormProperty>& properties, const std::string& name) {
    for (const auto& p : properties)
        if (p.first == name) return &p.second;
    return nullptr;
}

// At 300 characters its length does not fit in one byte, so it is expected to be read as LString
// where short texts are String.
const std::string LongText(300, 'x');

// The long text is split after 150 characters into two literals joined by +, so the parser's
// joining is covered too. A property added here needs a matching row in the table of the first
// test, or its value goes unchecked there.
std::string EveryValueTypeText() {
    return "object Dialog1: TPoolTemplate\n"
           "  Int8Value = -5\n"
           "  Int16Value = 1000\n"
           "  Int32Value = 100000\n"
           "  Int64Value = 5000000000\n"
           "  HexValue = $FF00000F\n"
           "  ExtendedValue = 1.5\n"
           "  SingleValue = 2.5s\n"
           "  DoubleValue = 0.125f\n"
           "  DateValue = 45000.5d\n"
           "  CurrencyValue = 12.3456c\n"
           "  ShortText = 'It''s'#13#10'here'\n"
           "  LongText = '" + LongText.substr(0, 150) + "' +\n    '" + LongText.substr(150) + "'\n"
           "  WideText = 'caf'#233\n"
           "  IdentValue = clBtnFace\n"
           "  TrueValue = True\n"
           "  FalseValue = False\n"
           "  NilValue = nil\n"
           "  SetValue = [fsBold, fsItalic]\n"
           "  EmptySet = []\n"
           "  ListValue = (\n    'one'\n    2\n    three)\n"
           "  BinaryValue = {\n    00FF10}\n"
           "  CollectionValue = <\n"
           "    item\n      Caption = 'a'\n    end\n"
           "    item [3]\n      Width = 40\n    end>\n"
           "  OnCreate = FormCreate\n"
           "  object Panel1: TPanel\n"
           "    object Button1: TButton [2]\n"
           "      OnClick = Button1Click\n"
           "    end\n"
           "  end\n"
           "  inherited Designer: TRFDesigner\n"
           "  end\n"
           "end\n";
}

} // namespace

TEST(FormStream, DialogFileFromTheWriterReadsBackEveryValueType) {
    TempFolder folder("dfm");
    // The file comes from the dialog writer and not from WriteFormStream, so reader and writer are
    // checked against each other.
    std::string path = uitest::WriteDialogFile(folder.path(), "every", EveryValueTypeText());
    FormObject root = ReadFormResourceFile(path);
    EXPECT_EQ("TPoolTemplate", root.className);
    EXPECT_EQ("Dialog1", root.name);

    FormValue list = Typed(ValueType::List);
    list.list = {Text(ValueType::String, "one"), Int(ValueType::Int8, 2), Text(ValueType::Ident, "three")};
    FormValue set = Typed(ValueType::Set);
    set.set = {"fsBold", "fsItalic"};
    FormValue collection = Typed(ValueType::Collection);
    collection.items.resize(2);
    collection.items[0].properties = {{"Caption", Text(ValueType::String, "a")}};
    // The second item is written as item [3], so it carries an explicit index; the first has none
    // and keeps the default flags.
    collection.items[1].hasIndex = true;
    collection.items[1].index = 3;
    collection.items[1].properties = {{"Width", Int(ValueType::Int8, 40)}};

    // The expected type is part of each row. $FF00000F fits 32 bits and is read as the signed
    // value -16777201; 12.3456c is held as the integer 123456, in ten-thousandths; character 233
    // comes back as the UTF-8 bytes C3 A9. The binary value starts with a zero byte, so its string
    // needs an explicit length.
    const struct {
        const char* name;
        FormValue expected;
    } cases[] = {
        {"Int8Value", Int(ValueType::Int8, -5)},
        {"Int16Value", Int(ValueType::Int16, 1000)},
        {"Int32Value", Int(ValueType::Int32, 100000)},
        {"Int64Value", Int(ValueType::Int64, 5000000000LL)},
        {"HexValue", Int(ValueType::Int32, static_cast<int32_t>(0xFF00000Fu))},
        {"ExtendedValue", Real(ValueType::Extended, 1.5)},
        {"SingleValue", Real(ValueType::Single, 2.5)},
        {"DoubleValue", Real(ValueType::Double, 0.125)},
        {"DateValue", Real(ValueType::Date, 45000.5)},
        {"CurrencyValue", Int(ValueType::Currency, 123456)},
        {"ShortText", Text(ValueType::String, "It's\r\nhere")},
        {"LongText", Text(ValueType::LString, LongText)},
        {"WideText", Text(ValueType::WString, "caf\xC3\xA9")},
        {"IdentValue", Text(ValueType::Ident, "clBtnFace")},
        {"TrueValue", Typed(ValueType::True)},
        {"FalseValue", Typed(ValueType::False)},
        {"NilValue", Typed(ValueType::Nil)},
        {"SetValue", set},
        {"EmptySet", Typed(ValueType::Set)},
        {"ListValue", list},
        {"BinaryValue", Text(ValueType::Binary, std::string("\x00\xFF\x10", 3))},
        {"CollectionValue", collection},
        {"OnCreate", Text(ValueType::Ident, "FormCreate")},
    };
    for (const auto& c : cases) {
        const FormValue* value = Find(root.properties, c.name);
        // ASSERT ends the test here, because the next line dereferences the pointer.
        ASSERT_NE(nullptr, value) << c.name;
        EXPECT_EQ(c.expected, *value) << c.name << " read as type " << static_cast<int>(value->type);
    }
    ASSERT_EQ(2u, root.children.size());
    const FormObject& panel = root.children[0];
    EXPECT_EQ("Panel1", panel.name);
    ASSERT_EQ(1u, panel.children.size());
    EXPECT_EQ("TButton", panel.children[0].className);
    // The [2] after the class name sets this flag and is kept as childPos. It is a stored position
    // and independent of the button being the panel's sole child.
    EXPECT_EQ(ObjectChildPos, panel.children[0].flags);
    EXPECT_EQ(2, panel.children[0].childPos);
    EXPECT_EQ(Text(ValueType::Ident, "Button1Click"), *Find(panel.children[0].properties, "OnClick"));
    EXPECT_EQ(ObjectInherited, root.children[1].flags);
}

TEST(FormStream, BinaryStreamKeepsEveryValueTypeExactly) {
    FormObject root;
    root.className = "TForm";
    root.name = "Form1";
    // Strings are held as UTF-8 in memory whatever the value type. The wide text below uses a
    // character that takes two units in UTF-16.
    FormValue utf8 = Text(ValueType::Utf8String, "\xE2\x82\xAC uro");
    FormValue nested = Typed(ValueType::List);
    // -0.1 has no finite binary form and INT64_MIN is the lowest 64-bit value, so exact equality
    // after the round trip leaves no room for rounding or a narrower type.
    nested.list = {Typed(ValueType::True), Real(ValueType::Extended, -0.1), Int(ValueType::Int64, INT64_MIN)};
    FormValue outer = Typed(ValueType::List);
    outer.list = {nested, Text(ValueType::WString, "\xF0\x9F\x98\x80")};
    root.properties = {{"A", utf8}, {"B", outer}, {"C", Real(ValueType::Extended, 3.141592653589793)},
                       {"D", Real(ValueType::Extended, -1e300)}, {"E", Int(ValueType::Currency, -5)}};
    EXPECT_EQ(root, ReadFormStream(WriteFormStream(root)));
}

TEST(FormStream, LayoutOfStreamAndResourceHeaderIsThePlatformOne) {
    FormObject root = ParseFormText("object Form1: TForm\n  Tag = 5\n  Caption = 'Hi'\nend\n");
    std::string stream = WriteFormStream(root);
    // After the signature, names are stored with a length byte and values with a type byte; the
    // two zeros at the end close the property list and the child list. The literal is split after
    // a length byte where the name starts with a hex digit, as \x05F would be read as one escape.
    // The length 36 keeps the zeros in the string.
    EXPECT_EQ(std::string("TPF0\x05TForm\x05" "Form1\x03Tag\x02\x05\x07" "Caption\x06\x02Hi\x00\x00", 36), stream);
    std::string file = WrapFormResource(root.className, stream);
    // The header is 15 bytes here: FF 0A 00, the class name in upper case with its zero, two flag
    // bytes and the stream length, lowest byte first. 24 hex is the 36 bytes of the stream above.
    EXPECT_EQ(std::string("\xFF\x0A\x00TFORM\x00\x30\x10\x24\x00\x00\x00", 15), file.substr(0, 15));
    EXPECT_EQ(stream, UnwrapFormResource(file));
}

TEST(FormStream, TextFormRoundTrips) {
    FormObject first = ParseFormText(EveryValueTypeText());
    // Compares the parsed trees and not the text, so the formatter may lay lines out differently
    // from the sample.
    FormObject second = ParseFormText(FormatFormText(first));
    EXPECT_EQ(first, second);
}

TEST(FormStream, EveryTruncationOfAStreamFailsWithAClearError) {
    std::string stream = WriteFormStream(ParseFormText(EveryValueTypeText()));
    // Runs over the proper prefixes, from the empty string to one byte short of the full stream.
    // An exception of another type is not caught here and fails the test.
    for (size_t length = 0; length < stream.size(); ++length) {
        try {
            ReadFormStream(stream.substr(0, length));
            ADD_FAILURE() << "a stream cut at " << length << " was accepted";
        } catch (const UiError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find("Invalid form stream")) << error.what();
        }
    }
}

TEST(FormStream, DamagedBytesNeverEscapeAsAnythingButTheReaderError) {
    std::string stream = WriteFormStream(ParseFormText(EveryValueTypeText()));
    // Starts after the four signature bytes, so the damage gets past the signature check and into
    // the parser.
    for (size_t at = 4; at < stream.size(); ++at)
        for (unsigned char flip : {0xFFu, 0x80u, 0x01u}) {
            std::string damaged = stream;
            // The three masks turn over the whole byte, the top bit or the lowest bit, so a length
            // of 05 becomes FA, 85 or 04.
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            try {
                // Returning normally is accepted too, since a changed letter inside a text still
                // makes a valid stream. What must not happen is a crash or another exception type.
                ReadFormStream(damaged);
            } catch (const UiError&) {
            }
        }
}

TEST(FormStream, HostileLengthsAndNestingAreRefused) {
    // The two cases with millions of items are about memory and not syntax: a nil takes one byte
    // in the stream and an empty item two, but each would become a full value or item object in
    // memory.
    const struct {
        const char* what;
        std::string stream;
    } cases[] = {
        {"long string length", std::string("TPF0\x05TForm\x01X\x01P\x0C\xF0\xFF\xFF\x7F", 18)},
        {"negative length", std::string("TPF0\x05TForm\x01X\x01P\x0A\xFF\xFF\xFF\xFF", 18)},
        {"wide string length", std::string("TPF0\x05TForm\x01X\x01P\x12\xFF\xFF\xFF\x3F", 18)},
        {"unknown value type", std::string("TPF0\x05TForm\x01X\x01P\x63\x00\x00", 16)},
        {"deep lists", std::string("TPF0\x05TForm\x01X\x01P", 13) + std::string(100000, '\x01')},
        {"deep objects", "TPF0" + [] {
             std::string s;
             // Each four bytes are the class name T, an empty name and an empty property list, so
             // the next group starts a child of this one and the nesting grows by one level.
             for (int i = 0; i < 100000; ++i) s += std::string("\x01T\x00\x00", 4);
             return s;
         }()},
        {"no signature", "TPF1\x05TForm\x00\x00\x00"},
        {"millions of nil list items", std::string("TPF0\x05TForm\x01X\x01P\x01", 15) + std::string(3000000, '\x0D') +
                                           std::string(3, '\0')},
        {"millions of empty collection items", std::string("TPF0\x05TForm\x01X\x01P\x0E", 15) + [] {
             std::string s;
             for (int i = 0; i < 1500000; ++i) s += std::string("\x01\x00", 2);
             return s;
         }() + std::string(3, '\0')},
    };
    for (const auto& c : cases) EXPECT_THROW(ReadFormStream(c.stream), UiError) << c.what;

    // A long list of real lines, as a licence memo holds, is no hostile file.
    std::string lines = std::string("TPF0\x05TForm\x01X\x0DLines.Strings\x01", 27);
    // Each entry is a type byte, the length 4 and the text, six bytes in total. The count of 20000
    // keeps any limit on list size from being set too low for real files.
    for (int i = 0; i < 20000; ++i) lines += std::string("\x06\x04line", 6);
    // One zero each ends the list, the property list and the child list.
    lines += std::string(3, '\0');
    EXPECT_EQ(20000u, ReadFormStream(lines).properties.at(0).second.list.size());
}

TEST(FormStream, FileWithoutResourceHeaderIsRefused) {
    TempFolder folder("dfm");
    std::string stream = WriteFormStream(ParseFormText("object Form1: TForm\nend\n"));
    // bare.dfm has no header, and type.dfm has 05 where a wrapped file has 0A. short.dfm stops
    // inside the header, before the zero that ends the name. cut.dfm keeps the 15 header bytes and
    // 5 of the 18 stream bytes that the header announces.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"bare.dfm", stream, "not a form resource file"},
        {"type.dfm", std::string("\xFF\x05\x00TFORM\x00\x30\x10", 10) + stream, "not a form resource file"},
        {"short.dfm", std::string("\xFF\x0A\x00TFORM", 8), "resource header truncated"},
        {"cut.dfm", WrapFormResource("TFORM", stream).substr(0, 20), "form stream truncated"},
    };
    for (const auto& c : cases) {
        kvt::test::WriteFileBytes(folder / c.name, c.bytes);
        try {
            ReadFormResourceFile(folder / c.name);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const UiError& error) {
            std::string message = error.what();
            EXPECT_NE(std::string::npos, message.find(c.message)) << message;
            // The file name must appear beside the reason, so that a user with many dialogs can
            // tell which one failed.
            EXPECT_NE(std::string::npos, message.find(c.name)) << message;
        }
    }
    EXPECT_THROW(ReadFormResourceFile(folder / "missing.dfm"), UiError);
}

TEST(FormStream, WriterReportsSyntaxErrorsWithTheLine) {
    TempFolder folder("dfm");
    // In order: a string left open, a property without a value, one end too few, and a missing
    // object keyword.
    const char* broken[] = {
        "object Form1: TForm\n  Caption = 'open\nend\n",
        "object Form1: TForm\n  Width = \nend\n",
        "object Form1: TForm\n  object Child: TLabel\nend\n",
        "Form1: TForm\nend\n",
    };
    for (const char* text : broken) {
        EXPECT_THROW(ParseFormText(text), UiError) << text;
        int exitCode = 0;
        // The same text also goes through the writer, which has to report failure by exit code 1.
        // The variable starts at 0, so a code that was never set fails the check.
        uitest::WriteDialogFile(folder.path(), "broken", text, &exitCode);
        EXPECT_EQ(1, exitCode) << text;
    }
    try {
        ParseFormText("object Form1: TForm\n  Tag = 1\n  Caption = 'x\nend\n");
    } catch (const UiError& error) {
        // The unclosed string is on the third line of the text, after the object line and Tag, and
        // the message has to point there and not to the end of the input.
        EXPECT_NE(std::string::npos, std::string(error.what()).find("line 3")) << error.what();
    }
}
