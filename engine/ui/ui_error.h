// The error the user-interface layer raises: a stream that cannot be read, a property value a property
// cannot take, a class or handler that is not known. It carries the message text shown to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace ui {

class UiError : public std::runtime_error {
public:
    explicit UiError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace ui
