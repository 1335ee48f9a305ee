// The statements that only steer the run: conditions, blocks, wizard loops, jumps and the ways to end it.
#include "base/message_table.h"
#include "script/conditions.h"
#include "base/script_errors.h"
#include "statements/executor.h"
#include "statements/executor_links.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "statements/statement_groups.h"
#include "script/statement_fields.h"
#include "statements/translations.h"
#include "script/variables.h"
#include "script/compiled_script.h"
#include "base/path_utils.h"
#include "base/startup_state.h"

#include <windows.h>

#include <memory>

namespace {

// Code "5" asks only whether the variable exists; every other code compares the variable's value
// with field 3 through CompareByOperator. A true field 4 inverts either outcome.
bool EvaluateCondition(StatementRun& run) {
    std::string variable = run.Field(1);
    const std::string code = run.Field(2);
    std::string comparison = run.Field(3);
    const bool negate = IsTrueText(run.Field(4));
    // The number handed to LocalizeField is the place among the statement's translatable texts,
    // not the field number: the comparison is field 3 but text 2.
    variable = LocalizeField(run, 1, variable);
    comparison = LocalizeField(run, 2, comparison);
    bool result;
    if (code == "5") {
        result = VariableExists(variable);
    } else {
        std::string name = StripVariableDelimiters(variable);
        // A field that strips down to nothing is used as written, so the lookup still gets a name.
        if (name.empty()) name = variable;
        // The stored value is expanded as well as the comparison, so a variable whose value refers
        // to another variable is compared by what that one holds.
        result = CompareByOperator(code, ExpandVariables(GetVariable(name)), ExpandVariables(comparison));
    }
    return result != negate;
}

void ApplyCondition(StatementRun& run) {
    // A true condition changes nothing and the run moves on into the branch; only a false one
    // redirects it.
    if (!EvaluateCondition(run)) run.loop.SkipToElse();
}

// The program and the RunOnce value that resumes it after the restart.
std::string ResumeCommand() {
    const StartupGlobals& startup = Startup();
    std::string program = startup.SfxPath.empty() ? SafeParamStr(0) : startup.SfxPath;
    // The quotes keep a program path with spaces in one piece; the setup's own arguments follow
    // outside them, as in "C:\My Setup\setup.exe" /x.
    std::string command = "\"" + program + "\"";
    if (!startup.SetupCmdLine.empty()) command += " " + startup.SetupCmdLine;
    return command;
}

// Lets a unique_ptr own the registry key, so it is closed on every way out, also when building the
// value throws.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};

// ALLUSERS picks the hive. When the key cannot be opened the function returns without an error,
// and the caller still goes on to the restart.
void WriteResumeEntry() {
    const HKEY root = IsTrueText(GetVariable("ALLUSERS")) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY raw = nullptr;
    if (RegCreateKeyExA(root, kRunOnceKey, 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr) != ERROR_SUCCESS)
        return;
    std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser> key(raw);
    const std::string value = ResumeCommand();
    // The length of a REG_SZ value includes its terminating null, hence the extra byte: a command
    // of 20 characters is written as 21 bytes.
    RegSetValueExA(raw, ResumeValueName().c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

} // namespace

void RunIf(StatementRun& run) { ApplyCondition(run); }

// The condition is judged only when the loop's flag says so; otherwise the rest of the chain is
// skipped, which keeps two branches of one If from both running.
void RunElseIf(StatementRun& run) {
    if (run.loop.TakeEvaluateElseIf()) ApplyCondition(run);
    else run.loop.SkipToEnd();
}

// Running this statement at all means the branch above it has just finished, so everything up to
// End is passed over.
void RunElse(StatementRun& run) { run.loop.SkipToEnd(); }

void RunNothing(StatementRun&) {}

void RunWizardLoop(StatementRun& run) { run.loop.EnterWizardLoop(); }

// The label list alternates names and statement indexes; only names are searched, so a label whose name
// reads like a number never matches an index line.
void RunGoToLabel(StatementRun& run) {
    const StringList& labels = ScriptGlobals().LabelList;
    // Names are compared in upper case, the same form CheckGoToLabel looks up, so scripts may
    // write labels in any case.
    const std::string name = AnsiUpperCase(run.Field(1));
    // With START, 12, DONE, 40 in the list, only positions 0 and 2 are compared; the bound also
    // keeps a name without an index from being read past the end.
    for (int at = 0; at + 1 < labels.Count(); at += 2) {
        if (labels[at] != name) continue;
        run.loop.JumpBefore(std::stoi(labels[at + 1]));
        return;
    }
    throw EngineError("LABEL undefined: " + run.Field(1));
}

void RunTerminateInstall(StatementRun& run) { run.EndRun(); }

void RunTerminateWithExitCode(StatementRun& run) {
    const auto code = ParseInteger(ExpandVariables(run.Field(1)));
    // Text that is not a number ends the run with code 0; a negative code wraps into the unsigned
    // field, so -1 is kept as 4294967295.
    Startup().ExitCode = static_cast<uint32_t>(code.value_or(0));
    run.EndRun();
}

// The run ends right after the restart is requested, so that no later statement works on a machine
// that is going down.
void RunRebootComputer(StatementRun& run) {
    RunLinks().restartWindows(EWX_REBOOT);
    run.EndRun();
}

// The entry has to be in the registry before the restart is requested, since nothing may be left
// running afterwards to write it.
void RunRebootAndResume(StatementRun& run) {
    WriteResumeEntry();
    RunRebootComputer(run);
}

namespace {

CheckVerdict CheckCondition(const CheckedStatement& s) {
    const std::string subject = s.Field(1);
    if (subject.empty()) return kVariableRequired;
    const std::string operand = s.Field(3);
    // The operand is tested before the subject, so when both are undefined the message names the
    // operand.
    if (!IsVariableReference(operand, true)) return kVariableNotDefined + operand;
    if (!IsVariableReference(subject, false)) return kVariableNotDefined + subject;
    return std::nullopt;
}

// Reports an unknown label with the same wording RunGoToLabel uses when it throws.
CheckVerdict CheckGoToLabel(const CheckedStatement& s) {
    const std::string label = s.Field(1);
    if (!ScriptGlobals().LabelList.Contains(AnsiUpperCase(label))) return "LABEL undefined: " + label;
    return std::nullopt;
}

} // namespace

std::vector<StatementKind> FlowStatementKinds() {
    return {
        {.name = "If", .handler = RunIf, .check = CheckCondition},
        {.name = "Else If", .handler = RunElseIf, .check = CheckCondition},
        {.name = "Else", .handler = RunElse},
        {.name = "End", .handler = RunNothing},
        {.name = "Wizard Loop", .handler = RunWizardLoop},
        {.name = "GoTo Label", .handler = RunGoToLabel, .check = CheckGoToLabel},
        {.name = "Comment", .handler = RunNothing},
        {.name = "Ignore", .handler = RunNothing},
        {.name = "Terminate Install", .handler = RunTerminateInstall},
        {.name = "Terminate with Exit Code", .handler = RunTerminateWithExitCode},
        {.name = "Reboot Computer", .handler = RunRebootComputer},
        {.name = "Reboot and Resume", .handler = RunRebootAndResume},
    };
}
