// Stored forms: the binary form stream ("TPF0"), the 16-bit resource file that wraps it, and the readable
// text form ("object Name: TClass ... end") from which test fixtures and demo dialogs are written.
//
// Both forms go through one neutral tree (FormObject), so the reader and the writers share their value
// model. The tree knows nothing of classes: applying it to components is the loader's job.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// The value types of the binary stream, with their stored codes.
enum class ValueType : uint8_t {
    Null = 0, List = 1, Int8 = 2, Int16 = 3, Int32 = 4, Extended = 5, String = 6, Ident = 7, False = 8,
    True = 9, Binary = 10, Set = 11, LString = 12, Nil = 13, Collection = 14, Single = 15, Currency = 16,
    Date = 17, WString = 18, Int64 = 19, Utf8String = 20, Double = 21,
};

struct FormValue;
using FormProperty = std::pair<std::string, FormValue>;

// Its special members are defined where FormValue is complete: the two types hold each other.
struct CollectionItem {
    CollectionItem();
    CollectionItem(const CollectionItem&);
    CollectionItem(CollectionItem&&) noexcept;
    CollectionItem& operator=(const CollectionItem&);
    CollectionItem& operator=(CollectionItem&&) noexcept;
    ~CollectionItem();
    bool hasIndex = false;
    int64_t index = 0;
    std::vector<FormProperty> properties;
    bool operator==(const CollectionItem& other) const;
};

struct FormValue {
    ValueType type = ValueType::Null;
    int64_t integer = 0;             // Int8..Int64; Currency holds the value times 10000
    double real = 0;                 // Extended, Single, Double, Date
    std::string text;                // String/LString (ANSI), Ident, Binary bytes; WString/Utf8String as UTF-8
    std::vector<std::string> set;    // Set identifiers
    std::vector<FormValue> list;     // List items
    std::vector<CollectionItem> items; // Collection items

    bool IsInteger() const;
    bool IsString() const;
    bool IsReal() const;
    bool operator==(const FormValue&) const = default;
};

// Object flags of the stream (ffInherited, ffChildPos, ffInline).
enum FormObjectFlags : uint8_t { ObjectInherited = 1, ObjectChildPos = 2, ObjectInline = 4 };

struct FormObject {
    uint8_t flags = 0;
    int64_t childPos = 0;
    std::string className;
    std::string name;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
    bool operator==(const FormObject&) const = default;
};

// Binary form stream: "TPF0" followed by the root object. Throws UiError on damaged or truncated input;
// never reads outside the given bytes.
FormObject ReadFormStream(const std::string& bytes);
std::string WriteFormStream(const FormObject& root);

// The form resource file: 0xFF, type 10 (RT_RCDATA), the upper-case name, memory flags, stream size, stream.
std::string WrapFormResource(const std::string& resourceName, const std::string& stream);
std::string UnwrapFormResource(const std::string& fileBytes);
// Reads a dialog file from disk (resource header and stream); the error names the file.
FormObject ReadFormResourceFile(const std::string& path);

// The readable text form. ParseFormText throws UiError with the line number on a syntax error.
FormObject ParseFormText(const std::string& text);
std::string FormatFormText(const FormObject& root);

// Integer value of the smallest stored type, as the writers store whole numbers.
FormValue IntegerValue(int64_t value);
FormValue StringValue(const std::string& text);
FormValue IdentValue(const std::string& ident);

} // namespace ui
