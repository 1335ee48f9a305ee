/*
 * Implements the property system through which a form loader or a dialog rule can work on
 * components without knowing their C++ types. A chain of ClassInfo objects is merged into one
 * property list; text comes in through SetPropertyText and stored values through SetPropertyValue,
 * and both convert the value to the property's kind before calling the accessors held in PropInfo.
 * Components form an ownership tree, which name checks, reference lookup and handler lookup walk
 * in different directions. The class registry is shared by the whole process and has to be filled
 * by RegisterComponentClass before FindRegisteredClass can find a name. Values that don't fit a
 * property end in a UiError.
 */
#include "ui/component.h"

#include "ui/ui_error.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ui {

// ---- events -----------------------------------------------------------------------------------------

void Event::Fire(Component* sender) const {
    // Handlers take their arguments by reference, so a plain notification needs an object too;
    // what a handler writes into this temporary is dropped.
    EventArgs args;
    Fire(sender, args);
}

// Does nothing when no handler is bound or while the sender is loading, so values set by the form
// loader raise no events. A null sender skips the loading test, and the handler then runs with a
// null sender.
void Event::Fire(Component* sender, EventArgs& args) const {
    if (handler && !(sender && sender->IsLoading())) handler(sender, args);
}

// ---- classes ----------------------------------------------------------------------------------------

bool ClassInfo::InheritsFrom(const std::string& className) const {
    for (const ClassInfo* c = this; c; c = c->parent)
        if (SameText(c->name, className)) return true;
    return false;
}

// A property declared again takes over the slot of its ancestor's entry, so a parent with Name,
// Tag and a child with tag, Left give Name, the child's tag, Left. The pointers lead into the
// properties vectors of the ClassInfo objects, which must therefore outlive the result and stay
// unchanged while it is in use.
std::vector<const PropInfo*> ClassInfo::Published() const {
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = this; c; c = c->parent) chain.push_back(c);
    std::vector<const PropInfo*> result;
    // The chain was collected from the derived class upwards, so it is walked backwards to put the
    // ancestors' properties first and let later entries replace them.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const PropInfo& property : (*it)->properties) {
            auto same = std::find_if(result.begin(), result.end(),
                                     [&](const PropInfo* p) { return SameText(p->name, property.name); });
            if (same != result.end()) *same = &property;
            else result.push_back(&property);
        }
    }
    return result;
}

namespace {

// A static inside a function is built on first use, so a class can be registered even while other
// static objects are still being initialised.
std::vector<const ClassInfo*>& Registry() {
    static std::vector<const ClassInfo*> registry;
    return registry;
}

// The casts to Component in the accessors hold because this property is listed only by TComponent,
// so the object it is used on is a Component.
PropInfo NameProperty() {
    PropInfo p;
    p.name = "Name";
    p.kind = PropKind::String;
    p.getText = [](Persistent& o) { return static_cast<Component&>(o).Name(); };
    p.setText = [](Persistent& o, const std::string& v) { static_cast<Component&>(o).SetName(v); };
    return p;
}

// The narrowing to int loses nothing for values that come through SetOrdinal, which keeps an
// Integer property within minValue and maxValue, by default the 32-bit range.
PropInfo TagProperty() {
    PropInfo p;
    p.name = "Tag";
    p.kind = PropKind::Integer;
    p.getInt = [](Persistent& o) { return static_cast<Component&>(o).Tag(); };
    p.setInt = [](Persistent& o, int64_t v) { static_cast<Component&>(o).SetTag(static_cast<int>(v)); };
    return p;
}

} // namespace

// Classes are compared by address, not by name. The registry keeps the pointer, so info must live
// as long as lookups are made; the static objects returned by the StaticClass methods do.
void RegisterComponentClass(const ClassInfo& info) {
    auto& registry = Registry();
    if (std::find(registry.begin(), registry.end(), &info) == registry.end()) registry.push_back(&info);
}

// If two registered classes share a name, the one registered first is returned.
const ClassInfo* FindRegisteredClass(const std::string& name) {
    for (const ClassInfo* info : Registry())
        if (SameText(info->name, name)) return info;
    return nullptr;
}

// ---- components -------------------------------------------------------------------------------------

const ClassInfo& Component::StaticClass() {
    static const ClassInfo info = [] {
        // Static because c keeps its address as parent long after this lambda has returned.
        static const ClassInfo persistent{"TPersistent", nullptr, {}, {}};
        ClassInfo c{"TComponent", &persistent, {NameProperty(), TagProperty()}, {}};
        return c;
    }();
    return info;
}

// The owner's destructor deletes what is in its list, so a component that is given an owner must
// have been created with new.
Component::Component(const ClassInfo& info, Component* owner) : Persistent(info), owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

// The loop ends only because each child's destructor takes itself out of this list through the
// erase below; without that erase the same pointer would be deleted again. The erase also lets a
// component be deleted before its owner.
Component::~Component() {
    // Owned components go first, last created first, each leaving this list itself.
    while (!components_.empty()) delete components_.back();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

// The checks come before the assignment, so a refused name leaves the old one in place. "Edit1"
// and "_x" pass, while "1Edit" and "My Edit" throw. An empty name skips the checks, so several
// siblings may be unnamed.
void Component::SetName(const std::string& name) {
    // A change of letter case alone, such as edit1 to Edit1, has to be taken here: the duplicate
    // test below would find this very component and refuse it.
    if (SameText(name, name_)) {
        name_ = name;
        return;
    }
    if (!name.empty()) {
        bool valid = std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_';
        for (char c : name) valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (!valid) throw UiError("\"" + name + "\" is not a valid component name");
        // Only the direct children of the owner are compared, which is also the range that
        // FindComponent searches.
        if (owner_ && owner_->FindComponent(name))
            throw UiError("A component named " + name + " already exists");
    }
    name_ = name;
}

// Looks at direct children only. The empty name is refused first, since it would otherwise match
// the first unnamed child.
Component* Component::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (Component* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
}

// The root is tested before its children, so a reference can name the form itself. Only components
// owned directly by the root are found, not those owned further down.
Component* ResolveReference(Component& from, const std::string& name) {
    if (name.empty()) return nullptr;
    Component* root = from.Root();
    if (SameText(root->Name(), name)) return root;
    return root->FindComponent(name);
}

// A component without an owner is its own root, so the result is never null.
Component* Component::Root() {
    Component* c = this;
    while (c->owner_) c = c->owner_;
    return c;
}

// A handler published again under the same name replaces the old one. Events resolved earlier hold
// their own copy of the function and go on calling the old handler until they are resolved again.
void Component::PublishHandler(const std::string& name, Handler handler) {
    for (auto& entry : handlers_)
        if (SameText(entry.first, name)) {
            entry.second = std::move(handler);
            return;
        }
    handlers_.emplace_back(name, std::move(handler));
}

// The pointer leads into handlers_ and can be invalidated by the next PublishHandler, so it should
// be used at once, as ResolveEvent does by copying the function.
const Handler* Component::FindHandler(const std::string& name) const {
    for (const auto& entry : handlers_)
        if (SameText(entry.first, name)) return &entry.second;
    return nullptr;
}

// The nearest component in the owner chain wins, starting with this one. An empty name gives an
// empty event, whereas an unknown name throws, so a misspelt handler is noticed when it is bound
// and not when the event fires.
Event Component::ResolveEvent(const std::string& handlerName) {
    Event event;
    if (handlerName.empty()) return event;
    // Handlers are looked for along the owner chain: a form's own controls name the form's methods.
    for (Component* c = this; c; c = c->owner_) {
        if (const Handler* handler = c->FindHandler(handlerName)) {
            event.handlerName = handlerName;
            event.handler = *handler;
            return event;
        }
    }
    throw UiError("Method '" + handlerName + "' not found");
}

// ---- colours ----------------------------------------------------------------------------------------

namespace {

struct ColorName {
    const char* name;
    int64_t value;
};

// The cast through int32_t makes the result negative: index 15 gives the pattern FF00000F, stored
// as -16777201. ParseInteger turns "$FF00000F" into the same number, so parsed colours and table
// entries compare equal.
constexpr int64_t SysColor(int index) { return static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(index)); }

// Plain colours have blue in the high byte and red in the low one, as in a Windows COLORREF, so
// clRed is 0x0000FF and clBlue 0xFF0000. The SysColor arguments are the Win32 COLOR_ indices. The
// table is searched by name and by value, and a new entry needs to be unique in both.
const ColorName ColorNames[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},      {"clGreen", 0x008000},
    {"clOlive", 0x008080},      {"clNavy", 0x800000},        {"clPurple", 0x800080},
    {"clTeal", 0x808000},       {"clGray", 0x808080},        {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},        {"clLime", 0x00FF00},        {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},     {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},      {"clMoneyGreen", 0xC0DCC0},  {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},      {"clMedGray", 0xA4A0A0},     {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", SysColor(0)},           {"clBackground", SysColor(1)},
    {"clActiveCaption", SysColor(2)},       {"clInactiveCaption", SysColor(3)},
    {"clMenu", SysColor(4)},                {"clWindow", SysColor(5)},
    {"clWindowFrame", SysColor(6)},         {"clMenuText", SysColor(7)},
    {"clWindowText", SysColor(8)},          {"clCaptionText", SysColor(9)},
    {"clActiveBorder", SysColor(10)},       {"clInactiveBorder", SysColor(11)},
    {"clAppWorkSpace", SysColor(12)},       {"clHighlight", SysColor(13)},
    {"clHighlightText", SysColor(14)},      {"clBtnFace", SysColor(15)},
    {"clBtnShadow", SysColor(16)},          {"clGrayText", SysColor(17)},
    {"clBtnText", SysColor(18)},            {"clInactiveCaptionText", SysColor(19)},
    {"clBtnHighlight", SysColor(20)},       {"cl3DDkShadow", SysColor(21)},
    {"cl3DLight", SysColor(22)},            {"clInfoText", SysColor(23)},
    {"clInfoBk", SysColor(24)},             {"clHotLight", SysColor(26)},
    {"clGradientActiveCaption", SysColor(27)}, {"clGradientInactiveCaption", SysColor(28)},
    {"clMenuHighlight", SysColor(29)},      {"clMenuBar", SysColor(30)},
};

// Takes blanks around the number, one sign, then decimal digits or hexadecimal ones after $ or 0x:
// "-$10" gives -16, while "$" alone and "12a" fail. On failure value is left as it was.
bool ParseInteger(const std::string& text, int64_t& value) {
    std::string t = text;
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty()) return false;
    bool negative = false;
    size_t i = 0;
    if (t[i] == '-' || t[i] == '+') negative = t[i++] == '-';
    if (i >= t.size()) return false;
    int base = 10;
    if (t[i] == '$') {
        base = 16;
        ++i;
    } else if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return false;
    // strtoull would itself skip blanks, take another sign and stop quietly at the first bad
    // character, so the rest of the text must consist of digits before it is called.
    for (size_t k = i; k < t.size(); ++k)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(t[k])) : std::isdigit(static_cast<unsigned char>(t[k]))))
            return false;
    // strtoull sets errno on overflow but doesn't clear it on success, so an old ERANGE would look
    // like a failure of this call.
    errno = 0;
    unsigned long long magnitude = std::strtoull(t.c_str() + i, nullptr, base);
    if (errno == ERANGE) return false;
    // The number of digits decides, leading zeros included: $FF00000F becomes negative, while
    // $0FF00000F has nine digits and stays 4278190095.
    if (base == 16 && t.size() - i <= 8) {
        // Eight hexadecimal digits are a 32-bit pattern: $FF00000F is a system colour, not a large number.
        value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    } else {
        // With the magnitude held to INT64_MAX, the negation below can't overflow.
        if (magnitude > static_cast<unsigned long long>(INT64_MAX)) return false;
        value = static_cast<int64_t>(magnitude);
    }
    if (negative) value = -value;
    return true;
}

// Never returns, and SetPropertyText relies on that: in the branches that call this function its
// local value has not been set.
[[noreturn]] void InvalidValue(const std::string& text, const PropInfo& property) {
    switch (property.kind) {
    case PropKind::Integer: throw UiError("'" + text + "' is not a valid integer value");
    case PropKind::Boolean:
    case PropKind::Enum:
    case PropKind::Set:
    case PropKind::Color: throw UiError("Invalid property value '" + text + "' for " + property.name);
    default: throw UiError("Invalid property value for " + property.name);
    }
}

// The index is the ordinal of an enumeration value and the bit number of a set element, so the
// order of idents is part of a property's meaning.
int FindIdent(const PropInfo& property, const std::string& ident) {
    for (size_t i = 0; i < property.idents.size(); ++i)
        if (SameText(property.idents[i], ident)) return static_cast<int>(i);
    return -1;
}

// One setter of the three is enough to count as writable, so a property must be given the setter
// that its kind uses.
void RequireWritable(const PropInfo& property) {
    bool writable = property.setInt || property.setText || property.setLines;
    if (!writable) throw UiError("Property " + property.name + " is read-only");
}

// The last step for the ordinal kinds. Only Integer is held to minValue and maxValue; the other
// kinds are checked by the callers. The text serves for the error message alone.
void SetOrdinal(Persistent& object, const PropInfo& property, int64_t value, const std::string& text) {
    if (property.kind == PropKind::Integer && (value < property.minValue || value > property.maxValue))
        InvalidValue(text, property);
    if (!property.setInt) throw UiError("Property " + property.name + " is read-only");
    property.setInt(object, value);
}

// Both conversions run twice, first without a buffer to learn the length, then to fill it.
// Explicit lengths keep embedded zero characters and add no terminator. Characters that the ANSI
// code page lacks are replaced by the system, and empty input gives an empty result.
std::string AnsiFromUtf8(const std::string& text) {
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideLength);
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), length, nullptr, nullptr);
    return ansi;
}

} // namespace

std::string ColorToText(int64_t color) {
    for (const auto& entry : ColorNames)
        if (entry.value == color) return entry.name;
    char buffer[16];
    // Eight digits with leading zeros, so 0x123456 becomes "$00123456", and TextToColor reads that
    // back as the same 32-bit pattern.
    std::snprintf(buffer, sizeof buffer, "$%.8X", static_cast<unsigned>(static_cast<uint32_t>(color)));
    return buffer;
}

bool TextToColor(const std::string& text, int64_t& color) {
    for (const auto& entry : ColorNames)
        if (SameText(entry.name, text)) {
            color = entry.value;
            return true;
        }
    return ParseInteger(text, color);
}

// ---- the inspector view -----------------------------------------------------------------------------

std::vector<const PropInfo*> PublishedProperties(const Persistent& object) { return object.ClassType().Published(); }

// The search runs over the merged list, so a property that a derived class declares again is found
// in its derived form. The list is temporary, but the returned pointer belongs to the ClassInfo
// and stays valid.
const PropInfo* FindProperty(const Persistent& object, const std::string& name) {
    for (const PropInfo* p : PublishedProperties(object))
        if (SameText(p->name, name)) return p;
    return nullptr;
}

// For the simple kinds the result is text that SetPropertyText takes back. Object, Strings and
// Binary properties yield only a placeholder in round brackets.
std::string GetPropertyText(Persistent& object, const PropInfo& property) {
    switch (property.kind) {
    case PropKind::Integer: {
        int64_t v = property.getInt(object);
        for (const auto& [name, value] : property.namedValues)
            if (value == v) return name;
        return std::to_string(v);
    }
    case PropKind::Boolean: return property.getInt(object) ? "True" : "False";
    case PropKind::Enum: {
        int64_t v = property.getInt(object);
        // An ordinal outside the list is shown as its number instead of being used as an index
        // past the end.
        return v >= 0 && v < static_cast<int64_t>(property.idents.size()) ? property.idents[static_cast<size_t>(v)]
                                                                          : std::to_string(v);
    }
    case PropKind::Set: {
        int64_t bits = property.getInt(object);
        std::string text = "[";
        // Bit i stands for idents[i], so with the elements a, b, c the value 5 gives "[a,c]". A
        // length above 1 means that something already follows the bracket, so a comma is due.
        for (size_t i = 0; i < property.idents.size(); ++i)
            if (bits & (int64_t{1} << i)) text += (text.size() > 1 ? "," : "") + property.idents[i];
        return text + "]";
    }
    case PropKind::Color: return ColorToText(property.getInt(object));
    case PropKind::Char: {
        int64_t c = property.getInt(object);
        // Blanks, control characters and codes from 127 up are shown as a number, so a blank reads
        // as "#32" and stays visible.
        if (c > 32 && c < 127) return std::string(1, static_cast<char>(c));
        std::string text = "#";
        text += std::to_string(c);
        return text;
    }
    case PropKind::String:
    case PropKind::Event:
    case PropKind::Component: return property.getText(object);
    case PropKind::Object:
    case PropKind::Strings: {
        Persistent* sub = property.getObject ? property.getObject(object) : nullptr;
        return sub ? "(" + sub->ClassName() + ")" : "";
    }
    case PropKind::Binary: return "(Binary)";
    }
    return "";
}

// The text is converted completely before the setter is called, so text refused here leaves the
// object unchanged.
void SetPropertyText(Persistent& object, const PropInfo& property, const std::string& text) {
    switch (property.kind) {
    case PropKind::Integer: {
        int64_t v;
        auto named = std::find_if(property.namedValues.begin(), property.namedValues.end(),
                                  [&](const auto& entry) { return SameText(entry.first, text); });
        if (named != property.namedValues.end()) v = named->second;
        else if (!ParseInteger(text, v)) InvalidValue(text, property);
        SetOrdinal(object, property, v, text);
        return;
    }
    case PropKind::Boolean: {
        int64_t v;
        if (SameText(text, "True")) v = 1;
        else if (SameText(text, "False")) v = 0;
        else InvalidValue(text, property);
        SetOrdinal(object, property, v, text);
        return;
    }
    case PropKind::Enum: {
        int index = FindIdent(property, text);
        if (index < 0) InvalidValue(text, property);
        SetOrdinal(object, property, index, text);
        return;
    }
    case PropKind::Set: {
        // The brackets may be missing and empty items are skipped: with the elements a, b, c, "[a,
        // ,c]" sets bits 0 and 2, which is 5, and "[]" gives 0.
        std::string body = text;
        if (!body.empty() && body.front() == '[') body.erase(body.begin());
        if (!body.empty() && body.back() == ']') body.pop_back();
        int64_t bits = 0;
        size_t start = 0;
        while (start <= body.size()) {
            size_t comma = body.find(',', start);
            std::string item = body.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // For an item of blanks alone the search returns npos and this erases the whole item;
            // the next line then adds 1 to npos, which wraps to 0, and erases nothing more.
            item.erase(0, item.find_first_not_of(' '));
            item.erase(item.find_last_not_of(' ') + 1);
            if (!item.empty()) {
                int index = FindIdent(property, item);
                if (index < 0) InvalidValue(text, property);
                bits |= int64_t{1} << index;
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        SetOrdinal(object, property, bits, text);
        return;
    }
    case PropKind::Color: {
        int64_t v;
        if (!TextToColor(text, v)) InvalidValue(text, property);
        SetOrdinal(object, property, v, text);
        return;
    }
    case PropKind::Char: {
        int64_t v;
        // A single character stands for itself, so "#" gives 35 just as "#35" does, and "5" gives
        // 53. The cast to uint8_t keeps characters above 127 from turning negative.
        if (text.size() == 1) v = static_cast<uint8_t>(text[0]);
        else if (text.size() > 1 && text[0] == '#' && ParseInteger(text.substr(1), v) && v >= 0 && v < 256) {
        } else InvalidValue(text, property);
        SetOrdinal(object, property, v, text);
        return;
    }
    case PropKind::String:
    case PropKind::Component:
        RequireWritable(property);
        property.setText(object, text);
        return;
    case PropKind::Event: {
        // ResolveEvent throws for an unknown handler before the property is touched. An object
        // without an owning component gets an empty event, which stores an empty handler name.
        Component* component = object.OwningComponent();
        Event event = component ? component->ResolveEvent(text) : Event{};
        RequireWritable(property);
        property.setText(object, event.handlerName);
        return;
    }
    case PropKind::Object:
    case PropKind::Strings:
    case PropKind::Binary: InvalidValue(text, property);
    }
}

// Identifiers and set elements are passed on as text to SetPropertyText, so names are looked up in
// one place; the other types are checked here and go to the setter directly.
void SetPropertyValue(Persistent& object, const PropInfo& property, const FormValue& value) {
    // This throws each time it is called, so the code after a call runs only when the stored type
    // was right.
    auto wrongType = [&]() -> void { throw UiError("Invalid property value for " + property.name); };
    switch (property.kind) {
    case PropKind::Integer:
        if (value.type == ValueType::Ident && !property.namedValues.empty()) {
            SetPropertyText(object, property, value.text);
            return;
        }
        if (!value.IsInteger()) wrongType();
        SetOrdinal(object, property, value.integer, std::to_string(value.integer));
        return;
    case PropKind::Boolean:
        if (value.type != ValueType::True && value.type != ValueType::False) wrongType();
        SetOrdinal(object, property, value.type == ValueType::True, "");
        return;
    case PropKind::Enum:
    case PropKind::Color:
        if (value.type == ValueType::Ident || (property.kind == PropKind::Color && value.IsInteger())) {
            if (value.type == ValueType::Ident) SetPropertyText(object, property, value.text);
            else SetOrdinal(object, property, value.integer, "");
            return;
        }
        wrongType();
        return;
    case PropKind::Set: {
        if (value.type != ValueType::Set) wrongType();
        std::string text;
        for (const auto& ident : value.set) text += (text.empty() ? "" : ",") + ident;
        SetPropertyText(object, property, "[" + text + "]");
        return;
    }
    case PropKind::Char:
        if (value.IsString() && value.text.size() == 1) SetOrdinal(object, property, static_cast<uint8_t>(value.text[0]), "");
        else if (value.IsInteger() && value.integer >= 0 && value.integer < 256) SetOrdinal(object, property, value.integer, "");
        else wrongType();
        return;
    case PropKind::String:
        if (!value.IsString()) wrongType();
        RequireWritable(property);
        property.setText(object, value.type == ValueType::WString || value.type == ValueType::Utf8String
                                     ? AnsiFromUtf8(value.text)
                                     : value.text);
        return;
    case PropKind::Event:
        if (value.type == ValueType::Nil) {
            property.setText(object, "");
            return;
        }
        if (value.type != ValueType::Ident) wrongType();
        SetPropertyText(object, property, value.text);
        return;
    case PropKind::Strings: {
        if (value.type != ValueType::List) wrongType();
        std::vector<std::string> lines;
        // The whole list is checked and converted before setLines is called, so one wrong item
        // leaves the old lines in place.
        for (const auto& item : value.list) {
            if (!item.IsString()) wrongType();
            lines.push_back(item.type == ValueType::WString || item.type == ValueType::Utf8String ? AnsiFromUtf8(item.text)
                                                                                                 : item.text);
        }
        RequireWritable(property);
        property.setLines(object, lines);
        return;
    }
    case PropKind::Component:
        // Stored as the component's name; nil clears the reference.
        if (value.type == ValueType::Nil) {
            RequireWritable(property);
            property.setText(object, "");
            return;
        }
        if (value.type != ValueType::Ident && !value.IsString()) wrongType();
        RequireWritable(property);
        property.setText(object, value.text);
        return;
    case PropKind::Binary:
        if (value.type != ValueType::Binary) wrongType();
        RequireWritable(property);
        property.setText(object, value.text);
        return;
    case PropKind::Object: wrongType();
    }
}

} // namespace ui
