// The check of a whole compiled script before its first statement runs: block structure, labels, required
// fields, variables declared before use and the syntax of expressions. It leaves GlobalVariables holding
// the declared names (empty values) and LabelList the upper-cased label names.
#pragma once

#include "script/compiled_script.h"

#include <cstdint>
#include <string>
#include <vector>

// Results other than a failing statement's index.
inline constexpr int kScriptValid = -1;
inline constexpr int kBlockCountMismatch = 2147483644;

inline constexpr const char* kScriptCompiledMessage = "Script compiled successfully";

// kScriptValid, the index of the first failing statement, or kBlockCountMismatch when only the numbers
// of block openers and "End" statements disagree; message receives the verdict's text.
int ValidateScript(const ScriptList& kinds, const ScriptList& keys, const ScriptList& marks,
                   const std::vector<ScriptList>& parameters, std::string& message);
int ValidateScript(const TCompiledScript& script, std::string& message);
