// Runs of the executor inside the test program: the engine wired by its composition root, the program
// block's state set up by hand, the boxes, the restart and the dialog results caught by the executor's
// links (effects a test must not cause), and every statement that is dispatched recorded by its index.
#pragma once

#include "script_builder.h"
#include "test_support.h"

#include "startup/connect_engine.h"
#include "statements/executor.h"
#include "statements/executor_links.h"
#include "script/variables.h"
#include "base/startup_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kvt::test {

struct CaughtBox {
    std::string text;
    std::string caption;
    UINT style;
};

class ExecutorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ConnectEngine();
        ExecutorLinks& links = RunLinks();
        links.messageBox = [this](HWND, const std::string& text, const std::string& caption, UINT style) {
            boxes.push_back({text, caption, style});
            return IDOK;
        };
        links.restartWindows = [this](UINT flags) { restarts.push_back(flags); };
        links.showDialog = [this](const std::string& key, bool, std::string& custom) -> int64_t {
            shownDialogs.push_back(std::stoi(key));
            std::string result = "NEXT";
            if (!dialogResults.empty()) {
                result = dialogResults.front();
                dialogResults.pop_front();
            }
            custom.clear();
            if (result == "NEXT") return 6;
            if (result == "BACK") return 7;
            if (result == "CANCEL") return 2;
            custom = result;
            return 8;
        };
        StartupGlobals& startup = Startup();
        startup = StartupGlobals();
        startup.ExeFolder = folder.path();
        startup.EngineTempDir = folder.path();
        startup.SupportFolder = folder / "support\\";
        CreateDirectoryA(startup.SupportFolder.c_str(), nullptr);
        ScriptData() = ScriptSections();
        ScriptData().ProductCode = "{5A6B7C8D-1111-2222-3333-444455556666}";
        ScriptData().RevisionCode = "{0B8F7A52-4E1D-4C3B-A8F6-7D2C9E1B5A40}";
        ScriptData().ProductTitle = "Flow Test";
        ScriptData().ScriptProductTitle = "Flow Test";
        package = startup.SupportFolder + "setup.msi";
        WriteFileBytes(package, "package");
    }

    void TearDown() override { ConnectEngine(); }

    // Runs the statements with the given command-line presets, declared for the validator by statements
    // after the last one; returns the exit code.
    uint32_t Run(std::vector<Stmt> statements, const std::map<std::string, std::string>& presets = {},
                 const std::vector<std::string>& declared = {}) {
        for (const auto& [name, value] : presets) statements.push_back(Declare(name));
        for (const std::string& name : declared) statements.push_back(Declare(name));
        TCompiledScript script = CompileInMemory(statements);
        script.MsiFile = package;
        visited.clear();
        script.OnStatement = [this](int index) {
            visited.push_back(index);
            if (onStatement) onStatement(index);
            return true;
        };
        Startup().CommandLineVariables.clear();
        for (const auto& [name, value] : presets) {
            Startup().CommandLineVariables.push_back(name);
            Startup().CommandLineVariables.push_back(value);
        }
        ExecuteScript(script);
        return Startup().ExitCode;
    }

    TempFolder folder{"kvtexec"};
    std::string package;
    std::vector<int> visited;
    std::vector<CaughtBox> boxes;
    std::vector<UINT> restarts;
    std::deque<std::string> dialogResults;
    std::vector<int> shownDialogs;
    // Called before each statement runs, after the executor's refreshes.
    std::function<void(int)> onStatement;
};

} // namespace kvt::test
