// The kinds whose statements are not built yet. Their checks before the run already hold, so a script
// that would fail with them fails now; when a group is built, its kinds move to the group's unit.
#include "statements/statement_groups.h"

#include "script/statement_fields.h"
#include "script/variables.h"

std::vector<StatementKind> PendingStatementKinds() {
    return {
        // Machine configuration and system information.
        {.name = "Check Process", .resultFields = {2}},
        {.name = "Check Service", .resultFields = {3}},
        {.name = "Delete Registry"},
        {.name = "Terminate Program"},
        {.name = "Get Environment", .resultFields = {2}},
        {.name = "Get IIS Site List", .resultFields = {1}},
        {.name = "Get IIS Site Index", .resultFields = {2}},
        {.name = "Get File Version", .resultFields = {2}},
        {.name = "Get IIS Property", .resultFields = {1}},
        {.name = "Set IIS Property"},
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
