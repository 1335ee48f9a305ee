// The run entry inside the test program: a script runs, then the engine cache is tidied and the instance
// data file of the run's revision gets its variable part rewritten.
#include "startup/run_setup_script.h"

#include "script_builder.h"
#include "statements/executor_links.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "script/components.h"
#include "script/instance_data.h"
#include "base/startup_state.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace kvt::test;

namespace {

const char* const kRevision = "{6E7F8091-A2B3-44C5-96D7-E8F90A1B2C88}";

class RunSetupScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunLinks();
        RunLinks().messageBox = [](HWND, const std::string&, const std::string&, UINT) { return IDOK; };
        Startup() = StartupGlobals();
        Startup().ExeFolder = folder.path();
        Startup().EngineTempDir = folder.path();
        Startup().SupportFolder = folder / "support\\";
        CreateDirectoryA(Startup().SupportFolder.c_str(), nullptr);
        ScriptData() = ScriptSections();
        ScriptData().ProductCode = "{1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6A99}";
        ScriptData().RevisionCode = kRevision;
        ScriptData().ProductTitle = "Cache Run";
        ScriptGlobals().PersistedVariables.Clear();
        package = Startup().SupportFolder + "setup.msi";
        WriteFileBytes(package, "package");
    }
    void TearDown() override {
        ResetRunLinks();
        ScriptGlobals().PersistedVariables.Clear();
        ClearComponents();
        ScriptData() = ScriptSections();
        Startup() = StartupGlobals();
        ClearVariables();
    }

    // The file a former installation of this revision left in the cache.
    void LeaveInstalledData(const std::string& value) {
        ClearVariables();
        ClearComponents();
        DefineComponent(kPredefinedComponent, "", true);
        DefineComponent("Tools", "", true);
        SetVariable("TARGETDIR", "D:\\Installed\\", "Test");
        SetVariable("MYVAR", value, "Test");
        // An installation made with a cache override remembers it.
        SetVariable("OVERRIDECACHE", cacheRoot.path(), "Test");
        ScriptGlobals().PersistedVariables.Clear();
        ScriptGlobals().PersistedVariables.Add("MYVAR");
        CreateDirectoryA(cacheFolder.c_str(), nullptr);
        WriteInstanceData(dataFile, true, true);
        ScriptGlobals().PersistedVariables.Clear();
        ClearComponents();
    }

    void Run(const std::map<std::string, std::string>& presets) {
        TCompiledScript script = CompileInMemory({{"Comment", {"only"}}});
        script.MsiFile = package;
        Startup().CommandLineVariables.clear();
        for (const auto& [name, value] : presets) {
            Startup().CommandLineVariables.push_back(name);
            Startup().CommandLineVariables.push_back(value);
        }
        RunSetupScript(script);
    }

    TempFolder folder{"kvtrun"};
    TempFolder cacheRoot{"kvtrcache"};
    std::string cacheFolder = cacheRoot / (std::string(kRevision) + "\\");
    std::string dataFile = cacheFolder + "setup.dat";
    std::string package;
};

} // namespace

TEST_F(RunSetupScriptTest, AfterTheRunTheVariablePartOfTheCachedDataIsRewritten) {
    LeaveInstalledData("old");
    const std::string before = ReadFileBytes(dataFile);

    // Silent, so that the value given on the command line outlives the bootstrap's reading of the file.
    Startup().SilentMode = true;
    Run({{"OVERRIDECACHE", cacheRoot.path()}, {"MYVAR", "new\r\nvalue"}});

    const std::string after = ReadFileBytes(dataFile);
    EXPECT_NE(std::string::npos, after.find("\r\nMYVAR\r\nnew$NEWLINE$value\r\nQORN64WOW\r\n")) << after;
    // Lists and target values stay as installed; the name is listed once although the bootstrap ran twice.
    EXPECT_EQ(before.substr(0, before.find("MYVAR")), after.substr(0, after.find("MYVAR")));
    EXPECT_EQ(after.find("MYVAR"), after.rfind("MYVAR"));
    EXPECT_TRUE(GetFileAttributesA(cacheFolder.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}
