/*
 * Reads the command line in two independent ways: StripProgramName cuts the raw text, while
 * ParseCommandLineOptions works on arguments already split and fills one CommandLineOptions from
 * them. Switches and value options are each looked up in a pass of their own over the list, so
 * they may stand in any order; for a value option the first matching argument wins. Presets are
 * collected last.
 */
#include "startup/command_line.h"

#include "base/message_table.h"

std::string StripProgramName(const std::string& commandLine) {
    if (!commandLine.empty() && commandLine[0] == '"') {
        std::string rest = commandLine.substr(1);
        size_t quote = rest.find('"');
        if (quote == std::string::npos) return {};
        // Skips the closing quote and the character after it: for "a.exe" /s the quote sits at 5
        // in rest, and the cut at 7 leaves /s.
        size_t cut = quote + 2;
        // With nothing behind the quote the cut lies past the end, where substr would throw.
        return cut >= rest.size() ? std::string() : rest.substr(cut);
    }
    size_t blank = commandLine.find(' ');
    if (blank == std::string::npos) return {};
    return commandLine.substr(blank + 1);
}

bool HasSwitch(const std::vector<std::string>& arguments, const std::string& name) {
    const std::string wanted = AnsiUpperCase(name);
    for (const std::string& argument : arguments) {
        if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) continue;
        if (AnsiUpperCase(argument.substr(1)) == wanted) return true;
    }
    return false;
}

namespace {

// The first argument whose lower-cased text holds one of the forms anywhere; its value is that text
// without its first three characters. Empty when no argument holds one.
std::string FindValueOption(const std::vector<std::string>& arguments, std::initializer_list<const char*> forms) {
    for (const std::string& argument : arguments) {
        const std::string lower = AnsiLowerCase(argument);
        for (const char* form : forms)
            if (lower.find(form) != std::string::npos) return lower.size() > 3 ? lower.substr(3) : std::string();
    }
    return {};
}

} // namespace

CommandLineOptions ParseCommandLineOptions(const std::vector<std::string>& arguments) {
    CommandLineOptions options;
    options.SilentMode = HasSwitch(arguments, "s") || HasSwitch(arguments, "qn");
    options.UpdateSwitch = HasSwitch(arguments, "update") || HasSwitch(arguments, "updatesetup");
    options.GpoPath = FindValueOption(arguments, {"/g="});
    options.SfxPath = FindValueOption(arguments, {"/m="});
    options.TraceLogFile = FindValueOption(arguments, {"/l=", "-l="});
    options.PatchSourcesDir = FindValueOption(arguments, {"/p=", "-p="});
    for (const std::string& argument : arguments) {
        // Arguments that begin like a switch are passed over, so /l=x is not also taken as a
        // preset.
        if (argument.empty() || argument[0] == '/' || argument[0] == '-') continue;
        // The first equals sign divides: dir=a=b gives DIR and a=b.
        size_t equals = argument.find('=');
        if (equals == std::string::npos) continue;
        options.CommandLineVariables.push_back(AnsiUpperCase(argument.substr(0, equals)));
        options.CommandLineVariables.push_back(argument.substr(equals + 1));
    }
    return options;
}
