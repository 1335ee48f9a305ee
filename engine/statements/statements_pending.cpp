// The kinds whose statements are not built yet. Their checks before the run already hold, so a script
// that would fail with them fails now; when a group is built, its kinds move to the group's unit.
#include "statements/statement_groups.h"

#include "script/statement_fields.h"
#include "script/variables.h"

namespace {

CheckVerdict CheckDeleteFiles(const CheckedStatement& s) {
    if (!IsTrueText(s.Field(3)) && !IsTrueText(s.Field(4))) return "At least one delete mode must be selected";
    return std::nullopt;
}

CheckVerdict CheckInstallFiles(const CheckedStatement& s) {
    if (s.Field(3).empty())
        return "A target folder must be specified for files that are being installed.\r"
               "The value $TARGETDIR$ represents the destination folder chosen by the user.";
    return std::nullopt;
}

} // namespace

std::vector<StatementKind> PendingStatementKinds() {
    return {
        // Dialogs and messages.
        {.name = "Hide Dialog"},
        {.name = "MessageBox", .resultFields = {5}},
        {.name = "MessageBalloon"},
        {.name = "System Tray"},
        // Installation.
        {.name = "Is MSI Setup Installed", .resultFields = {2}, .resultRequired = true},
        {.name = "Write Registry"},
        {.name = "Create File Type"},
        {.name = "Advertised File Type"},
        {.name = "Create Folder"},
        {.name = "Create Shortcut"},
        {.name = "Advertised Shortcut"},
        {.name = "Copy/Move Local Files"},
        {.name = "Delete Files", .check = CheckDeleteFiles},
        {.name = "Edit INI File"},
        {.name = "Set Environment"},
        {.name = "Install Files", .check = CheckInstallFiles},
        {.name = "Install Assembly"},
        {.name = "Control Service"},
        {.name = "Create ODBC DSN"},
        {.name = "Install ODBC Driver"},
        {.name = "Install Service"},
        {.name = "Set 64 Bit Mode"},
        {.name = "Transform Instance"},
        {.name = "Save Feature Selections"},
        {.name = "Load Feature Selections"},
        {.name = "Apply Changes", .resultFields = {2}},
        {.name = "Apply Patch", .resultFields = {1}},
        {.name = "Get Component Space", .resultFields = {2}},
        {.name = "Get Component State", .resultFields = {2}},
        {.name = "Set Component State"},
        {.name = "Set Component Space"},
        {.name = "Set Component Choice"},
        {.name = "Set Component Visibility"},
        {.name = "Delete Component"},
        {.name = "Define Component"},
        {.name = "Remove Assemblies"},
        // Machine configuration and system information.
        {.name = "Create Share"},
        {.name = "Set Access Control"},
        {.name = "Delete Share"},
        {.name = "Check Process", .resultFields = {2}},
        {.name = "Check Service", .resultFields = {3}},
        {.name = "Delete Registry"},
        {.name = "Terminate Program"},
        {.name = "Delete Scheduled Task"},
        {.name = "Schedule Task"},
        {.name = "Generate Native Images"},
        {.name = "Run .NET Installer Class"},
        {.name = "Register Assembly"},
        {.name = "Get Environment", .resultFields = {2}},
        {.name = "Get IIS Site List", .resultFields = {1}},
        {.name = "Get IIS Site Index", .resultFields = {2}},
        {.name = "Get File Version", .resultFields = {2}},
        {.name = "Get IIS Property", .resultFields = {1}},
        {.name = "Set IIS Property"},
        {.name = "Run Program As", .resultFields = {8}},
        {.name = "Run Program", .resultFields = {4}},
        {.name = "Create IIS Site"},
        {.name = "Create Virtual Folder"},
        {.name = "Delete IIS Site"},
        {.name = "Delete Virtual Folder"},
        {.name = "Control IIS Site"},
        {.name = "Read Registry", .resultFields = {1}},
        {.name = "Check Registry", .resultFields = {1}},
        {.name = "Get OS or SP Level", .resultFields = {1}},
        {.name = "Get System Settings", .resultFields = {1}},
        {.name = "Check File Version", .resultFields = {1}},
        {.name = "Get Folder Location", .resultFields = {1}},
        {.name = "IIS Anonymous User", .resultFields = {1}},
        {.name = "Register Library", .resultFields = {3}},
    };
}
