// A process-wide value (a field of a unit's globals) put to a test's value for the life of the object, and
// back afterwards.
#pragma once

#include <utility>

namespace kvt::test {

template <class T>
class ValueOverride {
public:
    ValueOverride(T& place, T value) : place_(place), saved_(place) { place_ = std::move(value); }
    ~ValueOverride() { place_ = std::move(saved_); }
    ValueOverride(const ValueOverride&) = delete;
    ValueOverride& operator=(const ValueOverride&) = delete;

    void Set(T value) { place_ = std::move(value); }

private:
    T& place_;
    T saved_;
};

} // namespace kvt::test
