// The computations behind the variable and text statements, kept apart from the statement loop so that
// each can be driven with plain texts: integer texts, the Mathematics operations and their random
// generator, string splitting and replacing, path parts and the persistence marker of Set Variable.
#pragma once

#include "base/integer_text.h"
#include "script/conditions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>


// Mathematics keeps one generator for the whole process; a seed (op 13) and a state (op 14) persist
// across statements and runs.
struct MathRandomGenerator {
    int32_t multiplier = 0;
    int32_t increment = 0;
    int32_t state = 0;
};
MathRandomGenerator& MathRandom();

// One Mathematics operation. opText is the raw operation field, first and second the expanded operands.
// The result is decimal text (op 12: the character itself), or empty for anything that cannot be
// computed: a non-integer field, division or modulo by zero, op 11 on empty text, an unknown op.
std::string ComputeMathematics(std::string_view opText, std::string_view first, std::string_view second,
                               MathRandomGenerator& random = MathRandom());

// Parse String: splits source by mode (0 first occurrence, 1 last occurrence, 2 after n characters,
// 3 before the last n characters). A mode that is no integer raises; an unknown mode, or a count that is
// no integer in modes 2 and 3, gives two empty parts.
std::pair<std::string, std::string> ParseStringParts(const std::string& source, const std::string& pattern,
                                                     std::string_view modeText, bool trim, bool ignoreCase);

// Replace String on a value: line breaks of all three texts are first put in their "$NEWLINE$" form.
std::string ReplaceInValue(const std::string& value, const std::string& find, const std::string& replacement,
                           bool ignoreCase, bool replaceAll);

// Extract Path: the part of a path an operation code names; unknown codes keep the value. A code that is
// no integer raises.
std::string ExtractPathPart(const std::string& value, std::string_view codeText);

// Set Variable's first field: the name before "$QORN$QORN$" and whether the text after it is exactly
// "TRUE"; the whole field and false when there is no marker.
struct SetVariableTarget {
    std::string name;
    bool persist = false;
};
SetVariableTarget SplitPersistMarker(const std::string& field);

// A result variable field: $NAME$ gives NAME, a bare name stays as written.
std::string ResultVariableName(const std::string& field);

// Defines a missing variable empty under its upper-cased name; an empty name defines nothing.
void DefineWhenMissing(const std::string& name, const std::string& reason);
// A result variable named as written (no "$" delimiters stripped): a missing one is first defined empty
// under its upper-cased name, then assigned. An empty name sets nothing.
void SetResultAsWritten(const std::string& name, const std::string& value, const std::string& reason);

// Trims blanks and control characters at both ends, as the runtime's Trim does.
std::string TrimControls(std::string_view text);
