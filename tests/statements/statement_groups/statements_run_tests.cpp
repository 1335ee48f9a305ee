// The statements run by the executor inside the test program, where the run's working state and the
// executor's links can be seen: the persisted-variable list, the progress display and the error box.
#include "executor_fixture.h"

#include "script/run_state.h"
#include "script/script_globals.h"
#include "base/message_table.h"
#include "ui/application.h"

namespace {

using namespace kvt::test;

using StatementsRunTest = ExecutorFixture;

// The name comes first, so the name field can also carry a persist marker such as
// SAVEME$QORN$QORN$TRUE.
Stmt Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }

TEST_F(StatementsRunTest, PersistMarkerKeepsTheVariableOnlyWithExactTrue) {
    // The check below compares the whole list, so an entry left by an earlier test would fail it.
    ScriptGlobals().PersistedVariables.Clear();
    // SAVEME is marked twice, yet the list must hold one line for it while the variable takes the
    // second value. For LOWER the marker is still cut from the name, but its lower-case true does
    // not persist the variable.
    Run({Set("SAVEME$QORN$QORN$TRUE", "kept"), Set("SAVEME$QORN$QORN$TRUE", "again"),
         Set("LOWER$QORN$QORN$true", "not kept"), Set("PLAIN", "not kept")});
    EXPECT_EQ(ScriptGlobals().PersistedVariables.Lines(), std::vector<std::string>{"SAVEME"});
    EXPECT_EQ(GetVariable("SAVEME"), "again");
    EXPECT_EQ(GetVariable("LOWER"), "not kept");
}

TEST_F(StatementsRunTest, SettingProgressUpdatesTheDisplayAtOnce) {
    std::vector<std::string> shown;
    // Each call is recorded as text@position. Setting the text reports Copying@0 because no
    // position has been set yet, setting the position reports Copying@40 with the text kept, and
    // OTHER must cause no call.
    RunLinks().showProgress = [&](const std::string& text, int32_t position) {
        shown.push_back(text + "@" + std::to_string(position));
    };
    Run({Set("PROGRESSTEXT", "Copying"), Set("PROGRESS", "40"), Set("OTHER", "1")});
    EXPECT_EQ(shown, (std::vector<std::string>{"Copying@0", "Copying@40"}));
    EXPECT_FALSE(Executor().WorkerBusy);
}

TEST_F(StatementsRunTest, RunTimeErrorBoxUsesTheTextsOfTheLanguageSwitchedTo) {
    const std::string support = Startup().SupportFolder;
    WriteFileBytes(support + "translations.Map", "\r\n");
    WriteFileBytes(support + "Flow Test.mtx", "\r\n");
    WriteFileBytes(support + "translations.Original", "\r\n");
    WriteFileBytes(support + "translations.German", "\r\n");
    std::string messages;
    for (int line = 1; line < 20; ++line) messages += "-\r\n";
    messages += "Laufzeitfehler im Setup-Skript:\r\n";
    WriteFileBytes(support + "shared.translations.German", messages);
    // The language is switched inside the run, before the failing statement. "not a code" is no
    // integer, so Extract Path raises and the box has to be built from the texts just loaded.
    Run({Set("LANGUAGE", "German"), Set("P", "x"), {"Extract Path", {"P", "not a code"}}});
    // Messages go back to the defaults before the first ASSERT, since a failed ASSERT leaves the
    // test and later tests would then see German texts.
    ResetSetupMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Laufzeitfehler im Setup-Skript:\r\r", 0), 0u) << boxes[0].text;
}

TEST_F(StatementsRunTest, CancelledFileSearchShowsOneBoxAndRecordsTheFailure) {
    // The wait handles the messages of the application window, as in the engine.
    ui::InitApplication();
    const std::string root = folder / "tree\\";
    CreateDirectoryA(root.c_str(), nullptr);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFileBytes(root + name, "x");
    const std::string mask = root + "*.txt";
    // The cancel is set before the first search starts. With ABORTONERROR at FALSE the run goes on
    // past both cancelled searches to AFTER, and the second one must not open another box.
    Run({Set("ABORTONERROR", "FALSE"), Set("abort", "TRUE"), Set("FOUND", "old"),
         {"Find All Files", {mask, "TRUE", "FALSE", "FOUND"}}, {"Find All Files", {mask, "TRUE", "FALSE", "AGAIN"}},
         Set("AFTER", "reached")});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Setup cancelled");
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONHAND));
    EXPECT_EQ(GetVariable("ABORTEDONERROR"), "TRUE");
    EXPECT_EQ(GetVariable("AFTER"), "reached");
    // Whatever the search found before it saw the cancel is the result.
    EXPECT_NE(GetVariable("FOUND"), "old");
    EXPECT_FALSE(Executor().WorkerBusy);
}

TEST_F(StatementsRunTest, CancelledFileSearchEndsTheRunWhenAbortOnError) {
    ui::InitApplication();
    // This run does not set ABORTONERROR to FALSE, so the cancelled search ends it and the
    // statement after it is not reached.
    Run({Set("abort", "TRUE"), {"Find All Files", {folder / "*.*", "TRUE", "FALSE", "FOUND"}}, Set("AFTER", "reached")},
        {}, {"AFTER"});
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(GetVariable("AFTER"), "reached");
}

}  // namespace
