// The check of a whole compiled script before its first statement runs: block structure, labels, required
// fields, variables declared before use and the syntax of expressions. It leaves GlobalVariables holding
// the declared names (empty values) and LabelList the upper-cased label names.
#pragma once

#include "script/compiled_script.h"
#include "script/statement_kind.h"

#include <cstdint>
#include <string>
#include <vector>

// Results other than a failing statement's index.
inline constexpr int kScriptValid = -1;
inline constexpr int kBlockCountMismatch = 2147483644;

inline constexpr const char* kScriptCompiledMessage = "Script compiled successfully";
// Behind a "Set Variable" name: "TRUE" after it declares the name for the whole script.
inline constexpr const char* kEarlyDeclarationMarker = "$QORN$QORN$";

// Every statement's kind, looked up once: the table's plug-in kind for the kinds the script's plug-in
// list names, null where no kind of the table has the name ("Label", unknown names).
using ResolvedKinds = std::vector<const StatementKind*>;

// kScriptValid, the index of the first failing statement, or kBlockCountMismatch when only the numbers
// of block openers and "End" statements disagree; message receives the verdict's text. Each statement
// that is not commented out gets the checks of its kind in the table; resolved receives every
// statement's kind.
int ValidateScript(const TCompiledScript& script, const StatementKindTable& table, std::string& message,
                   ResolvedKinds& resolved);
int ValidateScript(const TCompiledScript& script, const StatementKindTable& table, std::string& message);

// For the kinds' own checks: declares the variable (upper-cased, empty) for the rest of the check.
void DeclareScriptVariable(const std::string& name);
