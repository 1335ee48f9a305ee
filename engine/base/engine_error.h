// The engine's one error type: it carries the text that the boxes and the trace show. Thrown where an
// operation "raises", caught at statement, thread, callback and program-block boundaries.
#pragma once

#include <stdexcept>
#include <string>

class EngineError : public std::runtime_error {
public:
    explicit EngineError(const std::string& message) : std::runtime_error(message) {}
};
