// Installer runs through RunMsiWithProgress: a real wixl package installed, maintained and removed by
// Wine's Windows Installer with the engine's external user interface; and the roads a real installer
// cannot be made to take on demand (another installation running, a restart asked for, a failure, a
// thread that dies) with the installer call replaced.
#include "msi_test_support.h"

#include "base/os_identity.h"
#include "base/startup_state.h"
#include "base/trace_log.h"
#include "script/compiled_script.h"
#include "script/instance_data.h"
#include "script/script_globals.h"
#include "script/variables.h"
#include "services/msi_api.h"
#include "services/msi_package_edits.h"
#include "services/msi_run.h"
#include "services/msi_ui_handler.h"
#include "ui/application.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using namespace kvt::test;

// Ends in a backslash because the tests append the payload's file name directly.
const std::string kInstallLocation = "C:\\Program Files\\KvtRunProbe\\";

std::string ReadMachineString(const char* key, const char* name) {
    char buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return "<none>";
    return buffer;
}

// A replaced installer call: answers from a script of codes (the last one repeats), or runs `action`.
std::vector<UINT> installAnswers;
// The fakes are plain function pointers and cannot capture anything, so their state is global and
// SetUp clears it before each test.
int installCalls = 0;
std::function<void()> installAction;
UINT WINAPI FakeInstallProduct(LPCSTR, LPCSTR) {
    ++installCalls;
    // Runs before an answer is taken, so an action that throws uses up no answer, though the call
    // has been counted.
    if (installAction) installAction();
    if (installAnswers.empty()) return 0;
    const UINT answer = installAnswers.front();
    if (installAnswers.size() > 1) installAnswers.erase(installAnswers.begin());
    return answer;
}

// Shares the counter and the answers with the install fake, so the same checks serve patches and
// installations.
UINT WINAPI FakeApplyPatch(LPCSTR, LPCSTR, int, LPCSTR commandLine) { return FakeInstallProduct(nullptr, commandLine); }

// Raises the cancel flag in the middle of the product query. The real query can only be reached by
// resetting the calls, and that also drops the installer fake, so both replacements are put back
// before returning. Without that, a run that missed the cancel would start the real installer.
int WINAPI CancelWhileQuerying(LPCSTR product) {
    GlobalVariables().SetValue("QORN_thCancelled", "TRUE");
    ResetMsiCalls();
    const int state = MsiCalls().QueryProductState(product);
    MsiCalls().QueryProductState = CancelWhileQuerying;
    MsiCalls().InstallProduct = FakeInstallProduct;
    return state;
}

// Runs the engine against the probe package. SetUp brings the shared globals to a known state, a
// test then replaces the calls or links it needs, and Run starts the engine. Replacements must be
// in place before Run.
class MsiRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        RemoveProbeProduct();
        ResetMsiCalls();
        ResetMsiRunLinks();
        ResetMsiUiLinks();
        PackageEdits() = PackageEditGlobals{};
        installAnswers.clear();
        installCalls = 0;
        installAction = nullptr;
        Startup().SilentMode = true;
        // Only named here, not created; the first installation is expected to make it.
        Startup().DataDir = folder / "data\\";
        MsiRun().SetupSourcesDir = folder.path();
        ScriptData().ProductCode = kProbeProductCode;
        ScriptData().RevisionCode = "{3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F}";
        // The probe is a 64-bit product: its components keep their 64-bit mark.
        InstanceGlobals().TargetPlatform = "x64";
        TraceLogFile.clear();
        SetVariable("ALLUSERS", "TRUE", "test");
        SetVariable("SILENT", "TRUE", "test");
        SetVariable("TITLE", "Kvt Run Probe", "test");
        SetVariable("QORN_IsCancelled", "FALSE", "test");
        package = CopyFixture("1.0.0", folder);
        // Called while the run is under way, which is the only time the property file can be read:
        // it is gone when the run returns. A test that sets its own hook leaves commandLines and
        // propertyFileDuringRun empty.
        MsiRunLinks().commandLineBuilt = [this](const std::string& line) {
            commandLines.push_back(line);
            propertyFileDuringRun = ReadFileBytes(MsiPropertyFilePath(kProbeProductCode));
        };
    }
    void TearDown() override {
        // Has to come before RemoveProbeProduct, which asks MsiCalls() for the product's state; a
        // fake left in place would answer instead of the real installer.
        ResetMsiCalls();
        // The hooks capture the fixture or locals of a test, so they must not outlive them.
        ResetMsiRunLinks();
        ResetMsiUiLinks();
        TraceLogFile.clear();
        RemoveProbeProduct();
    }

    // Variables are turned into text at the moment of the call, so a test has to set them before.
    // The install flag does not choose between installation and maintenance; the state of the
    // product does. Patch runs are chosen by the patch member.
    int Run(bool install, std::string* error = nullptr) {
        std::string text;
        const int result = RunMsiWithProgress(patch, package, "", SaveVariablesToText(), changes.CommaText(),
                                              kProbeProductCode, install, false, text, kInstallLocation);
        if (error) *error = text;
        return result;
    }

    // Destroyed with the fixture, after TearDown, so the package is still there while the product
    // is being removed.
    TempFolder folder{"kvtrun"};
    std::string package;
    bool patch = false;
    StringList changes;
    std::vector<std::string> commandLines;
    std::string propertyFileDuringRun;
};

// The three runs build on each other: maintenance needs the product installed by the first, and
// removal needs it still installed.
TEST_F(MsiRunTest, InstallsMaintainsAndRemovesARealPackage) {
    const std::string payload = kInstallLocation + "payload.txt";
    const char* key = "Software\\Drelmont\\KvtRunProbe";
    // What the install statements record reaches the machine through the package.
    RecordMsiProperty("PROBEGREETING", "from the engine");
    changes.Add("PROBEGREETING");
    changes.Add("from the engine");
    SetVariable("PROGRESS_SEEN", "", "test");
    // Preset so that the check after the run can tell that the installer's messages changed it.
    GlobalVariables().SetValue("QORN_thMax", "0");

    {
        SCOPED_TRACE("first installation");
        std::string error;
        EXPECT_EQ(Run(true, &error), kMsiRunDone) << error;
        EXPECT_EQ(error, "");
        ASSERT_EQ(commandLines.size(), 1u);
        // rfind with position 0 only looks at the start of the line, so this is a "starts with"
        // test. The variable ALLUSERS holds TRUE, but the installer is given 1.
        EXPECT_EQ(commandLines[0].rfind("ADDLOCAL=ALL ALLUSERS=1 ", 0), 0u) << commandLines[0];
        EXPECT_NE(commandLines[0].find("ARPINSTALLLOCATION=\"" + kInstallLocation + "\""), std::string::npos);
        // 5 is INSTALLSTATE_DEFAULT, the state of an installed product.
        EXPECT_EQ(MsiCalls().QueryProductState(kProbeProductCode), 5);
        EXPECT_TRUE(PathExists(payload));
        EXPECT_EQ(ReadMachineString(key, "Greeting"), "from the engine");
        // The property file lived for the run only.
        EXPECT_NE(propertyFileDuringRun.find("PROBEGREETING\r\nfrom the engine\r\n$ex\r\n"), std::string::npos);
        // ALLUSERS is set as a variable, but it is a standard installer property and so is left
        // out of the file.
        EXPECT_EQ(propertyFileDuringRun.find("ALLUSERS\r\n"), std::string::npos);
        EXPECT_FALSE(PathExists(MsiPropertyFilePath(kProbeProductCode)));
        // The installer's progress reached the progress variables.
        EXPECT_NE(GetVariable("QORN_thMax"), "0");
        EXPECT_EQ(GetVariable("QORN_thFinished"), "TRUE");
        EXPECT_TRUE(PathExists(Startup().DataDir));
    }
    {
        SCOPED_TRACE("maintenance");
        // With the payload gone, finding it again below proves that the run repaired the product
        // and did not merely report success.
        DeleteFileA(payload.c_str());
        // The same call as the first installation; the command line turns into REINSTALL because
        // the product is now present.
        EXPECT_EQ(Run(true), kMsiRunDone);
        ASSERT_EQ(commandLines.size(), 2u);
        EXPECT_EQ(commandLines[1].rfind("REINSTALL=ALL REINSTALLMODE=vomus ALLUSERS=1 ", 0), 0u) << commandLines[1];
        EXPECT_TRUE(PathExists(payload));
    }
    {
        SCOPED_TRACE("removal");
        EXPECT_EQ(Run(false), kMsiRunDone);
        ASSERT_EQ(commandLines.size(), 3u);
        EXPECT_EQ(commandLines[2].rfind("REMOVE=ALL ALLUSERS=1 SRCDIR=", 0), 0u) << commandLines[2];
        EXPECT_NE(MsiCalls().QueryProductState(kProbeProductCode), 5);
        EXPECT_FALSE(PathExists(payload));
        EXPECT_EQ(ReadMachineString(key, "Greeting"), "<none>");
    }
}

// Windows 9x removes a product through an opened package and its INSTALL action, without a command line.
TEST_F(MsiRunTest, OnWindows9xTheProductIsRemovedThroughTheOpenedPackage) {
    const std::string payload = kInstallLocation + "payload.txt";
    // Installed under the real system identity, before the override, since only the removal is
    // under test. Without a product there would be nothing to remove, so a failure ends the test
    // here.
    ASSERT_EQ(Run(true), kMsiRunDone);
    ASSERT_EQ(MsiCalls().QueryProductState(kProbeProductCode), 5);
    OsIdentity windows98;
    windows98.isNT = false;
    windows98.major = 4;
    windows98.minor = 10;
    OverrideOsIdentity(windows98);
    std::string error;
    const int result = Run(false, &error);
    // Undone straight after the run, before an ASSERT can leave the test and pass the Windows 98
    // identity on to the next one.
    ResetOsIdentity();
    EXPECT_EQ(result, kMsiRunDone) << error;
    ASSERT_EQ(commandLines.size(), 2u);
    // The hook is still called on this road, but with an empty line.
    EXPECT_EQ(commandLines[1], "");
    EXPECT_NE(MsiCalls().QueryProductState(kProbeProductCode), 5);
    EXPECT_FALSE(PathExists(payload));
    EXPECT_EQ(ReadMachineString("Software\\Drelmont\\KvtRunProbe", "Greeting"), "<none>");
}

// Wine's installer goes on after the external user interface answers IDCANCEL, so the installer that
// stops on that answer (as Windows Installer does) is a stand-in here; it talks to the engine's handler
// through what the engine registered.
MsiUiHandler registeredHandler = nullptr;
void* registeredContext = nullptr;
// Keeps what the engine registers, so the fake installer can call back as the real one would. The
// null return says that no handler was there before.
MsiUiHandler WINAPI FakeSetExternalUI(MsiUiHandler handler, DWORD, void* context) {
    registeredHandler = handler;
    registeredContext = context;
    return nullptr;
}
UINT WINAPI InstallerThatHonoursCancel(LPCSTR, LPCSTR) {
    ++installCalls;
    // Without a registered handler the run fails, so a forgotten registration cannot pass for
    // success.
    if (!registeredHandler) return 1603;
    // Type 10 in the top byte is a progress message. The first one resets the bar to 100 steps and
    // the second moves it on by 10, which gives position 10 of 100. Only the answer to the second
    // decides between 1602, cancelled by the user, and success.
    registeredHandler(registeredContext, 10u << 24, "1: 0 2: 100 3: 0 4: 0");
    const int answer = registeredHandler(registeredContext, 10u << 24, "1: 2 2: 10");
    return answer == IDCANCEL ? 1602 : 0;
}

TEST_F(MsiRunTest, ACancelFromTheUserInterfaceStopsTheInstallerAndEndsWithZero) {
    MsiCalls().SetExternalUI = FakeSetExternalUI;
    MsiCalls().InstallProduct = InstallerThatHonoursCancel;
    // The flag is raised only once the command line is built, so the installer does get called and
    // the cancel has to travel through the handler.
    MsiRunLinks().commandLineBuilt = [](const std::string&) { GlobalVariables().SetValue("QORN_thCancelled", "TRUE"); };
    std::string error;
    EXPECT_EQ(Run(true, &error), kMsiRunCancelled);
    EXPECT_EQ(installCalls, 1);
    EXPECT_EQ(error, SysErrorText(1602));
    EXPECT_FALSE(PathExists(MsiPropertyFilePath(kProbeProductCode)));
}

// The counterpart of the cancel test: with the flag down, the same fake succeeds, so the 1602
// there comes from the cancel alone.
TEST_F(MsiRunTest, WithoutACancelTheSameInstallerRunsToTheEnd) {
    MsiCalls().SetExternalUI = FakeSetExternalUI;
    MsiCalls().InstallProduct = InstallerThatHonoursCancel;
    EXPECT_EQ(Run(true), kMsiRunDone);
    EXPECT_EQ(GetVariable("QORN_thProgress"), "10");
    EXPECT_EQ(GetVariable("QORN_thMax"), "100");
}

TEST_F(MsiRunTest, ACancelBeforeTheInstallerSkipsItAndCountsAsDone) {
    MsiCalls().QueryProductState = CancelWhileQuerying;
    MsiCalls().InstallProduct = FakeInstallProduct;
    EXPECT_EQ(Run(true), kMsiRunDone);
    EXPECT_EQ(installCalls, 0);
    // The run gives up before a command line is built, unlike a cancel that arrives during the
    // installer call.
    EXPECT_TRUE(commandLines.empty());
    EXPECT_FALSE(PathExists(MsiPropertyFilePath(kProbeProductCode)));
}

struct AnswerCase {
    MsiRunKind kind;
    UINT code;
    int result;
    bool restart;
    // The pin steps: "before" removes the installed pins, "after new" makes the requested ones, "after
    // installed" brings back the installed ones.
    std::vector<std::string> pins;
};

// Lets GoogleTest name a failing case in words. The kind serves as an index, so the array must
// follow the order of the values in MsiRunKind.
std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
    const char* kinds[] = {"patch", "install", "removal"};
    return out << kinds[static_cast<int>(c.kind)] << " answered " << c.code;
}

class MsiRunAnswerTest : public MsiRunTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MsiRunAnswerTest, InstallerAnswersBecomeResultsAndPins) {
    const AnswerCase& c = GetParam();
    MsiCalls().InstallProduct = FakeInstallProduct;
    MsiCalls().ApplyPatch = FakeApplyPatch;
    installAnswers = {c.code};
    patch = c.kind == MsiRunKind::Patch;
    StringList installed(true), requested(true);
    installed.Add("C:\\Installed.lnk|7|");
    requested.Add("C:\\Requested.lnk|7|");
    ScriptGlobals().InstalledPinRequests = installed;
    ScriptGlobals().PinRequests = requested;
    std::vector<std::string> pins;
    // Records the pin steps in order. The step before the installer gets both lists; the step
    // after it gets an empty old list, and the text of the new list tells which pins are being
    // made.
    MsiRunLinks().applyPinLists = [&](bool after, const StringList& oldList, const StringList& newList) {
        if (!after) {
            EXPECT_EQ(oldList.Text(), installed.Text());
            EXPECT_EQ(newList.Text(), requested.Text());
            pins.push_back("before");
            return;
        }
        EXPECT_EQ(oldList.Count(), 0);
        pins.push_back(newList.Text() == requested.Text() ? "after new" : "after installed");
    };
    std::string error;
    // Apply Patch starts its run as no install.
    EXPECT_EQ(Run(c.kind == MsiRunKind::Install, &error), c.result);
    // SetUp does not touch these two lists, so they are emptied here for the tests that follow.
    ScriptGlobals().InstalledPinRequests = StringList(true);
    ScriptGlobals().PinRequests = StringList(true);
    EXPECT_EQ(MsiRun().MsiRebootNeeded, c.restart);
    EXPECT_EQ(installCalls, 1);
    EXPECT_EQ(pins, c.pins);
    if (c.result == kMsiRunFailed) {
        EXPECT_EQ(error, SysErrorText(c.code));
        EXPECT_FALSE(error.empty());
        // The system's message text is expected without its closing full stop.
        EXPECT_NE(error.back(), '.');
    } else {
        EXPECT_EQ(error, "");
    }
}

const std::vector<std::string> kPinsMade = {"before", "after new"};
// Fits two endings: a removal that succeeded, and an installation or patch that failed. Neither
// puts pins back.
const std::vector<std::string> kPinsGone = {"before"};
// After a failed removal the product is still there, so its old pins return.
const std::vector<std::string> kPinsBack = {"before", "after installed"};

// 3010 asks for a restart and 1641 says one has been started; both give the same result and set
// the restart flag. 1603 is the installer's general failure.
INSTANTIATE_TEST_SUITE_P(Codes, MsiRunAnswerTest,
    ::testing::Values(AnswerCase{MsiRunKind::Install, 0, kMsiRunDone, false, kPinsMade},
                      AnswerCase{MsiRunKind::Install, 3010, kMsiRunDoneRestart, true, kPinsMade},
                      AnswerCase{MsiRunKind::Install, 1641, kMsiRunDoneRestart, true, kPinsMade},
                      AnswerCase{MsiRunKind::Install, 1603, kMsiRunFailed, false, kPinsGone},
                      AnswerCase{MsiRunKind::Patch, 0, kMsiRunDone, false, kPinsMade},
                      AnswerCase{MsiRunKind::Patch, 3010, kMsiRunDoneRestart, true, kPinsMade},
                      AnswerCase{MsiRunKind::Patch, 1641, kMsiRunDoneRestart, true, kPinsMade},
                      AnswerCase{MsiRunKind::Patch, 1603, kMsiRunFailed, false, kPinsGone},
                      AnswerCase{MsiRunKind::Removal, 0, kMsiRunDone, false, kPinsGone},
                      AnswerCase{MsiRunKind::Removal, 1603, kMsiRunFailed, false, kPinsBack}));

TEST_F(MsiRunTest, AnotherInstallationIsWaitedForWithDots) {
    MsiCalls().InstallProduct = FakeInstallProduct;
    // 1618 means another installation is running. Four of them and a 0 make five calls with four
    // waits between, and the dots run 1, 2, 3 and then start again at 1.
    installAnswers = {1618, 1618, 1618, 1618, 0};
    std::vector<std::string> texts;
    // Replaces the real wait, so the test takes no time, and reads the text as a user would see it
    // during each pause.
    MsiRunLinks().sleep = [&](DWORD milliseconds) {
        EXPECT_EQ(milliseconds, 3141u);
        texts.push_back(GetVariable("QORN_thProgressText"));
    };
    EXPECT_EQ(Run(true), kMsiRunDone);
    EXPECT_EQ(installCalls, 5);
    EXPECT_EQ(texts, (std::vector<std::string>{"Windows Installer.", "Windows Installer..", "Windows Installer...",
                                               "Windows Installer."}));
}

TEST_F(MsiRunTest, ACancelWhileWaitingForAnotherInstallationFails) {
    MsiCalls().InstallProduct = FakeInstallProduct;
    installAnswers = {1618};
    // Cancels during the first wait. The installer is not tried again, and the error text is that
    // of its last answer, 1618, not the 1602 of a cancelled installation.
    MsiRunLinks().sleep = [](DWORD) { GlobalVariables().SetValue("QORN_thCancelled", "TRUE"); };
    std::string error;
    EXPECT_EQ(Run(true, &error), kMsiRunCancelled);
    EXPECT_EQ(error, SysErrorText(1618));
    EXPECT_EQ(installCalls, 1);
}

TEST_F(MsiRunTest, ASilentRunStopsWaitingForAnotherInstallationAtLast) {
    MsiCalls().InstallProduct = FakeInstallProduct;
    installAnswers = {1618};
    MsiRunLinks().sleep = [](DWORD) {};
    std::string error;
    EXPECT_EQ(Run(true, &error), kMsiRunFailed);
    EXPECT_EQ(error, SysErrorText(1618));
    // The limits are loose on purpose of range, not of an exact count: at 3141 ms a wait, 100
    // tries take over five minutes and 1000 about 52 minutes.
    EXPECT_GT(installCalls, 100);
    EXPECT_LT(installCalls, 1000);
}

TEST_F(MsiRunTest, AThreadThatFailsIsAFailedRunNotAHang) {
    MsiCalls().InstallProduct = FakeInstallProduct;
    // Thrown inside the installer call. The run has to turn it into a failure with the exception's
    // text, and still set the finished flag and remove the property file.
    installAction = [] { throw std::runtime_error("the installer thread broke"); };
    std::string error;
    EXPECT_EQ(Run(true, &error), kMsiRunFailed);
    EXPECT_EQ(error, "the installer thread broke");
    EXPECT_EQ(GetVariable("QORN_thFinished"), "TRUE");
    EXPECT_FALSE(PathExists(MsiPropertyFilePath(kProbeProductCode)));
}

TEST_F(MsiRunTest, TraceBlockKeepsSecretsOut) {
    MsiCalls().InstallProduct = FakeInstallProduct;
    TraceLogFile = folder / "logs\\trace.log";
    SetVariable("DBPASSWORD", "s3cret-value", "test");
    // An ordinary value that must appear in the trace; it shows that variables are written at all,
    // so the absence of the password means something.
    SetVariable("PROBEGREETING", "plain-value", "test");
    EXPECT_EQ(Run(true), kMsiRunDone);
    // The trace is UTF-16, so it is converted before it is searched.
    const std::string trace = WideToUtf8(ReadUtf16LeFile(TraceLogFile));
    EXPECT_EQ(trace.rfind("=== ", 0), 0u) << trace;
    EXPECT_NE(trace.find(": Applying Changes @"), std::string::npos);
    EXPECT_NE(trace.find("*** Variables ***\r\n"), std::string::npos);
    EXPECT_NE(trace.find("*** MSI Directory ***\r\n"), std::string::npos);
    EXPECT_NE(trace.find("plain-value"), std::string::npos);
    EXPECT_EQ(trace.find("s3cret-value"), std::string::npos);
    // The property file keeps the value: the package's own actions read it.
    EXPECT_NE(propertyFileDuringRun.find("DBPASSWORD\r\ns3cret-value\r\n"), std::string::npos);
}

} // namespace
