#include "script/validator.h"

#include "script/evaluator.h"
#include "script/script_globals.h"
#include "script/statement_fields.h"
#include "script/variables.h"
#include "base/message_table.h"

#include <functional>
#include <optional>
#include <unordered_map>

namespace {

constexpr const char* kCompilationReason = "Compilation";
constexpr const char* kEarlyDeclarationMarker = "$QORN$QORN$";

constexpr const char* kLabelNested = "LABEL statements cannot be nested inside loops/conditionals";
constexpr const char* kInsufficientEnd = "Insufficient END statements";
constexpr const char* kTooManyEnd = "Too many END statements";
constexpr const char* kLabelRedefined = "LABEL re-defined: ";
constexpr const char* kLabelUndefined = "LABEL undefined: ";
constexpr const char* kVariableRequired = "Variable required";
constexpr const char* kVariableNotDefined = "Variable not defined: ";
constexpr const char* kWebMediaName = "Web Media Block name must be a legal file name";
constexpr const char* kWebMediaUrl = "Web Media Block must have at least one download URL";
constexpr const char* kDeleteMode = "At least one delete mode must be selected";
constexpr const char* kTargetFolder =
    "A target folder must be specified for files that are being installed.\r"
    "The value $TARGETDIR$ represents the destination folder chosen by the user.";
constexpr const char* kExpressionSyntax =
    "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax.";
constexpr const char* kDialogName = "Dialog name not specified";

// Declared empty before any statement is checked. The three QORN_ switches are spelled here as the run
// start defines and reads them as well, so a script may test either spelling unassigned.
const char* const kPredefinedVariables[] = {
    "QORN_COMPRESSCACHE", "QORN_DISABLEROLLBACK", "QORN_DISABLEVISTARESTARTMANAGER",
    "QORN_COMPRESS_INSTALLER_CACHE", "QORN_DISABLE_ROLLBACK", "QORN_DISABLE_VISTA_RESTART_MANAGER",
    "IISHOST", "OVERRIDECACHE", "QORNLOGO", "TIME", "DATE", "NEWINSTANCE", "SELECTED", "WINDOWHANDLE", "EXEDIR",
    "EXEFILE", "UNINSTALLLINK", "ENGINECACHE", "COPYWEBLOCK", "ABORT", "SILENT", "LOGGED", "CMDLINE", "REBOOTNOW",
    "SFXPATH", "SFXFILE", "LASTERROR", "PROGRESSMODE", "PROGRESSTEXT", "PROGRESS", "LICENSE", "USERNAME",
    "USERCOMPANY", "REBOOTCOMPUTER", "RUNAPP", "WIZARD", "VERSION", "TARGETDIR", "STARTMENU", "ADVERTISE",
    "ALLUSERS", "COMPLETE", "MINIMUM", "PERSONALIZED", "MODIFY", "REPAIR", "REMOVE", "DATADIR", "PRODUCTCODE",
    "REVISIONCODE", "ROOTDIR", "MAINTENANCE", "NEWLINE", "NEEDSUPGRADE", "TITLE", "COMPANY", "TEMPDIR",
    "SUPPORTDIR", "MSIFILE", "LANGUAGE", "ABORTONERROR", "ABORTEDONERROR", "SAVEDATA"};

void Declare(const std::string& name) { SetVariable(AnsiUpperCase(name), "", kCompilationReason); }

bool IsCommentedOut(const ScriptList& marks, size_t i) { return marks.At(i) == "C"; }

// One statement under check: its fields on demand.
struct Statement {
    const std::vector<ScriptList>& parameters;
    std::string key;
    std::string Field(int n) const { return GetStatementField(parameters, key, n); }
};

// A failed check's message, or nothing.
using Check = std::function<std::optional<std::string>(const Statement&)>;

std::optional<std::string> Fails(const std::string& message) { return message; }
constexpr std::nullopt_t kPasses = std::nullopt;

Check Declares(std::initializer_list<int> fields) {
    std::vector<int> list(fields);
    return [list](const Statement& s) -> std::optional<std::string> {
        for (int n : list) Declare(s.Field(n));
        return kPasses;
    };
}

Check RequiresVariableField(int n) {
    return [n](const Statement& s) -> std::optional<std::string> {
        const std::string name = s.Field(n);
        if (name.empty()) return Fails(kVariableRequired);
        Declare(name);
        return kPasses;
    };
}

Check RequiresDefinedVariable() {
    return [](const Statement& s) -> std::optional<std::string> {
        const std::string name = s.Field(1);
        if (!VariableExists(name)) return Fails(kVariableNotDefined + name);
        return kPasses;
    };
}

// Replace String names its variable as NAME or as $NAME$; the statement itself strips the delimiters.
std::optional<std::string> CheckReplaceString(const Statement& s) {
    const std::string field = s.Field(1);
    const std::string name = StripVariableDelimiters(field);
    if (!VariableExists(name.empty() ? field : name)) return Fails(kVariableNotDefined + field);
    return kPasses;
}

std::optional<std::string> CheckWebMediaBlock(const Statement& s) {
    const std::string name = s.Field(1);
    if (!name.empty() && s.Field(2).empty()) return Fails(kWebMediaUrl);
    if (!IsLegalFileName(name)) return Fails(kWebMediaName);
    return kPasses;
}

std::optional<std::string> CheckDeleteFiles(const Statement& s) {
    if (!IsTrueText(s.Field(3)) && !IsTrueText(s.Field(4))) return Fails(kDeleteMode);
    return kPasses;
}

std::optional<std::string> CheckInstallFiles(const Statement& s) {
    if (s.Field(3).empty()) return Fails(kTargetFolder);
    return kPasses;
}

std::optional<std::string> CheckEvaluateExpression(const Statement& s) {
    Declare(s.Field(2));
    if (!IsValidCondition(s.Field(1))) return Fails(kExpressionSyntax);
    return kPasses;
}

std::optional<std::string> CheckSetVariable(const Statement& s) {
    std::string name = s.Field(1);
    size_t marker = name.find(kEarlyDeclarationMarker);
    if (marker != std::string::npos) name.resize(marker);
    Declare(name);
    return kPasses;
}

std::optional<std::string> CheckGoToLabel(const Statement& s) {
    const std::string label = s.Field(1);
    if (!ScriptGlobals().LabelList.Contains(AnsiUpperCase(label))) return Fails(kLabelUndefined + label);
    return kPasses;
}

std::optional<std::string> CheckCondition(const Statement& s) {
    const std::string subject = s.Field(1);
    if (subject.empty()) return Fails(kVariableRequired);
    const std::string operand = s.Field(3);
    if (!IsVariableReference(operand, true)) return Fails(kVariableNotDefined + operand);
    if (!IsVariableReference(subject, false)) return Fails(kVariableNotDefined + subject);
    return kPasses;
}

std::optional<std::string> CheckDisplayDialog(const Statement& s) {
    if (s.Field(1).empty()) return Fails(kDialogName);
    Declare(s.Field(2));
    const std::string condition = s.Field(4);
    if (!condition.empty() && !IsVariableReference(condition, false)) return Fails(kVariableNotDefined + condition);
    return kPasses;
}

const std::unordered_map<std::string, Check>& ChecksByKind() {
    static const std::unordered_map<std::string, Check> checks = [] {
        std::unordered_map<std::string, Check> table;
        for (const char* kind : {"Get Folder Location", "Get INI File Settings", "Check File Version",
                                 "Get System Settings", "Get OS or SP Level", "Read Registry", "Check Registry",
                                 "Does File/Folder Exist", "Localization Variable", "Get Temporary File",
                                 "Get IIS Property", "Get IIS Site List", "IIS Anonymous User", "Apply Patch"}) {
            table[kind] = Declares({1});
        }
        for (const char* kind : {"Run Light Mode Setup", "Get File Version", "Get Environment", "Get IIS Site Index",
                                 "Check Process", "Apply Changes", "Get Component State", "Get Component Space"}) {
            table[kind] = Declares({2});
        }
        for (const char* kind : {"Convert Path", "Convert Case", "Extract Path"}) {
            table[kind] = RequiresDefinedVariable();
        }
        table["Replace String"] = CheckReplaceString;
        table["Web Media Block"] = CheckWebMediaBlock;
        table["Mathematics"] = Declares({4});
        table["Is MSI Setup Installed"] = RequiresVariableField(2);
        table["Extract 7Zip Archive"] = Declares({3});
        table["Read from Text File"] = Declares({2, 3});
        table["Parse String"] = Declares({3, 4});
        table["Delete Files"] = CheckDeleteFiles;
        table["Install Files"] = CheckInstallFiles;
        table["Evaluate Expression"] = CheckEvaluateExpression;
        table["Run Program"] = Declares({4});
        table["Run Program As"] = Declares({8});
        table["Set Variable"] = CheckSetVariable;
        table["GoTo Label"] = CheckGoToLabel;
        table["Find All Files"] = RequiresVariableField(4);
        table["Check Disk Space"] = RequiresVariableField(1);
        table["If"] = CheckCondition;
        table["Else If"] = CheckCondition;
        table["MessageBox"] = Declares({5});
        table["Check Service"] = Declares({3});
        table["Register Library"] = Declares({3});
        table["Display Dialog"] = CheckDisplayDialog;
        return table;
    }();
    return checks;
}

void DeclarePredefinedVariables() {
    for (const char* name : kPredefinedVariables) {
        SetVariable(name, "", std::string_view(name) == "PROGRESSMODE" ? "Initialization" : kCompilationReason);
    }
}

// Openers and "End" statements must pair up, and labels may only stand outside every block.
int CheckBlocks(const ScriptList& kinds, const ScriptList& marks, std::string& message) {
    int64_t openers = 0, ends = 0, depth = 0;
    for (size_t i = 0; i < kinds.Count(); ++i) {
        if (IsCommentedOut(marks, i)) continue;
        const std::string& kind = kinds[i];
        if (kind == "If" || kind == "Wizard Loop") {
            ++openers;
            ++depth;
        } else if (kind == "End") {
            ++ends;
            --depth;
        } else if (kind == "Label" && depth != 0) {
            message = kLabelNested;
            return static_cast<int>(i);
        }
    }
    if (openers > ends) {
        message = kInsufficientEnd;
        return kBlockCountMismatch;
    }
    if (openers < ends) {
        message = kTooManyEnd;
        return kBlockCountMismatch;
    }
    return kScriptValid;
}

// Commented-out labels count too: a jump to one is not an undefined label.
int CollectLabels(const ScriptList& kinds, const ScriptList& keys, const std::vector<ScriptList>& parameters,
                  std::string& message) {
    StringList& labels = ScriptGlobals().LabelList;
    for (size_t i = 0; i < kinds.Count(); ++i) {
        if (kinds[i] != "Label") continue;
        const std::string label = GetStatementField(parameters, keys.At(i), 1);
        const std::string upper = AnsiUpperCase(label);
        if (labels.Contains(upper)) {
            message = kLabelRedefined + label;
            return static_cast<int>(i);
        }
        labels.Add(upper);
    }
    return kScriptValid;
}

// A "Set Variable" whose name carries the marker followed by "TRUE" declares its name for the whole
// script, so a statement before it may use the variable.
void DeclareEarlyVariables(const ScriptList& kinds, const ScriptList& keys, const std::vector<ScriptList>& parameters) {
    const std::string marker = kEarlyDeclarationMarker;
    for (size_t i = 0; i < kinds.Count(); ++i) {
        if (kinds[i] != "Set Variable") continue;
        const std::string field = GetStatementField(parameters, keys.At(i), 1);
        size_t at = field.find(marker);
        if (at == std::string::npos) continue;
        if (field.substr(at + marker.size()) != "TRUE") continue;
        const std::string name = field.substr(0, at);
        if (!VariableExists(name)) Declare(name);
    }
}

} // namespace

int ValidateScript(const ScriptList& kinds, const ScriptList& keys, const ScriptList& marks,
                   const std::vector<ScriptList>& parameters, std::string& message) {
    ScriptGlobals().LabelList.Clear();
    ClearVariables();
    DeclarePredefinedVariables();
    message = kScriptCompiledMessage;

    if (int failed = CheckBlocks(kinds, marks, message); failed != kScriptValid) return failed;
    if (int failed = CollectLabels(kinds, keys, parameters, message); failed != kScriptValid) return failed;
    DeclareEarlyVariables(kinds, keys, parameters);

    const auto& checks = ChecksByKind();
    for (size_t i = 0; i < kinds.Count(); ++i) {
        if (IsCommentedOut(marks, i)) continue;
        auto check = checks.find(kinds[i]);
        if (check == checks.end()) continue;
        if (auto failure = check->second(Statement{parameters, keys.At(i)})) {
            message = *failure;
            return static_cast<int>(i);
        }
    }
    return kScriptValid;
}

int ValidateScript(const TCompiledScript& script, std::string& message) {
    return ValidateScript(script.Kinds, script.Keys, script.Marks, script.Parameters, message);
}
