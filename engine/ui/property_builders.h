// Builders for the published property tables of the layer's classes: each binds a property name to a
// class's getter and setter, so the tables read like the class declarations they describe.
#pragma once

#include "ui/component.h"
#include "ui/ui_error.h"

#include <string>
#include <utility>
#include <vector>

namespace ui {

// Ordinal properties: integers, Booleans, enumerations, sets, colours, characters.
template <class C, class R, class D, class T>
PropInfo Ord(const char* name, R (C::*get)() const, void (D::*set)(T), PropKind kind = PropKind::Integer,
             std::vector<std::string> idents = {}) {
    PropInfo p;
    p.name = name;
    p.kind = kind;
    p.idents = std::move(idents);
    p.getInt = [get](Persistent& o) { return static_cast<int64_t>((static_cast<C&>(o).*get)()); };
    p.setInt = [set](Persistent& o, int64_t v) { (static_cast<D&>(o).*set)(static_cast<std::decay_t<T>>(v)); };
    return p;
}

template <class C, class R, class D, class T>
PropInfo Str(const char* name, R (C::*get)() const, void (D::*set)(T)) {
    PropInfo p;
    p.name = name;
    p.kind = PropKind::String;
    p.getText = [get](Persistent& o) { return std::string((static_cast<C&>(o).*get)()); };
    p.setText = [set](Persistent& o, const std::string& v) { (static_cast<D&>(o).*set)(v); };
    return p;
}

// References to other components of the form, by name.
template <class C, class R, class D, class T>
PropInfo Ref(const char* name, R (C::*get)() const, void (D::*set)(T)) {
    PropInfo p = Str(name, get, set);
    p.kind = PropKind::Component;
    return p;
}

// The same, checked: set from text (not while the form loads, when the name may be of a component read
// later), the name must be of another component of the form of the given class.
template <class C, class R, class D, class T>
PropInfo Ref(const char* name, R (C::*get)() const, void (D::*set)(T), const char* targetClass) {
    PropInfo p;
    p.name = name;
    p.kind = PropKind::Component;
    p.getText = [get](Persistent& o) { return std::string((static_cast<C&>(o).*get)()); };
    std::string propertyName = name, className = targetClass;
    p.setText = [set, propertyName, className](Persistent& o, const std::string& v) {
        D& d = static_cast<D&>(o);
        if (!v.empty() && !d.IsLoading()) {
            Component* target = ResolveReference(d, v);
            if (!target || target == &d || !target->Is(className))
                throw UiError("Invalid property value '" + v + "' for " + propertyName);
        }
        (d.*set)(v);
    };
    return p;
}

// Sub-objects (fonts, string lists, pictures); their own properties are reached as "Font.Name".
template <class C, class R>
PropInfo Obj(const char* name, R& (C::*get)()) {
    PropInfo p;
    p.name = name;
    p.kind = PropKind::Object;
    p.getObject = [get](Persistent& o) -> Persistent* { return &(static_cast<C&>(o).*get)(); };
    return p;
}

// Events, bound by handler name against the handlers the form publishes.
template <class C>
PropInfo EventProp(const char* name, Event C::*member) {
    PropInfo p;
    p.name = name;
    p.kind = PropKind::Event;
    p.getText = [member](Persistent& o) { return (static_cast<C&>(o).*member).handlerName; };
    p.setText = [member](Persistent& o, const std::string& handler) {
        C& c = static_cast<C&>(o);
        c.*member = c.ResolveEvent(handler);
    };
    return p;
}

// The component a link names, when it is still there and of the expected kind.
template <class T>
T* LinkedComponent(Component& from, const std::string& name) {
    if (name.empty()) return nullptr;
    return dynamic_cast<T*>(ResolveReference(from, name));
}

template <class T>
std::function<Component*(Component*)> Creator() {
    return [](Component* owner) -> Component* { return new T(owner); };
}

} // namespace ui
