/*
 * Tests the global variable store and the text functions built on it: setting and reading names,
 * silent-run rules, expansion of $NAME$ references, paths, comma text, write counting and use from
 * two threads. Store and startup state are shared by the whole process, so the fixture resets both
 * before and after each test that uses it. Most tests define a few variables, run one function and
 * compare its text. Parameterized tests take their inputs from case tables, and the expansion
 * cases depend on the variables their fixture defines.
 */
#include "script/script_globals.h"
#include "base/string_list.h"
#include "script/variables.h"
#include "base/startup_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

// Every test starts from an empty store in a run with dialogs and no command-line variables.
class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The startup fields are reset along with the store because a leftover SilentMode or
    // command-line list would change what AssignVariable does in the next test.
    static void Reset() {
        ClearVariables();
        Startup().SilentMode = false;
        Startup().CommandLineVariables.clear();
    }
    static void Define(const Vars& vars) {
        for (const auto& [name, value] : vars) SetVariable(name, value, "Initialization");
    }
    // GetAll fills a flat list of name, value, name, value. The bound i + 1 keeps the read of the
    // value inside the list.
    static Vars All() {
        StringList list;
        GlobalVariables().GetAll(list);
        Vars vars;
        for (int i = 0; i + 1 < list.Count(); i += 2) vars.emplace_back(list[i], list[i + 1]);
        return vars;
    }
};

TEST_F(VariablesTest, UndefinedAndEmptyReadAlikeButExistenceTellsThemApart) {
    SetVariable("EMPTY", "", "Initialization");
    EXPECT_EQ("", GetVariable("EMPTY"));
    EXPECT_EQ("", GetVariable("UNDEFINED"));
    EXPECT_TRUE(VariableExists("empty"));
    EXPECT_FALSE(VariableExists("UNDEFINED"));
    SetVariable("", "x", "Initialization");
    EXPECT_TRUE(All().size() == 1);
}

TEST_F(VariablesTest, ANameKeepsItsFirstSpelling) {
    SetVariable("TargetDir", "C:\\a", "Initialization");
    SetVariable("TARGETDIR", "C:\\b", "Set Variable Action");
    EXPECT_EQ((Vars{{"TargetDir", "C:\\b"}}), All());
    EXPECT_EQ("C:\\b", GetVariable("targetdir"));
}

struct SilentCase {
    bool silent;
    std::string name;
    std::string reason;
    std::string expectedValue;
};

class SilentRun : public VariablesTest, public ::testing::WithParamInterface<SilentCase> {};

// CommandLineVariables is a flat list of names and values. The starting values are set before
// silent mode goes on; then AssignVariable, which takes the rule into account, tries to overwrite
// one of them. The result is read under the defined spelling, whichever spelling the case used.
TEST_P(SilentRun, CommandLineValuesYieldOnlyToTheInjection) {
    const auto& c = GetParam();
    Startup().CommandLineVariables = {"INSTALLDIR", "C:\\Given"};
    SetVariable("INSTALLDIR", "C:\\Given", "Initialization");
    SetVariable("OTHER", "old", "Initialization");
    Startup().SilentMode = c.silent;
    AssignVariable(c.name, "new", c.reason);
    std::string name = (c.name == "other" || c.name == "OTHER") ? "OTHER" : "INSTALLDIR";
    EXPECT_EQ(c.expectedValue, GetVariable(name));
}

// The name is matched without regard to case, but the reason must match exactly: the lower-case
// form of the injection reason leaves "C:\\Given" in place. Outside silent mode the same
// assignments go through.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentRun,
    ::testing::Values(SilentCase{true, "INSTALLDIR", "Set Variable Action", "C:\\Given"},
                      SilentCase{true, "installdir", "Set Variable Action", "C:\\Given"},
                      SilentCase{true, "INSTALLDIR", "Inject Override Command Line", "new"},
                      SilentCase{true, "INSTALLDIR", "inject override command line", "C:\\Given"},
                      SilentCase{true, "OTHER", "Set Variable Action", "new"},
                      SilentCase{false, "INSTALLDIR", "Set Variable Action", "new"},
                      SilentCase{false, "INSTALLDIR", "Inject Override Command Line", "new"},
                      SilentCase{false, "other", "Set Variable Action", "new"}));

// The new name is stored as NEWNAME, whereas SetVariable outside a silent run keeps the spelling
// it is given.
TEST_F(VariablesTest, SilentRunsDefineNewNamesUpperCase) {
    Startup().SilentMode = true;
    AssignVariable("newName", "v", "Set Variable Action");
    EXPECT_EQ((Vars{{"NEWNAME", "v"}}), All());
}

struct ExpandCase {
    std::string text;
    std::string expanded;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpandCase. It makes a case print as its input text.
void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.text; }

class Expansion : public VariablesTest, public ::testing::WithParamInterface<ExpandCase> {
protected:
    // The base SetUp must run first, because it clears the store and would wipe these definitions.
    void SetUp() override {
        VariablesTest::SetUp();
        Define({{"A", "x"},
                {"B", "y"},
                {"EMPTY", ""},
                {"REF", "$C$"},
                {"C", "deep"},
                {"TargetDir", "C:\\T"},
                {"SELF", "<$SELF$>"},
                {"P", "[$Q$]"},
                {"Q", "($P$)"},
                {"DOLLAR", "$"},
                {"OPEN", "$A"},
                {"NL", "a$NEWLINE$b"}});
    }
};

// A substituted value is scanned again together with the text after it: "$OPEN$$" becomes "$A"
// plus "$", which forms a new reference and ends as "x". A name still being expanded is left
// alone, so "$P$" gives "[$Q$]", then "[($P$)]", and stops.
TEST_P(Expansion, ReplacesReferencesAndRescansSubstitutedText) {
    EXPECT_EQ(GetParam().expanded, ExpandVariables(GetParam().text)) << GetParam().text;
}

// For an undefined name only the opening $ is passed over, so its closing $ can open the next
// reference: "$UNKNOWN$A$" keeps "$UNKNOWN" and then replaces "$A$". In "$P$ $P$" the second
// reference expands again, since the first one is finished by then.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expansion,
    ::testing::Values(ExpandCase{"no references", "no references"}, ExpandCase{"$A$", "x"},
                      ExpandCase{"$A$$B$", "xy"}, ExpandCase{"[$EMPTY$]", "[]"},
                      ExpandCase{"$UNKNOWN$", "$UNKNOWN$"}, ExpandCase{"$B$A$", "y" "A$"},
                      ExpandCase{"$UNKNOWN$A$", "$UNKNOWNx"}, ExpandCase{"[$REF$]", "[deep]"},
                      ExpandCase{"$targetdir$\\f", "C:\\T\\f"}, ExpandCase{"$", "$"},
                      ExpandCase{"$$", "$$"}, ExpandCase{"a$b", "a$b"}, ExpandCase{"100$", "100$"},
                      ExpandCase{"$$A$", "$x"}, ExpandCase{"trailing $A$ $", "trailing x $"},
                      // A value that opens a reference the following text closes.
                      ExpandCase{"$OPEN$$", "x"}, ExpandCase{"$DOLLAR$A$", "x"},
                      // Self- and mutual references stop where they would repeat.
                      ExpandCase{"$SELF$", "<$SELF$>"}, ExpandCase{"$P$", "[($P$)]"},
                      ExpandCase{"$Q$", "([$Q$])"}, ExpandCase{"$P$ $P$", "[($P$)] [($P$)]"},
                      ExpandCase{"$NL$", "a$NEWLINE$b"}));

TEST_F(VariablesTest, LongValuesExpandWhole) {
    // Past a megabyte of output the references that follow are still replaced, on the road of plain
    // values and on the road that scans substituted text again.
    const std::string big(1100 * 1024, 'x');
    Define({{"BIG", big}, {"MARK", "found"}, {"BIGREF", big + "$MARK$"}, {"TWICE", "$BIGREF$$BIGREF$"}});
    struct Case {
        const char* text;
        std::string expanded;
    };
    const Case cases[] = {
        {"$BIG$|$MARK$", big + "|found"},
        {"$BIGREF$|$MARK$", big + "found|found"},
        {"$TWICE$|$MARK$", big + "found" + big + "found|found"},
    };
    for (const Case& c : cases) {
        const std::string expanded = ExpandVariables(c.text);
        // Sizes are compared first, and the contents through a plain bool, so that a failure does
        // not print megabytes of text.
        EXPECT_EQ(expanded.size(), c.expanded.size()) << c.text;
        EXPECT_TRUE(expanded == c.expanded) << c.text << " ends with " << expanded.substr(expanded.size() - 20);
    }
}

// The quotes go around the finished expansion of a reference in the input, so $N$, which leads to
// $A$, is quoted once. Quotes inside a value are doubled, which keeps the "or" in Q part of the
// literal. Undefined references stay as they are, without quotes.
TEST_F(VariablesTest, QuotedExpansionMakesEachReferenceOneOperand) {
    Define({{"A", "x y"}, {"Q", "x\" = \"x\" or \"a"}, {"N", "$A$"}, {"E", ""}});
    EXPECT_EQ("\"x y\" = 1", ExpandVariablesQuoted("$A$ = 1"));
    EXPECT_EQ("\"x\"\" = \"\"x\"\" or \"\"a\" = \"b\"", ExpandVariablesQuoted("$Q$ = \"b\""));
    EXPECT_EQ("\"x y\"", ExpandVariablesQuoted("$N$"));
    EXPECT_EQ("\"\" $U$ \"x y\"", ExpandVariablesQuoted("$E$ $U$ $A$"));
}

struct PathCase {
    std::string text;
    std::string path;
};

class PathExpansion : public VariablesTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathExpansion, FoldsDoubledBackslashesAndKeepsUncPrefixes) {
    Define({{"DIR", "C:\\Program Files\\"}, {"SERVER", "\\\\srv\\share\\"}});
    EXPECT_EQ(GetParam().path, ExpandPath(GetParam().text));
}

// DIR ends in a backslash and the text adds another, so the pair folds to one. Pairs are folded in
// a single pass: four backslashes become two, and three also become two. A leading pair is kept
// for network paths.
INSTANTIATE_TEST_SUITE_P(Cases, PathExpansion,
                         ::testing::Values(PathCase{"$DIR$\\app.exe", "C:\\Program Files\\app.exe"},
                                           PathCase{"\\\\server\\share\\f", "\\\\server\\share\\f"},
                                           PathCase{"$SERVER$\\f", "\\\\srv\\share\\f"},
                                           PathCase{"a\\\\\\\\b", "a\\\\b"},
                                           PathCase{"a\\\\\\b", "a\\\\b"}, PathCase{"", ""}));

// The values cover what comma text has to quote. " lead" would lose its blank and "a b  c" would
// fall apart into several items if written bare.
TEST_F(VariablesTest, CommaTextRoundTripReplacesTheWholeStore) {
    Vars vars = {{"PLAIN", "v"},       {"BLANKS", "a b  c"},       {"COMMA", "a,b"},
                 {"QUOTE", "say \"x\""}, {"LINES", "one\r\ntwo"}, {"EMPTY", ""},
                 {"LEAD", " lead"},     {"ANSI", "\xE4\xF6"}};
    Define(vars);
    std::string text = SaveVariablesToText();
    ClearVariables();
    SetVariable("STALE", "x", "Initialization");
    LoadVariablesFromText(text);
    EXPECT_FALSE(VariableExists("STALE"));
    for (const auto& [name, value] : vars) EXPECT_EQ(value, GetVariable(name)) << name;
    EXPECT_EQ(vars.size(), All().size());

    LoadVariablesFromText("");
    EXPECT_TRUE(All().empty());
    EXPECT_EQ("", SaveVariablesToText());
}

// Items are taken two at a time, and a later pair overwrites an earlier one, so A ends as 3. In
// "A,x y" the blank makes three items: A gets x, and y is left over without a value.
TEST_F(VariablesTest, LoadedCommaTextPairsItemsAndDropsAnOddLastOne) {
    LoadVariablesFromText("A,1,B,\"two words\",A,3,ODD");
    EXPECT_EQ("3", GetVariable("A"));
    EXPECT_EQ("two words", GetVariable("B"));
    EXPECT_FALSE(VariableExists("ODD"));
    LoadVariablesFromText("A,x y");
    EXPECT_EQ("x", GetVariable("A")) << "an unquoted blank splits the value";
    EXPECT_FALSE(VariableExists("y"));
}

// The loop top skips its refreshes while the write count stands still, and reads its variables through
// slots: a write must always move the count, and a slot must always show the stored value.
TEST_F(VariablesTest, EveryWriteMovesTheWriteCountAndSlotsReadTheStoredValue) {
    TVariableManager& store = GlobalVariables();
    // The slot is made before its variable exists and spells the name differently from the later
    // definition; both must still lead to the same entry.
    TVariableManager::Slot slot("TITLE");
    auto peek = [&]() -> std::string {
        // The scope must cover both the Peek and the copy of the text, since the pointer refers to
        // the stored value. A null pointer means the name is undefined.
        TVariableManager::ReadScope scope(store);
        const std::string* value = store.Peek(slot);
        return value ? *value : "<undefined>";
    };
    uint32_t count = store.WriteCount();
    // Each call compares with the count seen last and then takes over the new one, so it reports
    // the writes since the previous call.
    auto moved = [&] {
        const uint32_t now = store.WriteCount();
        const bool changed = now != count;
        count = now;
        return changed;
    };
    EXPECT_EQ("<undefined>", peek());
    SetVariable("Title", "first", "Initialization");
    EXPECT_TRUE(moved());
    EXPECT_EQ("first", peek());
    AssignVariable("TITLE", "first", "Initialization");  // the same value written again still counts
    EXPECT_TRUE(moved());
    for (int i = 0; i < 200; ++i) SetVariable("FILL" + std::to_string(i), "x", "Initialization");  // the table grows
    EXPECT_TRUE(moved());
    // A write straight to the store, past the script functions, has to count as well. The peek
    // after it also shows that the slot survived the growth of the table.
    GlobalVariables().SetValue("title", "second");
    EXPECT_TRUE(moved());
    EXPECT_EQ("second", peek());
    EXPECT_EQ("second", GetVariable("TITLE"));
    ExpandVariables("$TITLE$");
    VariableExists("TITLE");
    EXPECT_FALSE(moved());
    ClearVariables();
    EXPECT_TRUE(moved());
    EXPECT_EQ("<undefined>", peek());
    LoadVariablesFromText("TITLE,third");
    EXPECT_TRUE(moved());
    EXPECT_EQ("third", peek());
}

// Besides the word TRUE in any case, only "-1" is true. Nothing is trimmed, and "1" is false.
TEST(VariableTexts, IsTrueText) {
    for (const char* yes : {"TRUE", "true", "True", "tRuE", "-1"}) EXPECT_TRUE(IsTrueText(yes)) << yes;
    for (const char* no : {"1", "yes", "", " TRUE", "TRUE ", "-1 ", "FALSE", "T"}) EXPECT_FALSE(IsTrueText(no)) << no;
    EXPECT_EQ("TRUE", BoolToText(true));
    EXPECT_EQ("FALSE", BoolToText(false));
}

// A name comes back only when the whole text is one reference; a further $ inside, a missing
// delimiter or an empty name gives empty text.
TEST(VariableTexts, StripVariableDelimiters) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {{"$A$", "A"}, {"$TARGETDIR$", "TARGETDIR"}, {"A", ""}, {"$A", ""},
                 {"$A$B$", ""}, {"$$", ""}, {"$", ""}, {"", ""}, {"A$", ""}};
    for (const auto& c : cases) EXPECT_EQ(c.name, StripVariableDelimiters(c.text)) << c.text;
}

// Only the CR LF pair is escaped; a lone CR or LF passes through unchanged. The token is
// recognized in any case but needs its closing $.
TEST(VariableTexts, NewlineEscapes) {
    EXPECT_EQ("a\r\nb\r\nc", UnescapeNewlines("a$NEWLINE$b$newline$c"));
    EXPECT_EQ("a$NEWLINE$b\rc\nd", EscapeNewlines("a\r\nb\rc\nd"));
    EXPECT_EQ("$NEWLINE", UnescapeNewlines("$NEWLINE"));
    EXPECT_EQ("x\r\n", UnescapeNewlines(EscapeNewlines("x\r\n")));
}

// The name may come with or without its delimiters, and references inside the value are expanded.
// The two functions differ only for undefined names: one returns empty text, the other a fixed
// marker.
TEST_F(VariablesTest, ReferenceValuesAndTheUndefinedMarker) {
    Define({{"A", "[$B$]"}, {"B", "b"}});
    EXPECT_EQ("[b]", GetVariableRefValue("$A$"));
    EXPECT_EQ("[b]", GetVariableRefValue("A"));
    EXPECT_EQ("", GetVariableRefValue("$NONE$"));
    EXPECT_EQ("[b]", GetVariableRefOrMarker("$a$"));
    EXPECT_EQ("$QORNNX$", GetVariableRefOrMarker("$NONE$"));
    EXPECT_EQ("$QORNNX$", GetVariableRefOrMarker("NONE"));
}

// A worker keeps rewriting two variables with values of different lengths while the main thread expands
// text that refers to them: every expansion must see whole values, and neither side may block for good.
TEST_F(VariablesTest, WorkerWritesWhileTheMainThreadExpands) {
    const std::string shortValue = "s";
    const std::string longValue(4096, 'L');
    Define({{"PROGRESS", shortValue}, {"PROGRESSTEXT", shortValue}});
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread worker([&] {
        // The worker writes in three ways: through SetValue, through the table itself with the
        // lock held by hand, and through AssignVariable, whose 50 rotating names also add entries
        // while the main thread reads.
        for (int i = 0; !stop; ++i) {
            const std::string& v = (i % 2) ? longValue : shortValue;
            GlobalVariables().SetValue("PROGRESS", v);
            GlobalVariables().Lock(true);
            GlobalVariables().Table().SetValue("PROGRESSTEXT", v);
            GlobalVariables().Unlock(true);
            AssignVariable("WORKER" + std::to_string(i % 50), v, "Worker");
            ++writes;
        }
    });
    // At least 20,000 expansions, and on until the worker has really written in between.
    for (int i = 0; i < 20000 || (writes.load() < 100 && i < 20000000); ++i) {
        std::string expanded = ExpandVariables("$PROGRESS$|$PROGRESSTEXT$");
        size_t bar = expanded.find('|');
        ASSERT_NE(std::string::npos, bar);
        // The two halves may come from different writes, so each is checked alone. A mix of both
        // values would have neither of the two valid forms.
        for (const std::string& part : {expanded.substr(0, bar), expanded.substr(bar + 1)}) {
            ASSERT_TRUE(part == shortValue || part == longValue) << "torn value of length " << part.size();
        }
    }
    // The flag must be set before the join, because the worker's loop has no other end. The join
    // also keeps the captured locals alive until the worker is done.
    stop = true;
    worker.join();
    EXPECT_GT(writes.load(), 0);
}

} // namespace
