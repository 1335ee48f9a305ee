/*
 * Joins the kinds of the statement groups into one table and looks handlers up in it.
 */
#include "statements/statement_dispatch.h"

#include "statements/statement_groups.h"

namespace {

std::vector<StatementKind> JoinGroups() {
    std::vector<StatementKind> kinds;
    // The groups are listed as functions and called in this order. A new group has to be named
    // here before its statements can be found.
    for (auto group : {
             FlowStatementKinds,
             DialogStatementKinds,
             TextStatementKinds,
             FileStatementKinds,
             ProgramStatementKinds,
             DotNetStatementKinds,
             InstallTypeStatementKinds,
             ApplyStatementKinds,
             ComponentStatementKinds,
             InstallerStateStatementKinds,
             MediaStatementKinds,
             RegistryStatementKinds,
             SystemInfoStatementKinds,
             IisStatementKinds,
             ShareStatementKinds,
             TaskStatementKinds,
         }) {
        std::vector<StatementKind> members = group();
        kinds.insert(kinds.end(), members.begin(), members.end());
    }
    return kinds;
}

} // namespace

const StatementKindTable& StatementKinds() {
    // Built at the first call and kept for the life of the process, so the returned reference and
    // the entries found through it stay usable.
    static const StatementKindTable table(JoinGroups(), PluginStatementKind());
    return table;
}

StatementHandler FindStatementHandler(const std::string& kind) {
    const StatementKind* found = StatementKinds().Find(kind);
    return found ? found->handler : nullptr;
}
