#include "statements/statement_dispatch.h"

#include "statements/statement_handlers.h"

#include <algorithm>

namespace {

const std::vector<StatementKind> kKinds = {
    // Flow control.
    {"If", RunIf},
    {"Else If", RunElseIf},
    {"Else", RunElse},
    {"End", RunNothing},
    {"Wizard Loop", RunWizardLoop},
    {"GoTo Label", RunGoToLabel},
    {"Comment", RunNothing},
    {"Ignore", RunNothing},
    {"Terminate Install", RunTerminateInstall},
    {"Terminate with Exit Code", RunTerminateWithExitCode},
    {"Reboot Computer", RunRebootComputer},
    {"Reboot and Resume", RunRebootAndResume},
    // Dialogs and messages.
    {"Display Dialog", RunDisplayDialogResult},
    {"Hide Dialog", nullptr},
    {"MessageBox", nullptr},
    {"MessageBalloon", nullptr},
    {"System Tray", nullptr},
    // Variables and text.
    {"Set Variable", RunSetVariable},
    {"Localization Variable", RunLocalizationVariable},
    {"Evaluate Expression", RunEvaluateExpression},
    {"Mathematics", RunMathematics},
    {"Parse String", RunParseString},
    {"Replace String", RunReplaceString},
    {"Convert Case", RunConvertCase},
    {"Convert Path", RunConvertPath},
    {"Extract Path", RunExtractPath},
    // File queries.
    {"Get Temporary File", RunGetTemporaryFile},
    {"Does File/Folder Exist", RunDoesFileFolderExist},
    {"Check Disk Space", RunCheckDiskSpace},
    {"Delete Files Recursive", RunDeleteFilesRecursive},
    {"Find All Files", RunFindAllFiles},
    {"Get INI File Settings", RunGetIniFileSettings},
    {"Read from Text File", RunReadFromTextFile},
    {"Write to Text File", RunWriteToTextFile},
    // Installation.
    {"Web Media Block", nullptr},
    {"Is MSI Setup Installed", nullptr},
    {"Write Registry", nullptr},
    {"Create File Type", nullptr},
    {"Advertised File Type", nullptr},
    {"Create Folder", nullptr},
    {"Create Shortcut", nullptr},
    {"Advertised Shortcut", nullptr},
    {"Copy/Move Local Files", nullptr},
    {"Delete Files", nullptr},
    {"Edit INI File", nullptr},
    {"Set Environment", nullptr},
    {"Install Files", nullptr},
    {"Install Assembly", nullptr},
    {"Control Service", nullptr},
    {"Create ODBC DSN", nullptr},
    {"Install ODBC Driver", nullptr},
    {"Install Service", nullptr},
    {"Set 64 Bit Mode", nullptr},
    {"Transform Instance", nullptr},
    {"Save Feature Selections", nullptr},
    {"Load Feature Selections", nullptr},
    {"Apply Changes", nullptr},
    {"Apply Patch", nullptr},
    {"Extract 7Zip Archive", nullptr},
    {"Run Light Mode Setup", nullptr},
    {"Get Component Space", nullptr},
    {"Get Component State", nullptr},
    {"Set Component State", nullptr},
    {"Set Component Space", nullptr},
    {"Set Component Choice", nullptr},
    {"Set Component Visibility", nullptr},
    {"Delete Component", nullptr},
    {"Define Component", nullptr},
    {"Remove Assemblies", nullptr},
    // Machine configuration and system information.
    {"Create Share", nullptr},
    {"Set Access Control", nullptr},
    {"Delete Share", nullptr},
    {"Check Process", nullptr},
    {"Check Service", nullptr},
    {"Delete Registry", nullptr},
    {"Terminate Program", nullptr},
    {"Delete Scheduled Task", nullptr},
    {"Schedule Task", nullptr},
    {"Generate Native Images", nullptr},
    {"Run .NET Installer Class", nullptr},
    {"Register Assembly", nullptr},
    {"Get Environment", nullptr},
    {"Get IIS Site List", nullptr},
    {"Get IIS Site Index", nullptr},
    {"Get File Version", nullptr},
    {"Get IIS Property", nullptr},
    {"Set IIS Property", nullptr},
    {"Run Program As", nullptr},
    {"Run Program", nullptr},
    {"Create IIS Site", nullptr},
    {"Create Virtual Folder", nullptr},
    {"Delete IIS Site", nullptr},
    {"Delete Virtual Folder", nullptr},
    {"Control IIS Site", nullptr},
    {"Read Registry", nullptr},
    {"Check Registry", nullptr},
    {"Get OS or SP Level", nullptr},
    {"Get System Settings", nullptr},
    {"Check File Version", nullptr},
    {"Get Folder Location", nullptr},
    {"IIS Anonymous User", nullptr},
    {"Register Library", nullptr},
};

const std::vector<std::string> kNotYetBuilt = {
    "Display Dialog", "Hide Dialog", "MessageBox", "MessageBalloon", "System Tray",
    "Web Media Block", "Is MSI Setup Installed", "Write Registry", "Create File Type", "Advertised File Type",
    "Create Folder", "Create Shortcut", "Advertised Shortcut", "Copy/Move Local Files", "Delete Files",
    "Edit INI File", "Set Environment", "Install Files", "Install Assembly", "Control Service", "Create ODBC DSN",
    "Install ODBC Driver", "Install Service", "Set 64 Bit Mode", "Transform Instance", "Save Feature Selections",
    "Load Feature Selections", "Apply Changes", "Apply Patch", "Extract 7Zip Archive", "Run Light Mode Setup",
    "Get Component Space", "Get Component State", "Set Component State", "Set Component Space",
    "Set Component Choice", "Set Component Visibility", "Delete Component", "Define Component", "Remove Assemblies",
    "Create Share", "Set Access Control", "Delete Share", "Check Process", "Check Service", "Delete Registry",
    "Terminate Program", "Delete Scheduled Task", "Schedule Task", "Generate Native Images",
    "Run .NET Installer Class", "Register Assembly", "Get Environment", "Get IIS Site List", "Get IIS Site Index",
    "Get File Version", "Get IIS Property", "Set IIS Property", "Run Program As", "Run Program", "Create IIS Site",
    "Create Virtual Folder", "Delete IIS Site", "Delete Virtual Folder", "Control IIS Site", "Read Registry",
    "Check Registry", "Get OS or SP Level", "Get System Settings", "Check File Version", "Get Folder Location",
    "IIS Anonymous User", "Register Library",
};

} // namespace

const std::vector<StatementKind>& StatementKinds() { return kKinds; }

const std::vector<std::string>& KindsNotYetBuilt() { return kNotYetBuilt; }

StatementHandler FindStatementHandler(const std::string& kind) {
    const auto found = std::find_if(kKinds.begin(), kKinds.end(),
                                    [&](const StatementKind& entry) { return kind == entry.name; });
    return found == kKinds.end() ? nullptr : found->handler;
}
