// The steps statements share: making their web media block available, with the abort rule on failure.
#include "executor_fixture.h"

#include "script/run_state.h"
#include "script/statement_steps.h"
#include "startup/engine_error.h"

namespace {

using namespace kvt::test;

class StatementStepsTest : public ExecutorFixture {};

// Each row of the table is one full run with a fresh script and run state. The last two rows share
// a failing download and differ in ABORTONERROR: TRUE ends the run and leaves ABORTEDONERROR at
// FALSE, while FALSE lets the run go on and sets it to TRUE. Both show the error in a box.
TEST_F(StatementStepsTest, MediaBlockStepFetchesInWebMediaModeAndAppliesTheAbortRuleOnFailure) {
    struct Case {
        const char* name;
        int mediaMode;
        std::string block;
        std::string abortOnError, abortedBefore;
        bool fails;
        bool fetched, box, ended;
        std::string abortedAfter;
    };
    const Case cases[] = {
        {"fetched", 2, "Disk1", "TRUE", "FALSE", false, true, false, false, "FALSE"},
        {"no block", 2, "", "TRUE", "FALSE", false, false, false, false, "FALSE"},
        {"not web media", 0, "Disk1", "TRUE", "FALSE", false, false, false, false, "FALSE"},
        {"earlier failure", 2, "Disk1", "FALSE", "TRUE", false, false, false, false, "TRUE"},
        {"failure ends the run", 2, "Disk1", "TRUE", "FALSE", true, true, true, true, "FALSE"},
        {"failure recorded", 2, "Disk1", "FALSE", "FALSE", true, true, true, false, "TRUE"},
    };
    for (const Case& c : cases) {
        ScriptData().MediaMode = c.mediaMode;
        TCompiledScript script = CompileInMemory({{"Install Files", {"a", "b", "c"}}});
        // The script has a single statement, number 0, and its media block is set by hand after
        // compiling.
        script.MediaBlocks.Set(0, c.block);
        StatementRun run(script);
        run.loop.Advance();
        SetVariable("ABORTONERROR", c.abortOnError, "Test");
        SetVariable("ABORTEDONERROR", c.abortedBefore, "Test");
        std::vector<std::string> fetched;
        // Stands in for the real download. The block is noted before the throw, so a failed fetch
        // still counts as tried.
        Links().prepareMediaBlock = [&](const std::string& block) {
            fetched.push_back(block);
            if (c.fails) throw EngineError("Download failed");
        };
        // The boxes live in the fixture, so those of the row before must go first.
        boxes.clear();
        RunMediaBlockStep(run);
        EXPECT_EQ(!fetched.empty(), c.fetched) << c.name;
        EXPECT_EQ(!boxes.empty(), c.box) << c.name;
        if (c.box) {
            EXPECT_EQ(boxes[0].text, "Download failed") << c.name;
        }
        EXPECT_EQ(run.Ended(), c.ended) << c.name;
        EXPECT_EQ(GetVariable("ABORTEDONERROR"), c.abortedAfter) << c.name;
    }
}

} // namespace
