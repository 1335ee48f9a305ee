// The trace log: a nested outline of what the engine does, one line per call, so a failed setup can be
// followed afterwards. Written only while a file is named.
#pragma once

#include <cstdio>
#include <string>

// The file the trace goes to; empty means no trace.
extern std::string TraceLogFile;

// Appends one line. The first write of the process empties the file first. On Windows NT lines are
// UTF-16LE without a byte-order mark, on Windows 9x ANSI. Failures lose the line and nothing else.
void TraceLog(const std::string& line);

// Appends one line of text inside the block that is open: indented one level deeper than the last
// opening tag (or as deep as the last closing tag), its line breaks folded into blanks, so that a reason
// written at the point of failure sits in the outline where it happened.
void TraceNote(const std::string& text);

// Appends text + CR LF, converted from the ANSI code page to UTF-16LE, at the file's current position.
void WriteWideLine(std::FILE* file, const std::string& text);

// Clears the first-write flag on behalf of another writer (the installer thread's own block) and tells
// whether it was still set, i.e. whether that writer must truncate the file.
bool TakeTraceFirstWrite();
