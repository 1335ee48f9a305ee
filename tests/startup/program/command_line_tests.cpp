// The command line as the engine reads it.
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each argument is tested against the switches, the value options and the preset form name=value.
// One argument can count twice, as the row "x/g=foo" shows.
TEST(CommandLineOptions, TableOfArguments) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* name;
        Args args;
        bool silent, update;
        std::string trace, gpo, sfx, patch;
        // A flat list in which names and values alternate.
        Args presets;
    };
    // Paths from value options are lower-cased. The option letter is found anywhere, but the value
    // starts at the fourth character: "/G=C:\\Gpo" gives the path, while "x/g=foo" gives "=foo"
    // and also the preset X/G, as it starts with neither slash nor dash. Presets are split at the
    // first equals sign, so "Name=x=y" becomes NAME and "x=y"; the name is upper-cased, the value
    // kept. A repeated name stays in the list twice.
    const Case cases[] = {
        {"slash S", {"/S"}, true, false, "", "", "", "", {}},
        {"dash QN any case", {"-Qn"}, true, false, "", "", "", "", {}},
        {"qn lower", {"/qn"}, true, false, "", "", "", "", {}},
        {"silent is not a switch", {"/silent"}, false, false, "", "", "", "", {}},
        {"S without prefix", {"S"}, false, false, "", "", "", "", {}},
        {"update", {"/UPDATE"}, false, true, "", "", "", "", {}},
        {"updatesetup", {"-updatesetup"}, false, true, "", "", "", "", {}},
        {"trace lower-cased", {"/L=C:\\Logs\\Setup.LOG"}, false, false, "c:\\logs\\setup.log", "", "", "", {}},
        {"trace dash form", {"-l=x.log"}, false, false, "x.log", "", "", "", {}},
        {"first trace wins", {"/l=a.log", "/L=b.log"}, false, false, "a.log", "", "", "", {}},
        {"value option anywhere", {"x/g=foo"}, false, false, "", "=foo", "", "", {"X/G", "foo"}},
        {"gpo slash only", {"-g=c:\\gpo\\x.msi"}, false, false, "", "", "", "", {}},
        {"gpo", {"/G=C:\\Gpo\\X.msi"}, false, false, "", "c:\\gpo\\x.msi", "", "", {}},
        {"sfx", {"/m=D:\\Media\\Pack.exe"}, false, false, "", "", "d:\\media\\pack.exe", "", {}},
        {"patch sources", {"-P=\\\\Srv\\Share"}, false, false, "", "", "", "\\\\srv\\share", {}},
        {"preset keeps value case",
         {"targetdir=C:\\My Folder"}, false, false, "", "", "", "", {"TARGETDIR", "C:\\My Folder"}},
        {"presets in order, twice",
         {"a=1", "/S", "Name=x=y", "a=2"}, true, false, "", "", "", "", {"A", "1", "NAME", "x=y", "A", "2"}},
        {"dash argument is no preset", {"-a=b"}, false, false, "", "", "", "", {}},
        {"slash argument is no preset", {"/x=y"}, false, false, "", "", "", "", {}},
        {"empty value", {"EMPTY="}, false, false, "", "", "", "", {"EMPTY", ""}},
    };
    for (const Case& c : cases) {
        const CommandLineOptions options = ParseCommandLineOptions(c.args);
        EXPECT_EQ(options.SilentMode, c.silent) << c.name;
        EXPECT_EQ(options.UpdateSwitch, c.update) << c.name;
        EXPECT_EQ(options.TraceLogFile, c.trace) << c.name;
        EXPECT_EQ(options.GpoPath, c.gpo) << c.name;
        EXPECT_EQ(options.SfxPath, c.sfx) << c.name;
        EXPECT_EQ(options.PatchSourcesDir, c.patch) << c.name;
        EXPECT_EQ(options.CommandLineVariables, c.presets) << c.name;
    }
}

TEST(CommandLineText, ProgramNameIsCutTheEngineWay) {
    struct Case {
        const char* line;
        const char* rest;
    };
    // A quoted name ends at its closing quote, an unquoted one at the first blank. One more
    // character is then dropped, normally the separating blank, and the rest is kept with its
    // inner blanks. A quote that is never closed leaves nothing.
    const Case cases[] = {
        {"\"C:\\Setup Files\\setup.exe\" /S TARGETDIR=x", "/S TARGETDIR=x"},
        {"\"C:\\setup.exe\"", ""},
        {"\"C:\\setup.exe\"/S", "S"},  // the character after the closing quote always goes
        {"setup.exe /S  a=b", "/S  a=b"},
        {"setup.exe", ""},
        {"\"unclosed", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StripProgramName(c.line), c.rest) << c.line;
}

} // namespace
