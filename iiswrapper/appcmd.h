// The IIS command-line tool (system32\inetsrv\appcmd.exe of the Windows folder), for site states and for
// starting and stopping sites.
#pragma once

#include <string>

namespace ahadmin {

struct AppCmdRun {
    unsigned long exitCode = 0;
    std::string output;  // what it printed on its standard output
};

// Runs the tool hidden with the arguments and waits for it; Failure{kCannotCallAppCmd} when it cannot be
// started.
AppCmdRun RunAppCmd(const std::wstring& arguments);

// A site name as one argument of the tool: in double quotes (a quote inside is dropped: no site name
// holds one, and it would end the argument).
std::wstring QuotedArgument(const std::wstring& text);

} // namespace ahadmin
