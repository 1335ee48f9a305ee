// How statements read their data: fields from the parameter store, build constants (#NAME#) in texts,
// the variable-reference and file-name tests, and the source position of a statement.
#pragma once

#include "base/string_list.h"

#include <string>
#include <vector>

// Field n of the statement with this key: the line n places after the key in the first list that holds
// the key (n = 0 gives the key line). Empty when no list holds the key or the list ends before the field.
std::string GetStatementField(const std::vector<StringList>& parameters, const std::string& key, int n);

// Replaces every "#NAME#" of a build constant (any letter case) by its value, constants in list order;
// repeats the pass while it changes the text and "#" remains, at most kBuildConstantPasses times, so a
// constant whose value names itself ends.
inline constexpr int kBuildConstantPasses = 16;
std::string ReplaceBuildConstants(const std::string& text);
// The same with the constants given as name and value lines.
std::string ReplaceBuildConstants(const std::string& text, const StringList& buildConstants);

// With allowPlain False: True when the text is a reference $NAME$ to an existing variable, or names an
// existing variable itself. With allowPlain True: any text that is no reference passes, a reference must
// name an existing variable.
bool IsVariableReference(const std::string& text, bool allowPlain);

// The file-name part (after the last "\" or ":") holds none of \ / : * ? " < > |. Empty is legal.
bool IsLegalFileName(const std::string& name);

// The parts of a statement source entry "<source file>*<line>": the file's base name (empty without "*"),
// and the line (0 without "*" or when it is no number).
std::string GetStatementSourceFile(const std::string& entry);
int GetStatementSourceLine(const std::string& entry);
