// The statement loop inside the test program: which statements run for If chains, nested and commented
// blocks, jumps to labels and wizard navigation, and how a block that never closes ends the run.
#include "executor_fixture.h"

#include "base/script_errors.h"
#include "script/script_globals.h"
#include "script/statement_loop.h"
#include "base/message_table.h"
#include "services/engine_cache.h"

namespace {

using namespace kvt::test;
using Indexes = std::vector<int>;

// Runs short statement lists through the fixture and compares the positions it visited with an
// expected list, so a wrong branch, jump or page turn shows up as a wrong sequence. Run compiles
// and executes a list, visited collects the positions, dialogResults feeds the answers of wizard
// pages, and boxes holds the messages a failure would show. The last two tests leave the engine
// out and drive TStatementLoop directly through Advance, the skip calls and the wizard calls,
// which reaches states such as a list without its End.
Stmt Note(const std::string& text) { return {"Comment", {text}}; }
Stmt End() { return {"End", {}}; }
Stmt Else() { return {"Else", {}}; }
// `result` is the name of the variable that receives the dialog's answer, not the answer itself;
// the answers come from dialogResults.
Stmt Dialog(const std::string& name, const std::string& result) { return {"Display Dialog", {name, result, "FALSE", ""}}; }

// `expected` holds zero-based positions in `statements`. Commented and Ignore statements are never
// visited but still count as positions, so the numbers around them have gaps.
struct FlowCase {
    const char* name;
    std::vector<Stmt> statements;
    std::map<std::string, std::string> presets;
    Indexes expected;
};

class StatementLoopTest : public ExecutorFixture {};

// An Else If or Else that is reached after a taken branch is itself visited, and only then sends
// the loop on to End. In the first case A is 0, so the loop goes from 0 to the Else If at 2, runs
// 3, visits the Else If at 4 and jumps to the End at 8. C is 1 there, so evaluating position 4
// would wrongly bring 5 into the list.
TEST_F(StatementLoopTest, ConditionalBlocksRunTheFirstTrueBranchOnly) {
    const FlowCase cases[] = {
        {"false If, true Else If: later conditions are not evaluated",
         {IfStmt("A", "0", "1"), Note("a"), IfStmt("B", "0", "1", false, "Else If"), Note("b"),
          IfStmt("C", "0", "1", false, "Else If"), Note("c"), Else(), Note("else"), End(), Note("after")},
         {{"A", "0"}, {"B", "1"}, {"C", "1"}},
         {0, 2, 3, 4, 8, 9}},
        {"true If: Else If and Else are passed over",
         {IfStmt("A", "0", "1"), Note("a"), IfStmt("B", "0", "1", false, "Else If"), Note("b"), Else(), Note("else"),
          End(), Note("after")},
         {{"A", "1"}, {"B", "1"}},
         {0, 1, 2, 6, 7}},
        {"all false: Else runs",
         {IfStmt("A", "0", "1"), Note("a"), IfStmt("B", "0", "1", false, "Else If"), Note("b"), Else(), Note("else"),
          End()},
         {{"A", "0"}, {"B", "0"}},
         {0, 2, 5, 6}},
        {"nested taken If inside a taken If: the inner Else If is not evaluated",
         {IfStmt("A", "0", "1"), IfStmt("B", "0", "1"), Note("x"), IfStmt("C", "0", "1", false, "Else If"), Note("y"),
          End(), Note("z"), End(), Note("w")},
         {{"A", "1"}, {"B", "1"}, {"C", "1"}},
         {0, 1, 2, 3, 5, 6, 7, 8}},
        {"skipped branch holding a whole inner block",
         {IfStmt("A", "0", "1"), IfStmt("B", "0", "1"), Note("x"), Else(), Note("y"), End(), Else(), Note("e"), End(),
          Note("after")},
         {{"A", "0"}, {"B", "1"}},
         {0, 7, 8, 9}},
        {"commented If and End in a skipped branch take no part in the nesting",
         {IfStmt("A", "0", "1"), Commented(IfStmt("B", "0", "1")), Note("x"), Commented(End()), Else(), Note("e"),
          End(), Note("after")},
         {{"A", "0"}},
         {0, 5, 6, 7}},
        {"Ignore statements are passed over and do not close blocks",
         {IfStmt("A", "0", "1"), {"Ignore", {}}, Note("x"), {"Ignore", {}}, End(), {"Ignore", {}}, Note("after")},
         {{"A", "0"}},
         {0, 4, 6}},
        {"undefined variable compares as empty text",
         {IfStmt("NEVERSET", "0", ""), Note("empty"), End()}, {}, {0, 1, 2}},
        {"negate flag turns a true comparison false",
         {IfStmt("A", "0", "1", true), Note("x"), Else(), Note("y"), End()}, {{"A", "1"}}, {0, 3, 4}},
        {"operator 5: a defined variable",
         {IfStmt("A", "5", ""), Note("defined"), End(), IfStmt("NEVERSET", "5", ""), Note("x"), End()},
         {{"A", ""}},
         {0, 1, 2, 3, 5}},
        {"commented statements at the end are never run",
         {Note("a"), Commented(ExitWith("9")), Commented(Note("b"))}, {}, {0}},
    };
    // Two of the cases depend on NEVERSET being undefined, which is why its name is passed along
    // with every run. The exit code is checked as well, because a failed run could still have
    // visited the right positions.
    for (const FlowCase& c : cases) {
        EXPECT_EQ(Run(c.statements, c.presets, {"NEVERSET"}), 0u) << c.name;
        EXPECT_EQ(visited, c.expected) << c.name;
    }
}

// The label itself is visited after the jump, so its position is in the expected list. In the
// second case the jump goes from 1 to 5, past the End at 4; a skip to End still pending from the
// taken If would lose the statements after the label. In the third case the target "1" must be
// found as the name of the label at 3, not taken as position 1.
TEST_F(StatementLoopTest, GoToLabelJumpsByNameInAnyLetterCaseAndLeavesBlocks) {
    const FlowCase cases[] = {
        {"forward jump, label written in another case",
         {{"GoTo Label", {"finish"}}, Note("skipped"), {"Label", {"FINISH"}}, Note("after")}, {}, {0, 2, 3}},
        {"jump out of a taken If branch clears the skip to its End",
         {IfStmt("A", "0", "1"), {"GoTo Label", {"Out"}}, Else(), Note("else"), End(), {"Label", {"oUT"}}, Note("after")},
         {{"A", "1"}},
         {0, 1, 5, 6}},
        {"a label named like a statement number",
         {{"GoTo Label", {"1"}}, {"Label", {"X"}}, Note("wrong"), {"Label", {"1"}}, Note("right")}, {}, {0, 3, 4}},
        {"a commented GoTo does nothing",
         {Commented({"GoTo Label", {"end"}}), Note("a"), {"Label", {"end"}}}, {}, {1, 2}},
    };
    for (const FlowCase& c : cases) {
        EXPECT_EQ(Run(c.statements, c.presets), 0u) << c.name;
        EXPECT_EQ(visited, c.expected) << c.name;
    }
}

TEST_F(StatementLoopTest, EngineCacheLinksFollowAllUsersAndTheCacheOverrideSetByStatements) {
    ClearVariables();
    const std::string revision = ScriptData().RevisionCode + "\\";
    const std::string perUser = GetEngineCacheRoot(false) + revision;
    const std::string allUsers = GetEngineCacheRoot(true) + revision;
    // If both roots were the same folder, the comparisons below could not tell whether ALLUSERS
    // had any effect.
    ASSERT_NE(perUser, allUsers);
    const std::string override = folder / "override";
    // Each SEEN variable keeps the value $ENGINECACHE$ had at that moment, so one run records the
    // whole sequence. SEEN3 proves that the link follows ALLUSERS back to FALSE and is not fixed
    // by the first change.
    EXPECT_EQ(Run({{"Set Variable", {"ALLUSERS", "FALSE"}},
                   {"Set Variable", {"SEEN1", "$ENGINECACHE$"}},
                   {"Set Variable", {"ALLUSERS", "TRUE"}},
                   {"Set Variable", {"SEEN2", "$ENGINECACHE$"}},
                   {"Set Variable", {"ALLUSERS", "FALSE"}},
                   {"Set Variable", {"SEEN3", "$ENGINECACHE$"}},
                   {"Set Variable", {"OVERRIDECACHE", override}},
                   {"Set Variable", {"SEEN4", "$ENGINECACHE$"}}}),
              0u);
    EXPECT_EQ(perUser, GetVariable("SEEN1"));
    EXPECT_EQ(allUsers, GetVariable("SEEN2"));
    EXPECT_EQ(perUser, GetVariable("SEEN3"));
    // The override replaces only the root; the revision folder is still added below it.
    EXPECT_EQ(override + "\\" + revision, GetVariable("SEEN4"));
}

// The End at 6 is visited when the loop is left, whether forward, backward or by cancel, and the
// run continues at 7. The custom result case goes 1, 3, 5, turns back to 3 on BACK, and AGAIN
// there keeps the backward direction, so 1 comes next; BACK on that first page leaves the loop.
TEST_F(StatementLoopTest, WizardLoopFollowsTheDialogResults) {
    const std::vector<Stmt> wizard = {
        {"Wizard Loop", {}}, Dialog("One", "R1"), Note("passed over"), Dialog("Two", "R2"),
        Commented(Dialog("Hidden", "RH")), Dialog("Three", "R3"), End(), Note("after")};
    struct Case {
        const char* name;
        std::deque<std::string> results;
        Indexes expected;
    };
    const Case cases[] = {
        {"next through all pages", {"NEXT", "NEXT", "NEXT"}, {0, 1, 3, 5, 6, 7}},
        {"back and forth", {"NEXT", "BACK", "NEXT", "NEXT", "NEXT"}, {0, 1, 3, 1, 3, 5, 6, 7}},
        {"back on the first page leaves the loop", {"BACK"}, {0, 1, 6, 7}},
        {"cancel leaves the loop", {"NEXT", "CANCEL"}, {0, 1, 3, 6, 7}},
        {"a custom result keeps the direction", {"NEXT", "NEXT", "BACK", "AGAIN", "BACK"}, {0, 1, 3, 5, 3, 1, 6, 7}},
    };
    for (const Case& c : cases) {
        // One answer is used for each page shown, so a list must be as long as the number of
        // dialog visits in `expected`: back and forth visits 1, 3, 1, 3, 5 and supplies five
        // answers.
        dialogResults = c.results;
        EXPECT_EQ(Run(wizard), 0u) << c.name;
        EXPECT_EQ(visited, c.expected) << c.name;
    }
    dialogResults = {"NEXT", "CANCEL"};
    Run(wizard);
    EXPECT_EQ(GetVariable("R1"), "NEXT");
    EXPECT_EQ(GetVariable("R2"), "CANCEL");
}

// An Else that is reached in normal flow means a branch was taken, so the loop looks for the
// closing End. There is none here, and the search fails after the Else was visited, which is why
// `visited` ends at 1.
TEST_F(StatementLoopTest, ABlockThatNeverClosesEndsTheRunAsAFailureAtTheEndOfTheList) {
    // The validator counts only If and Wizard Loop against End, so a stray Else gets through to the loop.
    ScriptData().StatementSourceMap = {"C:\\projects\\flow.kvs*3", "C:\\projects\\flow.kvs*7", "x"};
    EXPECT_EQ(Run({Note("a"), Else(), Note("b")}), kExitFailedRun);
    EXPECT_EQ(visited, (Indexes{0, 1}));
    ASSERT_EQ(boxes.size(), 1u);
    // Searching with rfind from position 0 tests for a prefix, so text after the line number is
    // left open. The failing statement is at 1 and its source entry is flow.kvs*7: the message
    // shows the file name without folder and extension, and a line number one higher than the
    // stored 7.
    EXPECT_EQ(boxes[0].text.rfind(SetupMessages[20] + "\r\rSource File: flow\rLine Number: 8\r\r", 0), 0u)
        << boxes[0].text;
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONHAND));
}

} // namespace

namespace {

// The bookkeeping alone, for paths a validated script never reaches.
TEST(StatementLoopStateTest, SearchesThatFindNoClosingStatementStopAtTheListEndAndKeepTheirStart) {
    // A new loop stands before the first statement, so advancesBefore 2 puts it on position 1.
    // `arrange` then asks for the search, advancesAfter counts the moves that must still succeed,
    // and the move after those must throw.
    struct Case {
        const char* name;
        StringList kinds;
        int advancesBefore;
        void (*arrange)(TStatementLoop&);
        int advancesAfter;
        int expectedIndex;
    };
    const Case cases[] = {
        {"skip to Else", {"Comment", "If", "Comment"}, 2, [](TStatementLoop& l) { l.SkipToElse(); }, 0, 1},
        {"skip to End", {"Else", "Comment"}, 1, [](TStatementLoop& l) { l.SkipToEnd(); }, 0, 0},
        {"wizard forward", {"Wizard Loop", "Display Dialog"}, 1,
         [](TStatementLoop& l) { l.EnterWizardLoop(); }, 1, 1},
        {"wizard back before the first statement", {"Display Dialog", "End"}, 1,
         [](TStatementLoop& l) {
             l.EnterWizardLoop();
             l.SetWizardDirection(-1);
         },
         0, 0},
        {"wizard leaving without End", {"Wizard Loop", "Display Dialog"}, 1,
         [](TStatementLoop& l) {
             l.EnterWizardLoop();
             l.SetWizardDirection(0);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        StringList marks;
        // The marks list runs parallel to the kinds and needs an entry for each statement; an
        // empty mark means the statement is not commented.
        for (int i = 0; i < c.kinds.Count(); ++i) marks.Add("");
        TStatementLoop loop(c.kinds, marks);
        for (int i = 0; i < c.advancesBefore; ++i) loop.Advance();
        c.arrange(loop);
        for (int i = 0; i < c.advancesAfter; ++i) loop.Advance();
        // A failed search must leave the index on the statement it started from and not report the
        // end of the list, so that the error can still be tied to that statement. In the forward
        // wizard case one move reaches the dialog at 1, the next throws, and the index stays 1.
        EXPECT_THROW(loop.Advance(), EngineError) << c.name;
        EXPECT_FALSE(loop.PastEnd()) << c.name;
        EXPECT_EQ(loop.Index(), c.expectedIndex) << c.name;
    }
}

// From 0 the loop passes the Ignore at 1 and the commented statement at 2, yet it stops on 3
// although that one is commented too, because there is nothing behind it. Code that runs
// statements must therefore check IsCommented after Advance, or a commented last statement would
// be executed.
TEST(StatementLoopStateTest, PlainAdvancePassesCommentedAndIgnoreStatementsButStopsAtTheLast) {
    const StringList kinds = {"Comment", "Ignore", "Comment", "Comment"};
    const StringList marks = {"", "", "C", "C"};
    TStatementLoop loop(kinds, marks);
    loop.Advance();
    EXPECT_EQ(loop.Index(), 0);
    loop.Advance();
    EXPECT_EQ(loop.Index(), 3);
    EXPECT_TRUE(loop.IsCommented(3));
    EXPECT_FALSE(loop.HasMore());
}

} // namespace
