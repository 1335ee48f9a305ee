// The small platform layer the plug-in stands on: its own module instance (resources are looked up
// there, never through a process-wide chain that another library could shadow) and an owning list.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace qvx {

// Set once when the library is attached; every resource of the plug-in comes from this module.
void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();

// A string of the library's string table; empty when the id is missing.
std::string LoadResString(UINT id);
// printf-style formatting of a resource string, e.g. message texts with "%s" placeholders.
std::string FormatResString(UINT id, const std::string& first, const std::string& second);

// Base of the plug-in's own objects, so that an owning list can hold and destroy any of them.
class Object {
public:
    virtual ~Object() = default;
};

// A list that owns its elements: removing an element destroys it.
template <typename T>
class ObjectList {
public:
    T& Append(std::unique_ptr<T> item) {
        items_.push_back(std::move(item));
        return *items_.back();
    }
    void Remove(const T* item) {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->get() == item) {
                items_.erase(it);
                return;
            }
        }
    }
    bool Empty() const { return items_.empty(); }
    size_t Size() const { return items_.size(); }
    T& operator[](size_t index) const { return *items_[index]; }

    template <typename Predicate>
    T* Find(Predicate matches) const {
        for (const auto& item : items_)
            if (matches(*item)) return item.get();
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};

// Copies text into a fixed field of `size` bytes, cutting it so that the terminator always fits.
void CopyBounded(char* field, size_t size, const std::string& text);
// The text of a fixed field, never reading past its end even when the terminator is missing.
std::string FieldText(const char* field, size_t size);

} // namespace qvx
