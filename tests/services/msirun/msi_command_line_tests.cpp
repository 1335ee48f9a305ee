// The installer command line for each kind of run.
#include "services/msi_command_line.h"

#include <gtest/gtest.h>

namespace {

// Each case starts from these inputs: fixed folders, with the run kind and the flags left at the
// struct's defaults, so that a case's adjust function states only what sets its run apart. The
// test compares the whole text that BuildMsiCommandLine returns, so property order, quoting and
// the blank at the end all count. The media folder sits on another drive, so a line that takes it
// instead of the data folder shows at once.
MsiCommandInputs Base() {
    MsiCommandInputs in;
    in.dataFolder = "C:\\SETUP\\data\\";
    in.packageFolder = "C:\\SETUP\\";
    in.mediaPackagePath = "\\SETUP\\";
    in.mediaFolder = "D:\\MEDIA\\";
    in.installLocation = "C:\\Program Files\\Probe\\";
    return in;
}

// Shared ending of the install, advertise and maintenance lines. The removal and patch cases spell
// out their own endings, which have no ARP properties. Only the install location is quoted here,
// because no case that uses this tail sets a quoting flag.
const std::string kInstallTail =
    "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPINSTALLLOCATION=\"C:\\Program Files\\Probe\\\" "
    "SRCDIR=C:\\SETUP\\data\\ SOURCELIST=C:\\SETUP\\data\\;C:\\SETUP\\ MEDIAPACKAGEPATH=\\SETUP\\ REBOOT=R ";

// The adjust member is a plain function pointer, so the lambdas in the table must not capture
// anything. The name becomes part of the test's name: it must be unique and hold only letters,
// digits or underscores.
struct LineCase {
    const char* name;
    void (*adjust)(MsiCommandInputs&);
    std::string expected;
};

class MsiCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(MsiCommandLineTest, BuildsTheLineOfTheRun) {
    MsiCommandInputs in = Base();
    GetParam().adjust(in);
    EXPECT_EQ(BuildMsiCommandLine(in), GetParam().expected);
}

// Flags do not act alike in each kind of run: productInstalled turns a first install into
// REINSTALL=ALL, but the patch line keeps ADDLOCAL=ALL with it set and takes both source folders
// from D:\MEDIA\.
INSTANTIATE_TEST_SUITE_P(Runs, MsiCommandLineTest, ::testing::Values(
    LineCase{"FirstInstallForAllUsers", [](MsiCommandInputs& in) { in.allUsers = true; },
             "ADDLOCAL=ALL ALLUSERS=1 " + kInstallTail},
    // Only exactly "TRUE" counts: the caller hands "true" over as not all users.
    LineCase{"FirstInstallForTheUser", [](MsiCommandInputs&) {}, "ADDLOCAL=ALL ALLUSERS=\"\" " + kInstallTail},
    LineCase{"Advertised", [](MsiCommandInputs& in) { in.advertise = true; },
             "ADVERTISE=ALL ALLUSERS=\"\" " + kInstallTail},
    LineCase{"Maintenance", [](MsiCommandInputs& in) { in.productInstalled = true; in.allUsers = true; },
             "REINSTALL=ALL REINSTALLMODE=vomus ALLUSERS=1 " + kInstallTail},
    LineCase{"InstalledCopyWasOnlyAdvertised",
             [](MsiCommandInputs& in) { in.productInstalled = true; in.advertisedInstall = true; },
             "ADDLOCAL=ALL ADVERTISE=\"\" ALLUSERS=\"\" " + kInstallTail},
    LineCase{"RollbackAndRestartManagerOff",
             [](MsiCommandInputs& in) { in.disableRollback = true; in.disableRestartManager = true; },
             "ADDLOCAL=ALL ALLUSERS=\"\" DISABLEROLLBACK=1 MSIRESTARTMANAGERCONTROL=Disable " + kInstallTail},
    LineCase{"Removal", [](MsiCommandInputs& in) { in.kind = MsiRunKind::Removal; in.allUsers = true; },
             "REMOVE=ALL ALLUSERS=1 SRCDIR=C:\\SETUP\\data\\ SOURCELIST=C:\\SETUP\\data\\;C:\\SETUP\\ "
             "MEDIAPACKAGEPATH=\\SETUP\\ REBOOT=R "},
    LineCase{"RemovalWithQuotedFolders", [](MsiCommandInputs& in) { in.kind = MsiRunKind::Removal; in.quoteFolders = true; },
             "REMOVE=ALL ALLUSERS=\"\" SRCDIR=\"C:\\SETUP\\data\\\" SOURCELIST=\"C:\\SETUP\\data\\;C:\\SETUP\\\" "
             "MEDIAPACKAGEPATH=\"\\SETUP\\\" REBOOT=R "},
    // The package folder's flag quotes only the source list.
    LineCase{"RemovalWithQuotedPackageFolder",
             [](MsiCommandInputs& in) { in.kind = MsiRunKind::Removal; in.quotePackageFolder = true; },
             "REMOVE=ALL ALLUSERS=\"\" SRCDIR=C:\\SETUP\\data\\ SOURCELIST=\"C:\\SETUP\\data\\;C:\\SETUP\\\" "
             "MEDIAPACKAGEPATH=\\SETUP\\ REBOOT=R "},
    LineCase{"Patch", [](MsiCommandInputs& in) { in.kind = MsiRunKind::Patch; in.productInstalled = true; },
             "ADDLOCAL=ALL ALLUSERS=\"\" SRCDIR=D:\\MEDIA\\ SRCDIREX=D:\\MEDIA\\ "}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

} // namespace
