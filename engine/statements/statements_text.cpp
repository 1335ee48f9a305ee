// Statements that compute script variables without touching the system.
#include "script/evaluator.h"
#include "statements/executor_links.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "base/script_errors.h"
#include "script/script_globals.h"
#include "script/conditions.h"
#include "statements/statement_groups.h"
#include "script/validator.h"
#include "script/system_queries.h"
#include "statements/text_statements.h"
#include "statements/translations.h"
#include "script/variables.h"
#include "base/message_table.h"

#include <windows.h>


namespace {

// WorkerBusy is back to False however the statement leaves.
class WorkerBusyScope {
public:
    // The destructor writes false and does not restore an earlier value, so these scopes must not
    // be nested: an inner one would clear the flag while the outer is still running.
    WorkerBusyScope() { Executor().WorkerBusy = true; }
    ~WorkerBusyScope() { Executor().WorkerBusy = false; }
    WorkerBusyScope(const WorkerBusyScope&) = delete;
    WorkerBusyScope& operator=(const WorkerBusyScope&) = delete;
};

}  // namespace

// The assignment comes first and the side effects follow: remembering the name as persisted,
// mirroring ABORT, and refreshing the progress display. An error in a later step therefore leaves
// the variable already changed.
void RunSetVariable(StatementRun& run) {
    // The value sits in field 2 but is text 1 of the statement in the translation lists. It is
    // translated before expansion, so variables inside a translation are filled in as well.
    const std::string value = ExpandVariables(LocalizeField(run, 1, run.Field(2)));
    const SetVariableTarget target = SplitPersistMarker(run.Field(1));
    const std::string name = ResultVariableName(target.name);
    SetVariable(name, value, "Set Variable Action");
    StringList& persisted = ScriptGlobals().PersistedVariables;
    // A name is added once, however often the statement runs. A later Set Variable without the
    // marker does not take it off the list.
    if (target.persist && !persisted.Contains(name)) persisted.Add(name);
    const std::string upperName = AnsiUpperCase(name);
    // Setting ABORT in any letter case copies the value to QORN_IsCancelled, so the two agree
    // after this statement.
    if (upperName == "ABORT") SetVariable("QORN_IsCancelled", value, "Set Variable Tricke");
    // The flag is raised only now, so it covers the progress callback below but not the
    // assignments above.
    WorkerBusyScope busy;
    if (upperName == "PROGRESS" || upperName == "PROGRESSTEXT") {
        // Both variables are read again because the display takes text and position together,
        // whichever one was just set. PROGRESS must therefore hold an integer even when only
        // PROGRESSTEXT changed; a value such as "half" raises ConvertError.
        const std::string progress = GetVariable("PROGRESS");
        const std::optional<int32_t> position = ParseInteger(progress);
        if (!position) throw ConvertError("'" + progress + "' is not a valid integer value");
        // The callback is optional; without one the position is still checked but nothing is
        // shown.
        if (RunLinks().showProgress) RunLinks().showProgress(GetVariable("PROGRESSTEXT"), *position);
    }
}

void RunLocalizationVariable(StatementRun& run) {
    const std::string name = ResultVariableName(run.ResultField());
    // The variable is defined empty before its value is worked out, so it exists even if
    // translation or expansion raises.
    if (!VariableExists(name)) SetVariable(name, "", "Localization Variable Action");
    std::string value = run.Field(2);
    // The key is built from the variable name, so TITLE is looked up as KOLDMARK$TITLE$KOLDMARK.
    // These two marks are what TranslateStatementText tests for in VARSONLY mode, so both places
    // must keep the same spelling. The language test is made here because LocalizeStatementText
    // leaves it to its callers.
    if (!Executor().CurrentLanguage.empty()) value = LocalizeStatementText(value, "KOLDMARK$" + name + "$KOLDMARK", 1);
    AssignVariable(name, ExpandVariables(value), "Localization Variable Action");
}

// With an empty result name the expression is still evaluated, and only the assignment is dropped.
void RunEvaluateExpression(StatementRun& run) {
    const std::string resultName = run.ResultField();
    SetResultAsWritten(resultName, EvaluateCondition(ExpandVariablesQuoted(run.Field(1))), run.ActionReason());
}

// The operation code in field 3 is passed as written; only the operands have their variables
// expanded. An EngineError gives the same empty result that ComputeMathematics returns for input
// it cannot compute, so a script tests for one outcome.
void RunMathematics(StatementRun& run) {
    const std::string resultName = run.ResultField();
    std::string result;
    try {
        result = ComputeMathematics(run.Field(3), ExpandVariables(run.Field(1)), ExpandVariables(run.Field(2)));
    } catch (const EngineError&) {
        result.clear();
    }
    SetResultAsWritten(resultName, result, run.ActionReason());
}

void RunParseString(StatementRun& run) {
    const std::string source = ExpandPath(run.Field(1));
    const std::string pattern = ExpandPath(run.Field(2));
    const std::string firstName = AnsiUpperCase(run.ResultField(0));
    const std::string secondName = AnsiUpperCase(run.ResultField(1));
    const std::string reason = run.ActionReason();
    // Both results are defined before the split, so they exist even when a mode that is no integer
    // makes ParseStringParts raise.
    DefineWhenMissing(firstName, reason);
    DefineWhenMissing(secondName, reason);
    const auto parts =
        ParseStringParts(source, pattern, run.Field(5), IsTrueText(run.Field(6)), IsTrueText(run.Field(7)));
    // Either name may be left empty when only one half is wanted. If both fields name the same
    // variable, the second half wins.
    if (!firstName.empty()) SetVariable(firstName, parts.first, reason);
    if (!secondName.empty()) SetVariable(secondName, parts.second, reason);
}

// Field 1 is both source and destination. Its delimiters are stripped before reading, so $PATH$
// and PATH change the same variable.
void RunReplaceString(StatementRun& run) {
    const std::string name = ResultVariableName(run.Field(1));
    const std::string result = ReplaceInValue(GetVariable(name), ExpandVariables(run.Field(2)),
                                              ExpandVariables(run.Field(3)), IsTrueText(run.Field(4)),
                                              IsTrueText(run.Field(5)));
    SetVariable(AnsiUpperCase(name), result, run.ActionReason());
}

// The name is used exactly as written for reading and writing, without stripping delimiters;
// CheckVariableDefined tests it in that same form.
void RunConvertCase(StatementRun& run) {
    const std::string name = run.Field(1);
    const std::string value = ExpandPath(GetVariable(name));
    SetVariable(name, IsTrueText(run.Field(2)) ? AnsiUpperCase(value) : AnsiLowerCase(value), run.ActionReason());
}

void RunConvertPath(StatementRun& run) {
    RedirectionOff redirection;
    const std::string name = run.Field(1);
    const std::string value = ExpandPath(GetVariable(name));
    const std::string converted =
        IsTrueText(run.Field(2)) ? script::GetShortFileName(value) : script::GetLongFileName(value);
    SetVariable(name, converted, run.ActionReason());
}

// A part code that is no integer raises before SetVariable is reached, so the variable keeps its
// path.
void RunExtractPath(StatementRun& run) {
    const std::string name = run.Field(1);
    SetVariable(name, ExtractPathPart(ExpandPath(GetVariable(name)), run.Field(2)), run.ActionReason());
}

namespace {

// A name carrying the early-declaration marker is declared without it.
CheckVerdict CheckSetVariable(const CheckedStatement& s) {
    // This check never rejects the statement; it is in the table for the declaration it makes.
    std::string name = s.Field(1);
    const size_t marker = name.find(kEarlyDeclarationMarker);
    if (marker != std::string::npos) name.resize(marker);
    DeclareScriptVariable(name);
    return std::nullopt;
}

CheckVerdict CheckExpressionSyntax(const CheckedStatement& s) {
    // The expression is checked as written, with its variables still unexpanded, unlike the text
    // RunEvaluateExpression evaluates.
    if (!IsValidCondition(s.Field(1)))
        return "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct "
               "syntax.";
    return std::nullopt;
}

// The statement changes the variable that field 1 names in place.
CheckVerdict CheckVariableDefined(const CheckedStatement& s) {
    const std::string name = s.Field(1);
    if (!VariableExists(name)) return kVariableNotDefined + name;
    return std::nullopt;
}

// Replace String names its variable as NAME or as $NAME$; the statement itself strips the delimiters.
CheckVerdict CheckReplaceString(const CheckedStatement& s) {
    const std::string field = s.Field(1);
    const std::string name = StripVariableDelimiters(field);
    // When stripping leaves nothing, the field itself is tried as the name. The message quotes the
    // field as the script has it, delimiters included.
    if (!VariableExists(name.empty() ? field : name)) return kVariableNotDefined + field;
    return std::nullopt;
}

} // namespace

// The order inside resultFields matters: for Parse String, ResultField(0) is field 3 and
// ResultField(1) is field 4. Set Variable and Replace String list none and take their name from
// field 1 themselves.
std::vector<StatementKind> TextStatementKinds() {
    return {
        {.name = "Set Variable", .handler = RunSetVariable, .check = CheckSetVariable},
        {.name = "Localization Variable", .handler = RunLocalizationVariable, .resultFields = {1}},
        {.name = "Evaluate Expression", .handler = RunEvaluateExpression, .resultFields = {2},
         .check = CheckExpressionSyntax},
        {.name = "Mathematics", .handler = RunMathematics, .resultFields = {4}},
        {.name = "Parse String", .handler = RunParseString, .resultFields = {3, 4}},
        {.name = "Replace String", .handler = RunReplaceString, .check = CheckReplaceString},
        {.name = "Convert Case", .handler = RunConvertCase, .check = CheckVariableDefined},
        {.name = "Convert Path", .handler = RunConvertPath, .check = CheckVariableDefined},
        {.name = "Extract Path", .handler = RunExtractPath, .check = CheckVariableDefined},
    };
}
