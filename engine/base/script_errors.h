// The standard failures of the script engine's containers, as kinds of the engine's one error type so that
// statement and thread boundaries catch them like any other, while callers and tests can tell them apart.
#pragma once

#include "base/engine_error.h"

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

// A file or stream that could not be opened, read, created or written.
class FileStreamError : public EngineError {
public:
    using EngineError::EngineError;
};
