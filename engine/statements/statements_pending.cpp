// The kinds whose statements are not built yet. Their checks before the run already hold, so a script
// that would fail with them fails now; when a group is built, its kinds move to the group's unit.
#include "statements/statement_groups.h"

#include "script/statement_fields.h"
#include "script/variables.h"

std::vector<StatementKind> PendingStatementKinds() {
    return {
        // Machine configuration and system information.
        {.name = "Create Share"},
        {.name = "Set Access Control"},
        {.name = "Delete Share"},
        {.name = "Delete Scheduled Task"},
        {.name = "Schedule Task"},
    };
}
