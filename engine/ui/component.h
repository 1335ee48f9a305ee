// The component model: class descriptions with their ancestors ("is a" tests), published properties in
// a fixed order per class, each readable and settable as text (the object-inspector view that dialog
// rules use) and from stored values (the form loader); components with owners, names and tags; events
// bound by handler name against the handlers a form publishes.
#pragma once

#include "ui/form_stream.h"
#include "base/text_compare.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Persistent;
class Component;

// Component: a reference to another component of the same form, held and shown by its name and looked
// up when used, so a reference may name a component that the stored form lists later.
enum class PropKind { Integer, Boolean, Enum, Set, Color, Char, String, Event, Object, Strings, Binary, Component };

// What a handler gets besides its sender: one type per event kind. Handlers that decide something write it
// back into theirs; a handler that takes the arguments of another kind fails (std::bad_cast) at the
// exception boundary instead of reading the wrong values.
struct EventArgs {
    virtual ~EventArgs() = default;
    template <class T>
    T& As() {
        return dynamic_cast<T&>(*this);
    }
};
struct CloseQueryArgs : EventArgs {
    bool canClose = true;
};
struct KeyArgs : EventArgs {
    int key = 0;
    int shift = 0; // ssShift 1, ssAlt 2, ssCtrl 4
};
struct MouseArgs : EventArgs {
    int x = 0, y = 0;
    int button = 0; // 0 left, 1 right, 2 middle
};
// Hot-spot clicks and covers: the link; a click handler that dealt with it says so.
struct HotSpotArgs : EventArgs {
    std::string url;
    bool handled = false;
};
// Meta refresh: the target and the seconds to wait before it.
struct MetaRefreshArgs : EventArgs {
    std::string url;
    int delay = 0;
};
using Handler = std::function<void(Component* sender, EventArgs& args)>;

// An event property's content: the handler's published name and the handler itself.
struct Event {
    std::string handlerName;
    Handler handler;
    explicit operator bool() const { return static_cast<bool>(handler); }
    void Fire(Component* sender) const;
    void Fire(Component* sender, EventArgs& args) const;
};

struct PropInfo {
    std::string name;
    PropKind kind = PropKind::Integer;
    std::vector<std::string> idents; // enumeration values / set elements, by ordinal
    // Ordinal kinds (Integer, Boolean, Enum, Set bits, Color, Char) go through the integer accessors;
    // String, Event (the handler name) and Binary through the text accessors; Object and Strings through
    // getObject. A missing setter makes the property read-only.
    std::function<int64_t(Persistent&)> getInt;
    std::function<void(Persistent&, int64_t)> setInt;
    std::function<std::string(Persistent&)> getText;
    std::function<void(Persistent&, const std::string&)> setText;
    std::function<Persistent*(Persistent&)> getObject;
    std::function<void(Persistent&, const std::vector<std::string>&)> setLines; // Strings
    std::function<std::vector<std::string>(Persistent&)> getLines;
    int64_t minValue = INT32_MIN, maxValue = INT32_MAX;
    // Integer properties whose values also have names (font character sets): read and written by name.
    std::vector<std::pair<std::string, int64_t>> namedValues;
};

struct ClassInfo {
    std::string name;
    const ClassInfo* parent = nullptr;
    std::vector<PropInfo> properties; // own properties; one named like an ancestor's replaces it in place
    // Creates an instance owned by owner; empty for classes that are never stored alone.
    std::function<Component*(Component* owner)> create;

    bool InheritsFrom(const std::string& className) const; // itself included, letter case ignored
    std::vector<const PropInfo*> Published() const;         // ancestors' first
};

class Persistent {
public:
    virtual ~Persistent() = default;
    const ClassInfo& ClassType() const { return *classInfo_; }
    const std::string& ClassName() const { return classInfo_->name; }
    bool Is(const std::string& className) const { return classInfo_->InheritsFrom(className); }
    // The component that owns this object's values (itself for components); events resolve through it.
    virtual Component* OwningComponent() { return nullptr; }

protected:
    explicit Persistent(const ClassInfo& info) : classInfo_(&info) {}
    void SetClassInfo(const ClassInfo& info) { classInfo_ = &info; }

private:
    const ClassInfo* classInfo_;
};

class Component : public Persistent {
public:
    Component(const ClassInfo& info, Component* owner);
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    static const ClassInfo& StaticClass();
    Component* OwningComponent() override { return this; }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    Component* Owner() const { return owner_; }
    // Owned components in the order they were created (file order for loaded dialogs).
    const std::vector<Component*>& Components() const { return components_; }
    Component* FindComponent(const std::string& name) const; // letter case ignored
    // The top of the owner chain (the form of a dialog control).
    Component* Root();

    // While a stored form is read its components are "loading": events do not fire. Loaded runs once
    // every component of the form has its stored values.
    bool IsLoading() const { return loading_; }
    void BeginLoading() { loading_ = true; }
    virtual void Loaded() { loading_ = false; }

    // A stored object nested in this one that is not a control (a menu item in its menu) is handed here
    // when the form is read; controls go to their parent control instead.
    virtual void AdoptStoredChild(Component& child) { (void)child; }

    // Handlers this component publishes for event properties to name.
    void PublishHandler(const std::string& name, Handler handler);
    const Handler* FindHandler(const std::string& name) const; // letter case ignored
    // Binds an event by handler name against the root's published handlers; an empty name clears it.
    Event ResolveEvent(const std::string& handlerName);

private:
    std::string name_;
    int tag_ = 0;
    Component* owner_ = nullptr;
    std::vector<Component*> components_;
    bool loading_ = false;
    std::vector<std::pair<std::string, Handler>> handlers_;
};

// The property interface of the object inspector.
std::vector<const PropInfo*> PublishedProperties(const Persistent& object);
const PropInfo* FindProperty(const Persistent& object, const std::string& name); // letter case ignored
std::string GetPropertyText(Persistent& object, const PropInfo& property);
// Raises UiError when the text is not a value the property can take.
void SetPropertyText(Persistent& object, const PropInfo& property, const std::string& text);
// Sets a property from a stored value (the loader); raises UiError on a value of the wrong type.
void SetPropertyValue(Persistent& object, const PropInfo& property, const FormValue& value);

// Colour identifiers ("clBtnFace", "clRed", ...) and the text form of a colour.
std::string ColorToText(int64_t color);
bool TextToColor(const std::string& text, int64_t& color);

// The classes a stored form may name. Registering a class twice does nothing.
void RegisterComponentClass(const ClassInfo& info);
const ClassInfo* FindRegisteredClass(const std::string& name); // letter case ignored

// The component a reference property names: a component of the same form (letter case ignored), or nullptr.
Component* ResolveReference(Component& from, const std::string& name);

// Class, property and component names of stored forms fold ASCII letters only.
inline bool SameText(const std::string& a, const std::string& b) { return SameTextAscii(a, b); }

} // namespace ui
