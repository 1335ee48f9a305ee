// The .NET statements in the real engine under Wine, with the launch probe standing in for the framework
// tools in the prefix's Windows folder (Microsoft.NET\Framework\v2.0.50727 and v1.1.4322): which tool ran,
// in which order, with which command line and in which folder.
#include "launch_probe.h"
#include "script_builder.h"
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kvt::test;

// RunScript puts this block in front of a test's statements, so the setups built here carry the
// same product header.
const char* const kProduct =
    "product\n"
    "  code {4E6A8C0D-3F5B-4C7D-9E1F-2A3B4C5D6E7F}\n"
    "  title DotNet Product\n"
    "  version 1.0.0\n"
    "  revision {5F7B9D1E-4A6C-4D8E-8F2A-3B4C5D6E7F80}\n";

// GetWindowsDirectoryA leaves out the closing backslash unless the folder is a drive's root, so
// one is added only where it is missing. Callers append relative paths straight to the result.
std::string WindowsFolder() {
    char buffer[MAX_PATH] = {};
    GetWindowsDirectoryA(buffer, MAX_PATH);
    std::string folder = buffer;
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

// Folders the test makes below the Windows folder, removed again (only those it made) when it ends.
class PrefixFolders {
public:
    // Goes through the list backwards. Make records a parent before its child, so the deepest
    // folder goes first and a parent goes after what was made inside it.
    ~PrefixFolders() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) RemoveTree(*it);
    }
    // Creates every missing folder of path (relative to the Windows folder, ending in a backslash).
    void Make(const std::string& relative) {
        std::string path = WindowsFolder();
        // Each pass appends one folder with its backslash. For "a\b\" the first pass finds the
        // backslash at 1 and adds "a\", the second starts at 2 and adds "b\", and start 4 ends the
        // loop. The closing backslash is required: without it find gives npos, end + 1 wraps to 0
        // and the loop starts over.
        for (size_t start = 0; start < relative.size();) {
            const size_t end = relative.find('\\', start);
            path += relative.substr(start, end - start + 1);
            // A folder that is already there stays out of made_, so a prefix with a framework
            // folder of its own still has it after the test.
            if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
                CreateDirectoryA(path.c_str(), nullptr);
                made_.push_back(path);
            }
            start = end + 1;
        }
    }

private:
    std::vector<std::string> made_;
};

// The name may come with or without its extension: SetUp passes "ngen" and adds the endings
// itself, the tests pass "ngen.exe".
std::string Tool(const std::string& version, const std::string& name) {
    return WindowsFolder() + "Microsoft.NET\\Framework\\" + version + "\\" + name;
}

// The parameters of each run of a tool: what follows the tool's quoted or plain path, blanks trimmed.
std::vector<std::string> ToolParameters(const std::string& tool) {
    std::vector<std::string> parameters;
    for (const ProbeRun& run : ReadProbeRuns(tool)) {
        std::string line = run.commandLine;
        // Cuts behind the first ".exe", then drops the closing quote and the blanks, so a quoted
        // path to ngen.exe followed by install x leaves "install x". A line without ".exe" is kept
        // whole.
        const size_t exe = line.find(".exe");
        line = exe == std::string::npos ? line : line.substr(exe + 4);
        if (!line.empty() && line[0] == '"') line.erase(0, 1);
        while (!line.empty() && line[0] == ' ') line.erase(0, 1);
        parameters.push_back(line);
    }
    return parameters;
}

// Reads the same records as ToolParameters in the same order, so entry i of both lists belongs to
// the same run.
std::vector<std::string> ToolFolders(const std::string& tool) {
    std::vector<std::string> folders;
    for (const ProbeRun& run : ReadProbeRuns(tool)) folders.push_back(run.folder);
    return folders;
}

// A test first installs probes for the tools that should exist, each with the exit code it is to
// end with, then lets RunScript build a setup and run the engine on it, and last reads the probes'
// records. A tool for which no probe was installed counts as missing, which is why SetUp clears
// both framework folders of the tools used here.
class DotNetStatements : public ::testing::Test {
protected:
    void SetUp() override {
        prefix.Make("Microsoft.NET\\Framework\\v2.0.50727\\");
        prefix.Make("Microsoft.NET\\Framework\\v1.1.4322\\");
        // Records of an earlier run that ended early must not count.
        for (const char* version : {"v2.0.50727", "v1.1.4322"})
            for (const char* tool : {"ngen", "installutil", "regasm"}) {
                const std::string base = Tool(version, tool);
                DeleteFileA((base + ".log").c_str());
                // The programs must go as well as their records: a test makes a tool missing by
                // not installing it, and a leftover one would run in its place.
                DeleteFileA((base + ".exe").c_str());
                DeleteFileA((base + ".exe.exit").c_str());
            }
        // Plain text is enough, because the probe that receives this path stands in for the real
        // tool.
        WriteFileBytes(assembly, "not really an assembly");
    }

    void RunScript(const std::vector<Stmt>& statements) {
        SetupSpec spec;
        // ASM comes first so that the statements after it can name the assembly as $ASM$. Its path
        // lies in a temporary folder and is known only at run time.
        std::vector<Stmt> all = {{"Set Variable", {"ASM", assembly}}};
        all.insert(all.end(), statements.begin(), statements.end());
        spec.script = kProduct + ScriptText(all);
        const EngineRun run = RunEngine(BuildSetup(setup, spec), "/S", temp.path());
        EXPECT_TRUE(run.process.started);
        // Expected even where a tool ends with 5 or 1 or is missing: a failing tool must not end
        // the run or change the setup's own exit code.
        EXPECT_EQ(run.process.exitCode, 0u);
    }

    PrefixFolders prefix;
    TempFolder setup{"kvtsetup"};
    TempFolder temp{"kvttemp"};
    TempFolder app{"kvtapp"};
    // Members are initialised in the order of their declaration, so app has to stand above
    // assembly, and assembly above quoted.
    const std::string assembly = app / "bin\\Kvt.App.dll";
    const std::string quoted = "\"" + assembly + "\"";
};

// Covers the three ways the newer tool can end. After 0 the older tool has no runs, after 5 both
// tools have the same two runs, and where the newer tool is missing the runs go to the older one.
TEST_F(DotNetStatements, TheOlderToolRunsOnlyWhenTheNewerOneDidNotEndWithZero) {
    // ngen 2.0 succeeds; installutil 2.0 fails with 5; regasm 2.0 is missing (-1).
    InstallProbe(Tool("v2.0.50727", "ngen.exe"), "0");
    InstallProbe(Tool("v1.1.4322", "ngen.exe"), "0");
    InstallProbe(Tool("v2.0.50727", "installutil.exe"), "5");
    InstallProbe(Tool("v1.1.4322", "installutil.exe"), "0");
    InstallProbe(Tool("v1.1.4322", "regasm.exe"), "0");
    // Native images and registration take their flags inside the one field, parted by bars, while
    // the installer class has a field of its own for TRUE or FALSE. FALSE asks for the removal in
    // each of them.
    RunScript({
        {"Generate Native Images", {"$ASM$"}},
        {"Generate Native Images", {"$ASM$|FALSE"}},
        {"Run .NET Installer Class", {"$ASM$", "TRUE"}},
        {"Run .NET Installer Class", {"$ASM$", "FALSE"}},
        {"Register Assembly", {"$ASM$"}},
        {"Register Assembly", {"$ASM$|FALSE|TRUE"}},
    });
    EXPECT_EQ(ToolParameters(Tool("v2.0.50727", "ngen.exe")),
              (std::vector<std::string>{"install " + quoted, "uninstall " + quoted}));
    EXPECT_TRUE(ToolParameters(Tool("v1.1.4322", "ngen.exe")).empty());
    EXPECT_EQ(ToolParameters(Tool("v2.0.50727", "installutil.exe")), (std::vector<std::string>{quoted, "/u " + quoted}));
    EXPECT_EQ(ToolParameters(Tool("v1.1.4322", "installutil.exe")), (std::vector<std::string>{quoted, "/u " + quoted}));
    // FALSE adds /unregister and the TRUE behind it adds /codebase. Both stand between /tlb and
    // the path, and /silent stays last.
    EXPECT_EQ(ToolParameters(Tool("v1.1.4322", "regasm.exe")),
              (std::vector<std::string>{"/tlb " + quoted + " /silent",
                                        "/tlb /unregister /codebase " + quoted + " /silent"}));
    // Every tool runs in the assembly's folder.
    for (const std::string& folder : ToolFolders(Tool("v1.1.4322", "installutil.exe")))
        EXPECT_EQ(folder + "\\", app / "bin\\");
}

// The newer ngen ends with 1, so both statements fall back. The older one takes the bare path to
// install and /delete to remove, where the newer one takes the words install and uninstall.
TEST_F(DotNetStatements, TheOlderNativeImageToolTakesItsOwnCommandLine) {
    InstallProbe(Tool("v2.0.50727", "ngen.exe"), "1");
    InstallProbe(Tool("v1.1.4322", "ngen.exe"), "0");
    RunScript({{"Generate Native Images", {"$ASM$|TRUE"}}, {"Generate Native Images", {"$ASM$|FALSE"}}});
    EXPECT_EQ(ToolParameters(Tool("v1.1.4322", "ngen.exe")), (std::vector<std::string>{quoted, "/delete " + quoted}));
}

TEST_F(DotNetStatements, ADisplayNameIsLookedUpInTheAssemblyCacheWithItsCulture) {
    InstallProbe(Tool("v2.0.50727", "regasm.exe"), "0");
    // The cache folder's name joins version, culture and key token with underscores. A neutral
    // culture leaves the middle part empty, which gives the two underscores in a row, while
    // Culture=de gives "_de_".
    const std::string neutralFolder = "assembly\\GAC_MSIL\\Kvt.Probe\\1.0.0.0__0123456789abcdef\\";
    const std::string germanFolder = "assembly\\GAC_MSIL\\Kvt.Probe\\1.0.0.0_de_0123456789abcdef\\";
    prefix.Make(neutralFolder);
    prefix.Make(germanFolder);
    WriteFileBytes(WindowsFolder() + neutralFolder + "Kvt.Probe.dll", "neutral");
    WriteFileBytes(WindowsFolder() + germanFolder + "Kvt.Probe.dll", "german");
    // No cache folder matches this name, so the tool is expected to get the display name itself,
    // in quotes and unchanged.
    const std::string unknown = "Kvt.Missing, Version=1.0.0.0, Culture=neutral, PublicKeyToken=0123456789abcdef";
    RunScript({
        {"Register Assembly", {"Kvt.Probe, Version=1.0.0.0, Culture=neutral, PublicKeyToken=0123456789abcdef"}},
        {"Register Assembly", {"Kvt.Probe, Version=1.0.0.0, Culture=de, PublicKeyToken=0123456789abcdef"}},
        {"Register Assembly", {unknown}},
    });
    const std::string neutral = WindowsFolder() + neutralFolder + "Kvt.Probe.dll";
    const std::string german = WindowsFolder() + germanFolder + "Kvt.Probe.dll";
    EXPECT_EQ(ToolParameters(Tool("v2.0.50727", "regasm.exe")),
              (std::vector<std::string>{"/tlb \"" + neutral + "\" /silent", "/tlb \"" + german + "\" /silent",
                                        "/tlb \"" + unknown + "\" /silent"}));
    const std::vector<std::string> folders = ToolFolders(Tool("v2.0.50727", "regasm.exe"));
    // An ASSERT, because the lines below index into the list. The third run, with the unknown
    // name, has no assembly folder to compare with.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0] + "\\", WindowsFolder() + neutralFolder);
    EXPECT_EQ(folders[1] + "\\", WindowsFolder() + germanFolder);
}

} // namespace
