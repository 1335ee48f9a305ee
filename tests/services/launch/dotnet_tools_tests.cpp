// The .NET helpers: the removal of a real package's assemblies through a stand-in of the assembly cache
// tool, the tool written out of the program's resources and run by the real engine's Remove Assemblies,
// and the version test for Windows ME.
#include "launch_probe.h"
#include "setup_fixture.h"
#include "test_support.h"

#include "base/engine_error.h"
#include "base/os_identity.h"
#include "script/variables.h"
#include "services/dotnet_tools.h"
#include "ui/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kvt::test;

namespace {

// Three components with one file each. Their ids matter to the row helpers below: component "One"
// owns file "OneDll" and all belong to the feature "Complete", so the rows added later refer to
// entries that exist.
const char* const kPackageSource = R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{6A1C0E2B-3D4F-4B5A-9C6D-7E8F9A0B1C2D}" Name="Kvt Assembly Probe" Language="1033" Version="1.0.0"
           Manufacturer="Drelmont" UpgradeCode="{7B2D1F3C-4E5A-4C6B-8D7E-9F0A1B2C3D4E}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="probe.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="KvtAssemblyProbe">
          <Component Id="One" Guid="{1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C51}"><File Id="OneDll" Source="payload.txt" Name="one.dll"/></Component>
          <Component Id="Two" Guid="{1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C52}"><File Id="TwoDll" Source="payload.txt" Name="two.dll"/></Component>
          <Component Id="Half" Guid="{1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C53}"><File Id="HalfDll" Source="payload.txt" Name="half.dll"/></Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1"><ComponentRef Id="One"/><ComponentRef Id="Two"/><ComponentRef Id="Half"/></Feature>
  </Product>
</Wix>
)";

// Builds the package with wixl; rows, when given, go into MsiAssembly and MsiAssemblyName with msibuild.
std::string BuildPackage(const TempFolder& folder, const std::vector<std::string>& queries) {
    // The sources are written into the folder under the names the command and the package text
    // use; one payload file serves all three components.
    WriteFileBytes(folder / "probe.wxs", kPackageSource);
    WriteFileBytes(folder / "payload.txt", "payload\r\n");
    // The steps are joined with &&, so the first one that fails ends the command and its exit code
    // is the one checked below.
    std::string command = "cd '" + ToHostPath(folder.path()) + "' && wixl -a x64 -o probe.msi probe.wxs";
    for (const std::string& query : queries) {
        std::string quoted;
        // The query goes inside double quotes in the host's shell, where a backtick would start a
        // command substitution and a dollar sign a variable. Each such character gets a backslash,
        // so `MsiAssembly` arrives with its backticks intact.
        for (char c : query) {
            if (c == '`' || c == '"' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        command += " && msibuild probe.msi -q \"" + quoted + "\"";
    }
    std::string output;
    // A function that returns a value cannot use ASSERT, so a failed build is recorded here and
    // the path is returned all the same.
    EXPECT_EQ(RunHostCommand(command, &output), 0) << output;
    return folder / "probe.msi";
}

// Two statements, so that a test can create the first table alone. MsiAssemblyName is keyed by
// component and name together, which lets one component have a Name, a Version and a Culture row.
const std::vector<std::string> kAssemblyTables = {
    "CREATE TABLE `MsiAssembly` (`Component_` CHAR(72) NOT NULL, `Feature_` CHAR(38) NOT NULL, "
    "`File_Manifest` CHAR(72), `File_Application` CHAR(72), `Attributes` SHORT PRIMARY KEY `Component_`)",
    "CREATE TABLE `MsiAssemblyName` (`Component_` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, "
    "`Value` CHAR(255) NOT NULL PRIMARY KEY `Component_`, `Name`)",
};

// Works on its own copy, so the shared table statements stay unchanged. The rows go to the end
// because an INSERT needs its table to exist.
std::vector<std::string> WithRows(std::vector<std::string> queries, const std::vector<std::string>& rows) {
    queries.insert(queries.end(), rows.begin(), rows.end());
    return queries;
}

// The manifest is the component's file id: "One" gives "OneDll". The application column is not
// named and stays null.
std::string AssemblyRow(const std::string& component) {
    return "INSERT INTO `MsiAssembly` (`Component_`, `Feature_`, `File_Manifest`, `Attributes`) VALUES ('" +
           component + "', 'Complete', '" + component + "Dll', 0)";
}

// The values are put into the statement as they are, so they must not contain an apostrophe.
std::string NameRow(const std::string& component, const std::string& name, const std::string& value) {
    return "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('" + component + "', '" + name +
           "', '" + value + "')";
}

// Puts a probe in the place of the assembly cache tool, so the tests read back which commands the
// removal would have given it.
class AssemblyRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        InstallProbe(tool, "3");
    }
    std::vector<std::string> ToolCommands() const {
        std::vector<std::string> commands;
        for (const ProbeRun& run : ReadProbeRuns(tool)) {
            // Cuts off the program's path, which changes with the temporary folder. A command line
            // without "/u " is kept whole, so an unexpected run shows up in the comparison.
            const size_t arguments = run.commandLine.find("/u ");
            commands.push_back(arguments == std::string::npos ? run.commandLine : run.commandLine.substr(arguments));
        }
        return commands;
    }

    TempFolder folder{"kvtgac"};
    // Built from the folder above it, so the two must stay in this order.
    const std::string tool = folder / "tool\\kgac.exe";
};

TEST_F(AssemblyRemoval, EachAssemblyLeavesWithItsOwnVersion) {
    // Half has a name but no version: pairing by list position would give Two's version to Half and
    // leave Two without one.
    const std::string package = BuildPackage(
        folder, WithRows(kAssemblyTables, {AssemblyRow("One"), AssemblyRow("Half"), AssemblyRow("Two"),
                                           NameRow("One", "Name", "Kvt.One"), NameRow("One", "Version", "1.0.0.0"),
                                           NameRow("One", "Culture", "neutral"), NameRow("Half", "Name", "Kvt.Half"),
                                           NameRow("Two", "Name", "Kvt.Two"), NameRow("Two", "Version", "2.1.0.0")}));
    EXPECT_EQ(UninstallGacAssemblies(package, tool), 3);
    std::vector<std::string> commands = ToolCommands();
    // The order in which the assemblies come out of the package is not part of the test. Half has
    // no version and must not appear among the commands.
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(commands, (std::vector<std::string>{"/u Kvt.One,Version=1.0.0.0", "/u Kvt.Two,Version=2.1.0.0"}));
    // The tool is run with its own folder as the current one. The recorded folder has no trailing
    // backslash, hence the one added.
    for (const ProbeRun& run : ReadProbeRuns(tool)) EXPECT_EQ(run.folder + "\\", folder / "tool\\");
}

TEST_F(AssemblyRemoval, NothingToRemoveRunsNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> queries;
    };
    // Three packages with less and less missing: no tables, tables without rows, and an assembly
    // whose name rows are absent.
    const std::vector<Case> cases = {
        {"no assembly tables", {}},
        {"empty assembly tables", kAssemblyTables},
        {"a component without its names", WithRows(kAssemblyTables, {AssemblyRow("One")})},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so that no case can meet the package built by the one
        // before it.
        TempFolder packageFolder{"kvtpkg"};
        EXPECT_EQ(UninstallGacAssemblies(BuildPackage(packageFolder, c.queries), tool), 0) << c.what;
    }
    // A package that cannot be opened answers 0 like an empty one and does not raise.
    EXPECT_EQ(UninstallGacAssemblies(folder / "missing.msi", tool), 0);
    // Read once at the end, since the probe's record covers all the cases above.
    EXPECT_TRUE(ToolCommands().empty());
}

TEST_F(AssemblyRemoval, ThePackageIsClosedAlsoWhenAQueryFails) {
    // Assemblies listed but no name table: the name query cannot run and the removal ends early.
    const std::string package = BuildPackage(folder, WithRows({kAssemblyTables[0]}, {AssemblyRow("One")}));
    EXPECT_EQ(UninstallGacAssemblies(package, tool), 0);
    // One is listed as an assembly, but without its name no command may be given for it.
    EXPECT_TRUE(ToolCommands().empty());
    // A package still open would refuse to be replaced.
    EXPECT_TRUE(DeleteFileA(package.c_str())) << GetLastError();
}

TEST(AssemblyCacheTool, IsWrittenFromTheProgramsResources) {
    TempFolder support{"kvtsupport"};
    SetVariable("SUPPORTDIR", support.path(), "Test");
    const std::string tool = ExtractAssemblyCacheTool();
    EXPECT_EQ(tool, support / "kgac.exe");
    // Byte for byte the tool from the output folder, which shows that the resource is neither cut
    // short nor stale.
    EXPECT_EQ(ReadFileBytes(tool), ReadFileBytes(OutDir() + "kgac.exe"));
    const std::string config = ReadFileBytes(tool + ".config");
    // The tool needs its configuration file beside it under the tool's full name plus ".config";
    // it names the runtime version to use.
    EXPECT_NE(config.find("v2.0.50727"), std::string::npos) << config;
    // A second extraction replaces the first.
    WriteFileBytes(tool, "old");
    EXPECT_EQ(ExtractAssemblyCacheTool(), tool);
    EXPECT_EQ(ReadFileBytes(tool), ReadFileBytes(OutDir() + "kgac.exe"));
}

TEST(AssemblyCacheTool, AnUnwritableSupportFolderRaises) {
    TempFolder support{"kvtsupport"};
    // Neither folder of this path exists, so the tool's file cannot be created.
    SetVariable("SUPPORTDIR", support / "missing\\folder\\", "Test");
    EXPECT_THROW(ExtractAssemblyCacheTool(), EngineError);
}

TEST(AssemblyCacheTool, RefusesACommandLineItDoesNotKnow) {
    const std::string tool = QuoteArgument(OutDir() + "kgac.exe");
    // Covers no argument, an unknown switch, a switch without its operand, an operand of blanks
    // and a word in place of a switch.
    for (const std::string arguments : {"", "/x Kvt.Probe", "/u", "/i   ", "install Kvt.Probe.dll"}) {
        const ProcessResult result = RunProcess(tool + " " + arguments);
        ASSERT_TRUE(result.started);
        // A usage error has a code of its own: 2, where a refusal by the cache ends with 1.
        EXPECT_EQ(result.exitCode, 2u) << arguments;
    }
}

// The tool beside Wine's own assembly cache: each command reaches the cache through its interface and
// ends with the cache's answer, not with a crash.
TEST(AssemblyCacheTool, AnswersWithTheCachesVerdict) {
    // The tool is copied out so that the cache library can lie next to it without touching the
    // output folder.
    TempFolder folder{"kvtkgac"};
    ASSERT_TRUE(CopyFileA((OutDir() + "kgac.exe").c_str(), (folder / "kgac.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(FromHostPath(KVT_WINE_FUSION).c_str(), (folder / "fusion.dll").c_str(), FALSE));
    WriteFileBytes(folder / "NotAnAssembly.dll", "no assembly here");
    struct Case {
        std::string arguments;
        uint32_t exitCode;
    };
    // The upper-case /U shows that the letter case of a switch does not matter, and its quoted
    // name that blanks after the comma are accepted.
    const std::vector<Case> cases = {
        {"/u Kvt.Probe,Version=1.0.0.0", 0},             // not in the cache: nothing left to remove
        {"/U \"Kvt.Probe, Version=2.0.0.0\"", 0},
        {"/i " + QuoteArgument(folder / "NotAnAssembly.dll"), 1},  // the cache refuses a file without a manifest
        {"/i " + QuoteArgument(folder / "missing.dll"), 1},
    };
    for (const Case& c : cases) {
        const ProcessResult result = RunProcess(QuoteArgument(folder / "kgac.exe") + " " + c.arguments, 120000,
                                                folder.path());
        // Stops here when the tool did not start, as the exit code would then say nothing.
        ASSERT_TRUE(result.started) << c.arguments;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
    }
}

// Wine loads its own cache library in place of one beside the tool unless the prefix says otherwise for
// that program; the setting is taken away again with the object.
class NativeLibraryForTool {
public:
    NativeLibraryForTool(const std::string& program, const std::string& library)
        : key_("Software\\Wine\\AppDefaults\\" + program), library_(library) {
        HKEY probe = nullptr;
        // Has to be looked up before the key below is created, because RegCreateKeyEx also makes
        // the missing parents and the program's key would then seem to have been there already.
        existed_ = RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS;
        if (probe) RegCloseKey(probe);
        HKEY overrides = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\DllOverrides").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &overrides, nullptr),
                  ERROR_SUCCESS);
        // The failed expectation above does not end the constructor, so without this the value
        // would be written through a null handle.
        if (!overrides) return;
        static const char kNative[] = "native";
        // The size counts the terminating null, which belongs to the data of a REG_SZ value.
        RegSetValueExA(overrides, library.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kNative), sizeof kNative);
        RegCloseKey(overrides);
    }
    ~NativeLibraryForTool() {
        // A program key that was there before loses just this value and keeps its other settings;
        // one made by the constructor goes with everything below it.
        if (existed_) RegDeleteKeyValueA(HKEY_CURRENT_USER, (key_ + "\\DllOverrides").c_str(), library_.c_str());
        else RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str());
    }
    // A copy would take the setting away when it goes, while the first object still needs it.
    NativeLibraryForTool(const NativeLibraryForTool&) = delete;
    NativeLibraryForTool& operator=(const NativeLibraryForTool&) = delete;

private:
    std::string key_, library_;
    bool existed_ = false;
};

// The real engine's Remove Assemblies writes the tool it carries into the support folder and runs it over
// the package's assemblies. The cache library is a probe put into the support folder beside the tool,
// which the tool loads from its own folder: the probe's log shows the tool's runs.
TEST(AssemblyRemovalRun, TheEngineWritesItsToolIntoTheSupportFolderAndRunsIt) {
    TempFolder setupFolder{"kvtgacrun"};
    TempFolder packageFolder{"kvtgacpkg"};
    TempFolder temp{"kvtgacruntemp"};
    SetupSpec spec;
    // The removal comes first; the script then stores in TOOL and CONFIG whether the two files
    // exist and writes both, with the support folder's path, as one line into the file named by
    // OUT.
    spec.script =
        "product\n"
        "  title Kvt Assembly Probe\n"
        "statement Remove Assemblies\n"
        "statement Does File/Folder Exist\n  field TOOL\n  field $SUPPORTDIR$\\kgac.exe\n  field TRUE\n"
        "statement Does File/Folder Exist\n  field CONFIG\n  field $SUPPORTDIR$\\kgac.exe.config\n  field TRUE\n"
        "statement Write to Text File\n  field $OUT$\n  field $TOOL$|$CONFIG$|$SUPPORTDIR$\n  field FALSE\n";
    // The support files are unpacked into the support folder, which puts the probe beside the tool
    // once the engine writes it there.
    spec.support = {{"fusion.dll", ReadFileBytes(BinaryDir() + "tests\\fusion_probe\\fusion.dll")}};
    const std::string exe = BuildSetup(setupFolder, spec);
    const std::string package = BuildPackage(
        packageFolder, WithRows(kAssemblyTables, {AssemblyRow("One"), NameRow("One", "Name", "Kvt.One"),
                                                  NameRow("One", "Version", "1.0.0.0")}));
    // The package goes next to the setup program under the name setup.msi, where the run picks it
    // up.
    ASSERT_TRUE(CopyFileA(package.c_str(), (setupFolder / "setup.msi").c_str(), FALSE)) << GetLastError();
    const std::string out = temp / "result.txt";

    // Must exist before the engine starts and live until it has ended, since the tool is started
    // in between.
    NativeLibraryForTool nativeFusion("kgac.exe", "fusion");
    // OUT is preset on the command line, which is how the script learns where to write its result.
    const EngineRun run = RunEngine(exe, "/S " + QuoteArgument("OUT=" + out), temp.path());

    EXPECT_EQ(run.process.exitCode, 0u);
    const std::string result = ReadFileBytes(out);
    // Cuts the line at its second bar, which leaves the two answers and drops the path.
    EXPECT_EQ(result.substr(0, result.find('|', result.find('|') + 1)), "TRUE|TRUE") << result;
    // Takes the text after the last bar without the line end. The 3 is the bar itself plus CR and
    // LF: for "TRUE|TRUE|C:\S" and its line end the size is 16 and the bar is at 9, which leaves 4
    // characters, "C:\S".
    const std::string supportFolder = result.substr(result.rfind('|') + 1, result.size() - result.rfind('|') - 3);
    // The log lands in the folder given to the engine as its temporary one. Without it there is
    // nothing to read, so the test ends here.
    ASSERT_TRUE(PathExists(temp / "fusion_probe.log")) << "the assembly cache tool never ran";
    const std::string log = ReadFileBytes(temp / "fusion_probe.log");
    EXPECT_NE(log.find("kgac.exe"), std::string::npos) << log;
    EXPECT_NE(log.find("/u Kvt.One,Version=1.0.0.0"), std::string::npos) << log;
    // The support folder in the log shows that the copy written there did the work, not the one in
    // the output folder.
    EXPECT_NE(log.find(supportFolder), std::string::npos) << log << " (support folder " << supportFolder << ")";
}

TEST(WindowsVersion, MeAndEveryNtFrom2000On) {
    struct Case {
        bool nt;
        uint32_t major, minor;
        bool meOrLater;
    };
    // The major number alone does not decide: 4.90 without NT is Windows ME and passes, while 4.10
    // and NT 4.0 do not. On NT the line is drawn at 5.0.
    const std::vector<Case> cases = {
        {false, 4, 0, false}, {false, 4, 10, false}, {false, 4, 90, true}, {true, 4, 0, false},
        {true, 5, 0, true},   {true, 6, 1, true},
    };
    for (const Case& c : cases) {
        OsIdentity os;
        os.isNT = c.nt;
        os.major = c.major;
        os.minor = c.minor;
        // Replaces the identity for the whole program, not just for this test, so it has to be
        // reset below.
        OverrideOsIdentity(os);
        EXPECT_EQ(IsWindowsMeOrLater(), c.meOrLater) << c.major << "." << c.minor;
    }
    // Reached even when a case fails, because EXPECT lets the loop go on; an ASSERT in the loop
    // would skip it and leave a false system to later tests.
    ResetOsIdentity();
}

} // namespace
