// Network shares and access lists: publish a folder or printer, withdraw a share, and change who may use
// a file, folder, share, registry key, service or printer. The script goes on whatever happens; a failed
// call leaves its text in LASTERROR and the trace.
#include "statements/statement_groups.h"

#include "base/path_utils.h"
#include "base/trace_log.h"
#include "base/guid_text.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "script/variables.h"
#include "services/access_lists.h"
#include "services/security_system.h"
#include "statements/translations.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using security::AccessList;
using security::ObjectKind;

void ReportFailure(const StatementRun& run, const std::string& text) {
    TraceLog("    <SecurityFailed statement=\"" + run.loop.Kind() + "\">" + text + "</SecurityFailed>");
    SetVariable("LASTERROR", text, run.ActionReason());
}

void ReportCallFailure(const StatementRun& run, const std::string& what, uint32_t code) {
    ReportFailure(run, what + ": " + security::FailureText(code));
}

bool FlagField(const StatementRun& run, int n) { return IsTrueText(ExpandPath(run.Field(n))); }

std::wstring Wide(const std::string& text) { return AnsiToWideCP(text, CP_ACP); }

// The last true kind of fields 12 to 16 wins; nothing when none is true.
std::optional<ObjectKind> ObjectKindOf(const StatementRun& run) {
    static const std::pair<int, ObjectKind> kKinds[] = {{12, ObjectKind::FileOrFolder},
                                                         {13, ObjectKind::Share},
                                                         {14, ObjectKind::RegistryKey},
                                                         {15, ObjectKind::Service},
                                                         {16, ObjectKind::Printer}};
    std::optional<ObjectKind> kind;
    for (const auto& [field, candidate] : kKinds)
        if (FlagField(run, field)) kind = candidate;
    return kind;
}

// The grants of fields 2 to 8, accounts in the order Everyone, current user, Authenticated Users, named.
// An account that cannot be found is reported and left out; the others still get their entries.
std::vector<security::AccountGrant> RequestedGrants(const StatementRun& run, const std::string& accountName) {
    static const std::pair<int, security::AccountKind> kAccounts[] = {
        {2, security::AccountKind::Everyone},
        {3, security::AccountKind::CurrentUser},
        {4, security::AccountKind::AuthenticatedUsers},
        {5, security::AccountKind::Named}};
    const bool read = FlagField(run, 7);
    const bool full = FlagField(run, 8);
    std::vector<security::AccountGrant> grants;
    if (!read && !full) return grants;
    for (const auto& [field, kind] : kAccounts) {
        if (!FlagField(run, field)) continue;
        security::AccountGrant grant{.account = {}, .read = read, .full = full};
        const uint32_t error = security::ResolveAccount(kind, accountName, grant.account);
        if (error == 0) {
            grants.push_back(std::move(grant));
        } else {
            const std::string name = kind == security::AccountKind::Named ? accountName : "the current user";
            ReportCallFailure(run, "Cannot find the account \"" + name + "\"", error);
        }
    }
    return grants;
}

} // namespace

void RunCreateShare(StatementRun& run) {
    RedirectionOff redirection;
    security::ShareRequest share;
    share.name = ExpandPath(LocalizeField(run, 1, run.Field(2)));
    share.remark = ExpandPath(LocalizeField(run, 2, run.Field(3)));
    std::string path;
    SplitAtSubstring(run.Field(1), "|", path, share.computer);
    path = ExpandPath(path);
    share.computer = ExpandPath(share.computer);
    share.printer = security::IsPrinterSharePath(path);
    share.path = share.printer ? path : security::SharePath(path);
    const uint32_t error = security::System().AddShare(share);
    if (error != 0) ReportCallFailure(run, "Cannot share \"" + share.path + "\" as \"" + share.name + "\"", error);
}

void RunDeleteShare(StatementRun& run) {
    RedirectionOff redirection;
    std::string name, computer;
    SplitAtSubstring(LocalizeField(run, 1, run.Field(1)), "|", name, computer);
    name = ExpandPath(name);
    computer = ExpandPath(computer);
    const uint32_t error = security::System().DeleteShare(name, computer);
    if (error != 0) ReportCallFailure(run, "Cannot delete the share \"" + name + "\"", error);
}

// The new list is built whole from the old one and written once, so the object is never left with a
// list more open than the one it ends with.
void RunSetAccessControl(StatementRun& run) {
    const std::string objectName = ExpandPath(LocalizeField(run, 1, run.Field(1)));
    const std::string accountName = ExpandPath(LocalizeField(run, 2, run.Field(6)));
    const std::optional<ObjectKind> kind = ObjectKindOf(run);
    if (!kind) return;
    const std::wstring object =
        Wide(*kind == ObjectKind::RegistryKey ? security::RegistrySecurityName(objectName) : objectName);
    security::SecuritySystem& system = security::System();

    AccessList result;
    if (FlagField(run, 9)) {
        const std::vector<security::AccountGrant> grants = RequestedGrants(run, accountName);
        if (grants.empty()) return;
        AccessList current;
        if (const uint32_t error = system.ReadAccessList(object, *kind, current)) {
            ReportCallFailure(run, "Cannot read the access list of \"" + objectName + "\"", error);
            return;
        }
        result = security::WithGrants(current, *kind, grants);
    } else if (FlagField(run, 10)) {
        result.present = true;
    } else if (FlagField(run, 11)) {
        result.present = false;
    } else {
        return;
    }
    if (const uint32_t error = system.WriteAccessList(object, *kind, result)) {
        ReportCallFailure(run, "Cannot write the access list of \"" + objectName + "\"", error);
        return;
    }
    if (!result.present)
        TraceLog("    <AccessListRemoved object=\"" + objectName + "\">everyone has full access</AccessListRemoved>");
}

std::vector<StatementKind> ShareStatementKinds() {
    return {
        {.name = "Create Share", .handler = RunCreateShare},
        {.name = "Set Access Control", .handler = RunSetAccessControl},
        {.name = "Delete Share", .handler = RunDeleteShare},
    };
}
