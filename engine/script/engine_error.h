// The engine's one error convention: an exception carrying the message text, thrown where an operation
// raises and caught at the statement boundary and at every thread, window procedure, timer, callback and
// export boundary. The derived kinds let callers and tests tell the standard failures apart.
#pragma once

#include <stdexcept>
#include <string>

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value outside the range an operation accepts.
class ArgumentOutOfRangeError : public EngineError {
public:
    using EngineError::EngineError;
};

// An operation the object refuses in its current state.
class NotSupportedError : public EngineError {
public:
    using EngineError::EngineError;
};

// An assignment or conversion between incompatible objects.
class ConvertError : public EngineError {
public:
    using EngineError::EngineError;
};

// A list index outside the list.
class ListIndexError : public EngineError {
public:
    using EngineError::EngineError;
};

// A file that could not be opened, read, created or written.
class FileStreamError : public EngineError {
public:
    using EngineError::EngineError;
};
