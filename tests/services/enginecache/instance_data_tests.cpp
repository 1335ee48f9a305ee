/*
 * Tests how an installation's components, variables and platform are stored in a line-based data
 * file and read back. The file holds six lists, each closed by a "$" line, then four value lines,
 * then name and value pairs, among them the platform pair and the pair that follows it. Two tests
 * parse or escape text directly; the rest write or read a file in a temporary folder and compare
 * it with the global component and variable state. That state is shared by the whole process, so
 * the fixture clears it around each test, and the round-trip tests clear it between writing and
 * reading.
 */
#include "script/instance_data.h"

#include "base/script_errors.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "script/components.h"
#include "base/startup_state.h"
#include "test_support.h"

#include "cache_test_support.h"

#include <gtest/gtest.h>

using namespace kvt::test;

namespace {

class InstanceDataTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        // Components, variables and persisted names live in globals that outlast a fixture object,
        // so whatever is left here would show up in the next test's lists.
        ClearComponents();
        Components().ComponentSizes.Clear();
        ClearVariables();
        ScriptGlobals().PersistedVariables.Clear();
        InstanceGlobals().TargetPlatform = "Win32";
    }

    // Three components with every list in use, a multi-line persisted variable and both closing pairs.
    static void DefineInstallation() {
        // The sizes go in before the components are defined. Tools and Tools\Editor thus have
        // their pairs already, and only the predefined component ends up with an added size of 0,
        // last in the list.
        Fill(Components().ComponentSizes, {"Tools", "2048", "Tools\\Editor", "512"});
        DefineComponent(kPredefinedComponent, "", true);
        DefineComponent("Tools", "", true);
        DefineComponent("Tools\\Editor", "", false);
        Fill(Components().DeletedComponents, {"Old"});
        Fill(Components().HiddenComponents, {"Tools\\Editor"});
        Fill(Components().LockedComponents, {"Tools"});
        SetVariable("TARGETDIR", "C:\\Program Files\\App\\", "Test");
        SetVariable("ALLUSERS", "TRUE", "Test");
        SetVariable("STARTMENU", "App\r\nGroup", "Test");
        SetVariable("MYTEXT", "first\r\nsecond\nthird\rfourth", "Test");
        // EMPTYVAR is never set, so it covers a persisted name without a variable: it is written
        // with an empty value line.
        Fill(ScriptGlobals().PersistedVariables, {"MYTEXT", "EMPTYVAR"});
        InstanceGlobals().TargetPlatform = "x64";
        // OVERRIDECACHE is not among the persisted names; it reaches the file only as the closing
        // pair after the platform.
        SetVariable("OVERRIDECACHE", "D:\\Cache", "Test");
    }

    // Must be declared before file_, whose initializer uses it; members are initialized in
    // declaration order.
    TempFolder folder_{"kvtdat"};
    std::string file_ = folder_ / "setup.dat";
};

// The list part that DefineInstallation leads to, in file order: names, states, deleted, hidden,
// locked, sizes. States match names by position, so the third FALSE belongs to Tools\Editor. It
// has 21 lines, a count the rewriting test uses to find the value lines.
const Lines kListPart = {
    "QORN-PREDEF-COMPONENT", "Tools", "Tools\\Editor", "$",
    "TRUE", "TRUE", "FALSE", "$",
    "Old", "$",
    "Tools\\Editor", "$",
    "Tools", "$",
    "Tools", "2048", "Tools\\Editor", "512", "QORN-PREDEF-COMPONENT", "0", "$",
};

} // namespace

TEST(InstanceDataFormat, EveryKindOfLineBreakBecomesOneEscape) {
    // A "\r\n" counts as one break, but only in that order: "\r\r\n" is a lone "\r" followed by a
    // pair, and "\n\r" is two separate breaks, so both give two escapes.
    struct Case {
        const char* value;
        const char* stored;
    } cases[] = {
        {"a\r\nb", "a$NEWLINE$b"}, {"a\nb", "a$NEWLINE$b"},       {"a\rb", "a$NEWLINE$b"},
        {"a\r\r\nb", "a$NEWLINE$$NEWLINE$b"}, {"\n\r", "$NEWLINE$$NEWLINE$"}, {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.stored, EscapeLineBreaks(c.value)) << c.stored;
}

// The rule goes by position, not by name: in the third case ANY directly follows the platform pair
// and is not persisted, while LATE, one pair later, is persisted again. A last name without a
// value line, such as DANGLING, yields no assignment.
TEST(InstanceDataFormat, ThePairAfterThePlatformLineIsNotPersisted) {
    struct Case {
        Lines values;  // the lines after the six lists
        Lines persisted;
        Lines notPersisted;
        const char* platform;
    } cases[] = {
        {{"T", "A", "S", "D", "X", "1", "QORN64WOW", "x64", "OVERRIDECACHE", "C:\\c"}, {"X"}, {"OVERRIDECACHE"}, "x64"},
        {{"T", "A", "S", "D", "QORN64WOW", "Win32"}, {}, {}, "Win32"},
        {{"T", "A", "S", "D", "QORN64WOW", "x64", "ANY", "v", "LATE", "w"}, {"LATE"}, {"ANY"}, "x64"},
        {{"T", "A", "S", "D", "X", "1", "DANGLING"}, {"X"}, {}, nullptr},
        {{"T", "A"}, {}, {}, nullptr},
    };
    for (const auto& c : cases) {
        // Six empty lists, so that the case's own lines begin exactly at the value part.
        Lines lines = {"$", "$", "$", "$", "$", "$"};
        lines.insert(lines.end(), c.values.begin(), c.values.end());
        InstanceDataContent content = ParseInstanceData(lines);
        Lines persisted, notPersisted;
        for (const auto& assignment : content.assignments)
            (assignment.persisted ? persisted : notPersisted).push_back(assignment.name);
        EXPECT_EQ(c.persisted, persisted) << c.values.size();
        EXPECT_EQ(c.notPersisted, notPersisted) << c.values.size();
        EXPECT_EQ(c.platform != nullptr, content.hasPlatform);
        if (c.platform) {
            EXPECT_EQ(c.platform, content.platform);
        }
        // At most four lines count as value lines; the last case supplies two and gets just those.
        EXPECT_EQ(std::min<size_t>(4, c.values.size()), content.valueLines.size());
    }
}

TEST(InstanceDataFormat, AFileWithoutItsSixthSectionHasNoValuePart) {
    // Two "$" lines close names and states, so TARGET falls into the third list, which is still
    // open. Without six closed lists nothing is taken as a value line.
    InstanceDataContent content = ParseInstanceData({"A", "$", "TRUE", "$", "TARGET"});
    EXPECT_EQ(2, content.sectionsClosed);
    EXPECT_EQ((Lines{"A"}), content.lists[InstanceDataContent::Names]);
    EXPECT_EQ((Lines{"TARGET"}), content.lists[InstanceDataContent::Deleted]);
    EXPECT_TRUE(content.valueLines.empty());
}

TEST_F(InstanceDataTest, FullWriteStoresListsValuesAndClosingPairsOnePerLine) {
    DefineInstallation();
    WriteInstanceData(file_, true, true);

    Lines expected = kListPart;
    Lines rest = {"C:\\Program Files\\App\\", "TRUE", "App$NEWLINE$Group", "",
                  "MYTEXT", "first$NEWLINE$second$NEWLINE$third$NEWLINE$fourth",
                  "EMPTYVAR", "",
                  "QORN64WOW", "x64",
                  "OVERRIDECACHE", "D:\\Cache"};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(JoinCrLf(expected), ReadFileBytes(file_));
    // No setup.dat.dat may remain beside the finished file.
    EXPECT_FALSE(PathExists(file_ + ".dat"));
}

TEST_F(InstanceDataTest, TheDataFolderLineHoldsTheShortFormOfTheDataFolder) {
    Startup().DataDir = folder_ / "Data Folder With Long Name\\";
    // The folder has to exist, because Windows can only give the short form of an existing path.
    CreateDirectoryA(Startup().DataDir.c_str(), nullptr);
    WriteInstanceData(file_, false, true);
    Lines lines = SplitFileLines(ReadFileBytes(file_));
    // With nothing defined the file has its minimum of 14 lines: six "$", four value lines, the
    // platform pair and the override pair. The data folder is the fourth value line, index 9.
    ASSERT_EQ(14u, lines.size());
    char shortPath[MAX_PATH] = {};
    // The expected text comes from Windows itself, so the test also holds on a volume that keeps
    // no short names.
    GetShortPathNameA(Startup().DataDir.c_str(), shortPath, MAX_PATH);
    EXPECT_EQ(shortPath, lines[9]);
    // Reset does not touch the startup state, so this has to be undone here.
    Startup().DataDir.clear();
}

TEST_F(InstanceDataTest, ReadingBackRestoresListsVariablesAndPlatform) {
    DefineInstallation();
    WriteInstanceData(file_, true, true);
    // Copies taken before Reset empties the lists they are compared with.
    Lines names = Components().ComponentNames.Lines(), states = Components().ComponentStates.Lines();
    Lines sizes = Components().ComponentSizes.Lines();
    Reset();

    ReadInstanceData(file_, false, false);

    EXPECT_EQ(names, Components().ComponentNames.Lines());
    EXPECT_EQ(states, Components().ComponentStates.Lines());
    EXPECT_EQ((Lines{"Old"}), Components().DeletedComponents.Lines());
    EXPECT_EQ((Lines{"Tools\\Editor"}), Components().HiddenComponents.Lines());
    EXPECT_EQ((Lines{"Tools"}), Components().LockedComponents.Lines());
    EXPECT_EQ(sizes, Components().ComponentSizes.Lines());
    EXPECT_EQ("C:\\Program Files\\App\\", GetVariable("TARGETDIR"));
    EXPECT_EQ("TRUE", GetVariable("ALLUSERS"));
    // Reading does not undo the escape. The value keeps $NEWLINE$ until it is expanded with a
    // NEWLINE variable, and then every break comes out as "\r\n", whichever kind it was before
    // writing.
    EXPECT_EQ("first$NEWLINE$second$NEWLINE$third$NEWLINE$fourth", GetVariable("MYTEXT"));
    SetVariable("NEWLINE", "\r\n", "Test");
    EXPECT_EQ("first\r\nsecond\r\nthird\r\nfourth", ExpandVariables(GetVariable("MYTEXT")));
    // Persisted without a value, it comes back as an existing, empty variable.
    EXPECT_TRUE(VariableExists("EMPTYVAR"));
    EXPECT_EQ((Lines{"MYTEXT", "EMPTYVAR"}), ScriptGlobals().PersistedVariables.Lines());
    EXPECT_EQ("x64", InstanceGlobals().TargetPlatform);
    EXPECT_EQ("D:\\Cache", GetVariable("OVERRIDECACHE"));
}

TEST_F(InstanceDataTest, ReadingAppendsAndSkipsTheSizesOfAnOlderInstallationWhenAsked) {
    DefineInstallation();
    WriteInstanceData(file_, true, true);
    Reset();
    Fill(Components().ComponentSizes, {"Script", "1"});
    DefineComponent(kPredefinedComponent, "", true);

    ReadInstanceData(file_, false, true);

    // Reading appends without looking for duplicates, so the predefined component is listed twice.
    // With the last argument true the file's sizes are left out, and neither 2048 nor 512 appears.
    EXPECT_EQ((Lines{"QORN-PREDEF-COMPONENT", "QORN-PREDEF-COMPONENT", "Tools", "Tools\\Editor"}),
              Components().ComponentNames.Lines());
    EXPECT_EQ((Lines{"Script", "1", "QORN-PREDEF-COMPONENT", "0"}), Components().ComponentSizes.Lines());
}

TEST_F(InstanceDataTest, MergeTakesStatesOfKnownComponentsAndReplacesTheOtherLists) {
    // The names differ in case and order from the components defined below, and Ghost is not
    // defined at all.
    WriteFileBytes(file_, JoinCrLf({"docs", "TOOLS", "Ghost", "$", "TRUE", "FALSE", "TRUE", "$", "$", "Tools", "$",
                                    "$", "Ghost", "99", "$", "D:\\Target\\", "FALSE", "Menu", "", "P", "v"}));
    Fill(Components().ComponentSizes, {"Tools", "10"});
    DefineComponent("Tools", "", true);
    DefineComponent("Docs", "", false);
    Fill(Components().DeletedComponents, {"Docs"});
    Fill(Components().LockedComponents, {"Tools"});

    ReadInstanceData(file_, true, false);

    // States are matched by name regardless of case: docs gives Docs TRUE, TOOLS gives Tools
    // FALSE. Ghost is dropped along with its size of 99, and the sizes in memory stay. The
    // deleted, hidden and locked lists are replaced, even by empty ones, while variables are set
    // as in a plain read.
    EXPECT_EQ((Lines{"Tools", "Docs"}), Components().ComponentNames.Lines());
    EXPECT_EQ((Lines{"FALSE", "TRUE"}), Components().ComponentStates.Lines());
    EXPECT_TRUE(Components().DeletedComponents.Empty());
    EXPECT_EQ((Lines{"Tools"}), Components().HiddenComponents.Lines());
    EXPECT_TRUE(Components().LockedComponents.Empty());
    EXPECT_EQ((Lines{"Tools", "10", "Docs", "0"}), Components().ComponentSizes.Lines());
    EXPECT_EQ("D:\\Target\\", GetVariable("TARGETDIR"));
    EXPECT_EQ("v", GetVariable("P"));
}

TEST_F(InstanceDataTest, RewritingTheVariablePartKeepsListsAndValueLines) {
    DefineInstallation();
    WriteInstanceData(file_, true, true);
    std::string before = ReadFileBytes(file_);
    Lines kept = SplitFileLines(before);
    // Keeps the 21 list lines and the four value lines, everything before the first pair.
    kept.resize(kListPart.size() + 4);

    // The new component and the new TARGETDIR must not reach the file: a rewrite takes that part
    // from the old file and only the pairs from memory.
    DefineComponent("New", "", true);
    SetVariable("TARGETDIR", "E:\\Elsewhere\\", "Test");
    SetVariable("MYTEXT", "changed", "Test");
    SetVariable("LATER", "two\r\nlines", "Test");
    Fill(ScriptGlobals().PersistedVariables, {"MYTEXT", "LATER"});
    InstanceGlobals().TargetPlatform = "Win32";
    SetVariable("OVERRIDECACHE", "", "Test");
    WriteInstanceData(file_, false, false);

    Lines expected = kept;
    Lines rest = {"MYTEXT", "changed", "LATER", "two$NEWLINE$lines", "QORN64WOW", "Win32", "OVERRIDECACHE", ""};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(JoinCrLf(expected), ReadFileBytes(file_));
    EXPECT_FALSE(PathExists(file_ + ".dat"));
}

TEST_F(InstanceDataTest, RewritingTheVariablePartOfAMissingFileWritesNothing) {
    DefineInstallation();
    WriteInstanceData(file_, false, false);
    // A missing file is passed over silently, unlike a damaged one, which throws; there are no old
    // lists to carry over.
    EXPECT_FALSE(PathExists(file_));
    EXPECT_FALSE(PathExists(file_ + ".dat"));
}

TEST_F(InstanceDataTest, ADamagedFileIsNotRewrittenAndStaysAsItWas) {
    // The first lacks four of the six list ends, the second has all six but only two of the four
    // value lines. Either way the part to be kept is incomplete.
    const std::string damaged[] = {
        JoinCrLf({"Tools", "$", "TRUE", "$"}),
        JoinCrLf({"$", "$", "$", "$", "$", "$", "C:\\Target\\", "TRUE"}),
    };
    DefineInstallation();
    for (const auto& content : damaged) {
        WriteFileBytes(file_, content);
        EXPECT_THROW(WriteInstanceData(file_, false, false), FileStreamError);
        EXPECT_EQ(content, ReadFileBytes(file_));
        EXPECT_FALSE(PathExists(file_ + ".dat"));
    }
}

TEST_F(InstanceDataTest, AFullWriteThatCannotCompleteLeavesTheOldFile) {
    WriteFileBytes(file_, "old content\r\n");
    // A folder in the way of this process's temporary file makes the new file impossible to create.
    const std::string temporary = file_ + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    CreateDirectoryA(temporary.c_str(), nullptr);
    DefineInstallation();
    EXPECT_THROW(WriteInstanceData(file_, true, true), FileStreamError);
    EXPECT_EQ("old content\r\n", ReadFileBytes(file_));
    RemoveDirectoryA(temporary.c_str());
}

TEST_F(InstanceDataTest, AMissingFileReadsAsNothing) {
    DefineComponent("Kept", "", true);
    // Tried both as a plain read and as a merge; neither may clear what is already defined.
    ReadInstanceData(folder_ / "absent.dat", false, false);
    ReadInstanceData(folder_ / "absent.dat", true, false);
    EXPECT_EQ((Lines{"Kept"}), Components().ComponentNames.Lines());
    EXPECT_FALSE(VariableExists("TARGETDIR"));
}

TEST_F(InstanceDataTest, ReadingTwiceAppendsTheListsButKeepsOneSizeAndOnePersistedNamePerName) {
    DefineInstallation();
    WriteInstanceData(file_, true, true);
    Reset();
    ReadInstanceData(file_, false, false);
    ReadInstanceData(file_, false, false);
    // Three names read twice. Names are appended each time, whereas a size or a persisted name
    // already present is not added again.
    EXPECT_EQ(6, Components().ComponentNames.Count());
    EXPECT_EQ((Lines{"Tools", "2048", "Tools\\Editor", "512", "QORN-PREDEF-COMPONENT", "0"}),
              Components().ComponentSizes.Lines());
    EXPECT_EQ((Lines{"MYTEXT", "EMPTYVAR"}), ScriptGlobals().PersistedVariables.Lines());
}
