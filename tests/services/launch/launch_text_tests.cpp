// The texts a launch is made of: the environment block and the parameters after path expansion.
#include "services/dotnet_text.h"
#include "services/launch_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Both CRLF and a bare LF separate entries, and a final line break adds nothing. Two entries of
// three characters give 3+1+3+1+1 = 9 bytes. Text without any entry gives an empty string, not a
// pair of zeros.
TEST(EnvironmentBlock, LinesEndedByZeroThenOneMore) {
    struct Case {
        std::string text, block;
    };
    // The s suffix keeps the embedded zeros; a plain literal would become a string that stops at
    // the first one, "A=1".
    const std::vector<Case> cases = {
        {"A=1\r\nB=2", "A=1\0B=2\0\0"s},
        {"A=1\r\nB=2\r\n", "A=1\0B=2\0\0"s},
        {"A=1\nB=2", "A=1\0B=2\0\0"s},
        // An empty line would end the block early and hide B.
        {"A=1\r\n\r\nB=2", "A=1\0B=2\0\0"s},
        {"PATH=C:\\x;D:\\y", "PATH=C:\\x;D:\\y\0\0"s},
        // A zero inside a line ends that entry; the entries after it stay.
        {"A=1\0X\r\nB=2"s, "A=1\0B=2\0\0"s},
        {"\0A=1\r\nB=2"s, "B=2\0\0"s},
        {"", ""},
        {"\r\n\r\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildEnvironmentBlock(c.text), c.block) << c.text;
}

// A doubled backslash survives at the start of the text and after an equals sign, a blank or a
// quote, where a network path can begin. Elsewhere each pair becomes one, in a single pass: four
// in a row leave two.
TEST(ParameterExpansion, UncOpeningsKeepTheirPair) {
    struct Case {
        std::string expanded, parameters;
    };
    const std::vector<Case> cases = {
        {"\\\\srv\\share", "\\\\srv\\share"},
        {"/src=\\\\srv\\share", "/src=\\\\srv\\share"},
        {"/a \\\\srv\\share \"\\\\srv\\x y\"", "/a \\\\srv\\share \"\\\\srv\\x y\""},
        // Inside a path a doubled backslash is the join of a folder and a file.
        {"C:\\dir\\\\file.txt", "C:\\dir\\file.txt"},
        {"/log=C:\\a\\\\b", "/log=C:\\a\\b"},
        {"x\\\\\\\\y", "x\\\\y"},
        {"", ""},
        {"\\", "\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(CollapseParameterBackslashes(c.expanded), c.parameters) << c.expanded;
}

// The expected texts are compared whole, so the order of the switches, the quotes around the path
// and the blanks between them all count.
TEST(DotNetText, CommandLinesOfTheTools) {
    EXPECT_EQ(NativeImageParameters("C:\\a b\\x.dll", true, false), "install \"C:\\a b\\x.dll\"");
    EXPECT_EQ(NativeImageParameters("x.dll", false, false), "uninstall \"x.dll\"");
    // This form has no word for installing, but the blank before the path stays.
    EXPECT_EQ(NativeImageParameters("x.dll", true, true), " \"x.dll\"");
    EXPECT_EQ(NativeImageParameters("x.dll", false, true), "/delete \"x.dll\"");
    EXPECT_EQ(InstallerClassParameters("x.dll", true), " \"x.dll\"");
    EXPECT_EQ(InstallerClassParameters("x.dll", false), "/u \"x.dll\"");
    EXPECT_EQ(RegisterAssemblyParameters("x.dll", true, false), "/tlb \"x.dll\" /silent");
    EXPECT_EQ(RegisterAssemblyParameters("x.dll", false, true), "/tlb /unregister /codebase \"x.dll\" /silent");
    EXPECT_EQ(UninstallAssemblyParameters("Kvt.Probe", "1.2.0.0"), "/u Kvt.Probe,Version=1.2.0.0");
}

// The result has exactly the requested number of fields: missing ones are empty, and an empty
// field between two bars keeps its place.
TEST(DotNetText, BarFields) {
    EXPECT_EQ(SplitBarFields("a.dll", 3), (std::vector<std::string>{"a.dll", "", ""}));
    EXPECT_EQ(SplitBarFields("a.dll|FALSE", 2), (std::vector<std::string>{"a.dll", "FALSE"}));
    EXPECT_EQ(SplitBarFields("a.dll||TRUE", 3), (std::vector<std::string>{"a.dll", "", "TRUE"}));
    // Splitting stops once the last field is reached, so that field keeps any further bars.
    EXPECT_EQ(SplitBarFields("a|b|c", 2), (std::vector<std::string>{"a", "b|c"}));
}

// The folder is named version_culture_token. A neutral culture leaves its place empty, which gives
// the two underscores in a row.
TEST(DotNetText, AssemblyCacheCandidatesRespectTheCulture) {
    const std::string windows = "C:\\windows\\";
    const std::vector<std::string> neutral = AssemblyCacheCandidates(
        windows, "Kvt.Probe, Version=1.0.0.0, Culture=neutral, PublicKeyToken=0123456789abcdef");
    // Stops the test here if the count is wrong, because the lines below index all four.
    ASSERT_EQ(neutral.size(), 4u);
    EXPECT_EQ(neutral[0], "C:\\windows\\assembly\\GAC_MSIL\\Kvt.Probe\\1.0.0.0__0123456789abcdef\\Kvt.Probe.dll");
    EXPECT_EQ(neutral[1], "C:\\windows\\assembly\\GAC_32\\Kvt.Probe\\1.0.0.0__0123456789abcdef\\Kvt.Probe.dll");
    EXPECT_EQ(neutral[2], "C:\\windows\\assembly\\GAC_64\\Kvt.Probe\\1.0.0.0__0123456789abcdef\\Kvt.Probe.dll");
    EXPECT_EQ(neutral[3], "C:\\windows\\assembly\\GAC\\Kvt.Probe\\1.0.0.0__0123456789abcdef\\Kvt.Probe.dll");
    // This name has no blanks after its commas, unlike the neutral one; both spellings must parse
    // alike.
    const std::vector<std::string> german = AssemblyCacheCandidates(
        windows, "Kvt.Probe.resources,Version=1.0.0.0,Culture=de,PublicKeyToken=0123456789abcdef");
    EXPECT_EQ(german[0],
              "C:\\windows\\assembly\\GAC_MSIL\\Kvt.Probe.resources\\1.0.0.0_de_0123456789abcdef\\"
              "Kvt.Probe.resources.dll");
    // Parts after the token do not become part of it.
    const std::vector<std::string> withArchitecture = AssemblyCacheCandidates(
        windows, "Kvt.Probe, Version=1.0.0.0, Culture=neutral, PublicKeyToken=0123456789abcdef, processorArchitecture=MSIL");
    EXPECT_EQ(withArchitecture[0], neutral[0]);
}

} // namespace
