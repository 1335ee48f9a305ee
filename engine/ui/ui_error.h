// The error the user-interface layer raises: a stream that cannot be read, a property value a property
// cannot take, a class or handler that is not known. It carries the message text shown to the user.
#pragma once

#include "base/engine_error.h"

#include <string>

namespace ui {

// One of the engine's errors, so every boundary that catches those catches it too.
class UiError : public EngineError {
public:
    explicit UiError(const std::string& message) : EngineError(message) {}
};

} // namespace ui
