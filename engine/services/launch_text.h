// The texts a program launch is made of: the command line, the environment block handed to the new
// process, and the parameters after the path expansion of the script. Pure text, so it builds natively and
// is fuzzed.
#pragma once

#include <string>

// The environment block of a new process: each CR LF (or LF) line of text ended by a zero character, then
// one more zero (a line ends at a zero character it holds). Empty lines are left out: one would end the
// block early and hide every entry behind it.
// An empty text, or one of empty lines only, gives the empty block: the process inherits the engine's.
std::string BuildEnvironmentBlock(const std::string& text);

// The command line of "Run Program As": the program in double quotes, a blank and the parameters.
std::string QuotedCommandLine(const std::string& program, const std::string& parameters);

// The path expansion of a parameter text (after its variables were expanded): doubled backslashes become
// one, except the pair that opens a UNC path at the start of an argument (at the start of the text or
// after a blank, a double quote or "="), so "/src=\\srv\share" and "\\srv\share" reach the program whole.
std::string CollapseParameterBackslashes(const std::string& expanded);
