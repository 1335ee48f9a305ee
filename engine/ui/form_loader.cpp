/*
 * Turns a tree of stored objects into live components inside an existing form. The root's
 * properties go to the form itself, then each child is created or, if inherited, looked up by
 * name, filled with its properties and followed by its own children. Every component is marked as
 * loading before its values arrive, and the Loaded calls come at the very end, so those steps see
 * a complete form. Failures while setting a property are raised again as UiError with the
 * component and property named.
 */
#include "ui/form_loader.h"

#include "ui/ui_error.h"

#include <new>
#include <vector>

namespace ui {

namespace {

// Serves one load: loaded_ gathers the components and is never emptied.
class Loader {
public:
    explicit Loader(Form& form) : form_(form) {}

    void Load(const FormObject& root) {
        form_.BeginLoading();
        if (!root.name.empty()) form_.SetName(root.name);
        ApplyProperties(form_, form_, root.properties);
        for (const FormObject& child : root.children) LoadChild(child, &form_, form_);
        // The after-load step runs once every component has all its values.
        for (Component* c : loaded_) c->Loaded();
        form_.Loaded();
    }

private:
    Form& form_;
    std::vector<Component*> loaded_;

    // Adds the place to the message, so a bad value reads like "Error reading Button1.Font.Size:
    // ...". Running out of memory, as a huge stored value may cause, is reported the same way.
    void ApplyProperties(Persistent& target, Component& component, const std::vector<FormProperty>& properties) {
        for (const auto& [path, value] : properties) {
            try {
                ApplyProperty(target, path, value);
            } catch (const UiError& error) {
                throw UiError("Error reading " + OwnerName(component) + "." + path + ": " + error.what());
            } catch (const std::bad_alloc&) {
                throw UiError("Error reading " + OwnerName(component) + "." + path + ": Out of memory");
            }
        }
    }

    static std::string OwnerName(const Component& component) {
        return component.Name().empty() ? component.ClassName() : component.Name();
    }

    // A dotted path reaches sub-objects ("Font.Style", "Items.Strings"); a name the class does not
    // publish is skipped, so files written for richer controls still load.
    static void ApplyProperty(Persistent& target, const std::string& path, const FormValue& value) {
        // Walks the path one name at a time. For "Font.Style" the first round finds the dot at 4,
        // moves to the Font object and sets start to 5; the second finds no dot and sets Style.
        Persistent* object = &target;
        size_t start = 0;
        while (true) {
            size_t dot = path.find('.', start);
            std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            const PropInfo* property = FindProperty(*object, name);
            if (!property) return;
            if (dot == std::string::npos) {
                SetPropertyValue(*object, *property, value);
                return;
            }
            // Only objects and string lists can be entered; a longer path through another kind of
            // property is skipped.
            if (property->kind != PropKind::Object && property->kind != PropKind::Strings) return;
            object = property->getObject(*object);
            if (!object) return;
            start = dot + 1;
        }
    }

    void LoadChild(const FormObject& object, WinControl* parent, Component& enclosing) {
        Component* component = nullptr;
        if (object.flags & ObjectInherited) {
            component = form_.FindComponent(object.name);
            // An inherited entry changes a component that must already exist in the form, so a
            // missing one is an error.
            if (!component) throw UiError("Ancestor for '" + object.name + "' not found");
        } else {
            const ClassInfo* info = FindRegisteredClass(object.className);
            if (!info || !info->create) throw UiError("Class " + object.className + " not found");
            component = info->create(&form_);
            // The component already has the form as its owner; if its name is refused, it is
            // deleted before the error goes on.
            try {
                component->SetName(object.name);
            } catch (...) {
                delete component;
                throw;
            }
            // Visible controls go into the nearest container; other components are handed to the
            // object they are nested in.
            if (auto* control = dynamic_cast<Control*>(component)) control->SetParent(parent);
            else enclosing.AdoptStoredChild(*component);
        }
        component->BeginLoading();
        // Entered before the children are read, which gives loaded_ its parent-first order.
        loaded_.push_back(component);
        ApplyProperties(*component, *component, object.properties);
        auto* container = dynamic_cast<WinControl*>(component);
        // Children of a component that is no container are placed in the container around it.
        for (const FormObject& child : object.children) LoadChild(child, container ? container : parent, *component);
    }
};

} // namespace

void LoadForm(Form& form, const FormObject& root) { Loader(form).Load(root); }

void LoadFormFromResourceFile(Form& form, const std::string& path) {
    // Stays outside the try block because ReadFormResourceFile already adds the path to its
    // errors; inside, the path would appear twice.
    FormObject root = ReadFormResourceFile(path);
    try {
        LoadForm(form, root);
    } catch (const UiError& error) {
        throw UiError(std::string(error.what()) + " (" + path + ")");
    }
}

} // namespace ui
