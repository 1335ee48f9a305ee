// Statements that read and delete registry data and look at or act on processes, windows, services, COM
// servers and the environment. The registry statements work in the view of the product's platform.
#include "statements/statement_groups.h"
#include "statements/text_statements.h"
#include "script/conditions.h"
#include "script/wow64_redirection.h"
#include "script/registry_values.h"
#include "script/process_actions.h"
#include "script/com_registration.h"
#include "script/redirection_bracket.h"
#include "script/registry_access.h"
#include "script/registry_value_text.h"
#include "script/registry_view_bracket.h"
#include "script/run_state.h"
#include "script/system_queries.h"
#include "script/variables.h"
#include "base/message_table.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The buffer the environment expansion starts with; a longer value gets the size the system asks for.
constexpr DWORD kEnvironmentBufferBytes = 266240;
// A window that ignores the first close request gets it again; the passes do not wait in between.
constexpr int kTerminatePasses = 10;

std::string ServiceStateText(int state) {
    switch (state) {
    case 1: return "STOPPED";
    case 2: return "STARTING";
    case 3: return "STOPPING";
    case 4: return "RUNNING";
    case 5: return "CONTINUE_PENDING";
    case 6: return "PAUSE_PENDING";
    case 7: return "PAUSED";
    default: return "NOTINSTALLED";
    }
}

std::string ExpandEnvironmentText(const std::string& text) {
    std::vector<char> buffer(kEnvironmentBufferBytes);
    DWORD length = ExpandEnvironmentStringsA(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length > buffer.size()) {
        buffer.resize(length);
        length = ExpandEnvironmentStringsA(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    if (length == 0 || length > buffer.size()) return text;
    return std::string(buffer.data());
}

// "Read Registry" and "Check Registry": one body; the plain read answers "" where the check names why.
void ReadRegistryInto(StatementRun& run, bool markersAsEmpty) {
    PlatformRegistryViewScope view;
    const std::string name = run.Field(1);
    const std::string reason = run.ActionReason();
    DefineWhenMissing(name, reason);
    const HKEY root = script::RegistryRootFromNumber(TextToInt32OrRaise(run.Field(2)));
    std::string result;
    try {
        result = script::ReadRegistryValueText(root, ExpandPath(run.Field(3)), ExpandPath(run.Field(4)),
                                               script::SysInfo().SysInfoRegistryView);
    } catch (...) {
        result = kReadErrorText;
    }
    if (markersAsEmpty && IsRegistryMarkerText(result)) result.clear();
    SetResultAsWritten(name, result, reason);
}

} // namespace

void RunCheckProcess(StatementRun& run) {
    const bool running = script::IsProcessRunning(ExpandVariables(run.Field(1)));
    SetResultAsWritten(run.Field(2), BoolToText(running), run.ActionReason());
}

void RunCheckService(StatementRun& run) {
    const int state = script::GetServiceState(ExpandVariables(run.Field(2)), ExpandVariables(run.Field(1)));
    SetResultAsWritten(run.Field(3), ServiceStateText(state), run.ActionReason());
}

void RunDeleteRegistry(StatementRun& run) {
    PlatformRegistryViewScope view;
    try {
        // A root number outside the table deletes nothing: guessing a root could delete another key.
        const std::optional<int32_t> number = ParseInteger(run.Field(1));
        const HKEY root = number ? script::RegistryRootFromNumber(*number) : nullptr;
        if (!root) return;
        const std::string keyPath = ExpandPath(run.Field(2));
        const REGSAM registryView = script::SysInfo().SysInfoRegistryView;
        if (IsTrueText(run.Field(4)))
            script::DeleteRegistryTree(root, keyPath, registryView);
        else
            script::DeleteRegistryValue(root, keyPath, ExpandPath(run.Field(3)), registryView);
    } catch (...) {
        // A refused deletion ends the statement quietly.
    }
}

void RunReadRegistry(StatementRun& run) { ReadRegistryInto(run, true); }

void RunCheckRegistry(StatementRun& run) { ReadRegistryInto(run, false); }

void RunTerminateProgram(StatementRun& run) {
    const std::string titlePart = ExpandPath(run.Field(1));
    const std::string classPart = ExpandPath(run.Field(2));
    for (int pass = 0; pass < kTerminatePasses; ++pass) script::CloseMatchingWindow(classPart, titlePart, true);
}

void RunRegisterLibrary(StatementRun& run) {
    RedirectionOff redirection;
    PlatformRegistryViewScope view;
    const bool registered = script::RegisterComServer(ExpandPath(run.Field(1)), IsTrueText(run.Field(2)));
    SetResultAsWritten(run.Field(3), BoolToText(registered), run.ActionReason());
}

void RunGetEnvironment(StatementRun& run) {
    RedirectionOff redirection;
    const std::string name = ExpandVariables(run.Field(1));
    const std::string value = name.empty() ? script::GetEnvironmentText() : ExpandEnvironmentText("%" + name + "%");
    SetVariable(AnsiUpperCase(ResultVariableName(run.Field(2))), value, run.ActionReason());
}

std::vector<StatementKind> RegistryStatementKinds() {
    return {
        {.name = "Check Process", .handler = RunCheckProcess, .resultFields = {2}},
        {.name = "Check Service", .handler = RunCheckService, .resultFields = {3}},
        {.name = "Delete Registry", .handler = RunDeleteRegistry},
        {.name = "Read Registry", .handler = RunReadRegistry, .resultFields = {1}},
        {.name = "Check Registry", .handler = RunCheckRegistry, .resultFields = {1}},
        {.name = "Terminate Program", .handler = RunTerminateProgram},
        {.name = "Register Library", .handler = RunRegisterLibrary, .resultFields = {3}},
        {.name = "Get Environment", .handler = RunGetEnvironment, .resultFields = {2}},
    };
}
