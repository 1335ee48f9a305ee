#include "script/validator.h"

#include "script/evaluator.h"
#include "script/script_globals.h"
#include "script/statement_fields.h"
#include "script/variables.h"
#include "base/message_table.h"

#include <utility>

namespace {

constexpr const char* kCompilationReason = "Compilation";

constexpr const char* kLabelNested = "LABEL statements cannot be nested inside loops/conditionals";
constexpr const char* kInsufficientEnd = "Insufficient END statements";
constexpr const char* kTooManyEnd = "Too many END statements";
constexpr const char* kLabelRedefined = "LABEL re-defined: ";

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

bool IsCommentedOut(const StringList& marks, int i) { return marks.LineOrEmpty(i) == "C"; }

// One statement under check, its fields read from the parameter store.
class StoredStatement : public CheckedStatement {
public:
    StoredStatement(const std::vector<StringList>& parameters, std::string key)
        : parameters_(parameters), key_(std::move(key)) {}
    std::string Field(int n) const override { return GetStatementField(parameters_, key_, n); }

private:
    const std::vector<StringList>& parameters_;
    std::string key_;
};

CheckVerdict CheckKind(const StatementKind& kind, const CheckedStatement& statement) {
    if (kind.resultRequired && !kind.resultFields.empty() && statement.Field(kind.resultFields.front()).empty())
        return kVariableRequired;
    // A result field may be written "$NAME$" as well as "NAME": the run writes NAME either way.
    for (int n : kind.resultFields) DeclareScriptVariable(VariableNameOfRef(statement.Field(n)));
    return kind.check ? kind.check(statement) : std::nullopt;
}

// A kind the plug-in list names is served by its library even where the engine has a kind of that name.
ResolvedKinds Resolve(const StringList& kinds, const StatementKindTable& table) {
    const StringList& pluginCommands = ScriptData().PluginCommands;
    ResolvedKinds resolved(kinds.Count());
    for (int i = 0; i < kinds.Count(); ++i)
        resolved[i] = pluginCommands.Contains(kinds[i]) ? &table.PluginKind() : table.Find(kinds[i]);
    return resolved;
}

void DeclarePredefinedVariables() {
    for (const char* name : kPredefinedVariables) {
        SetVariable(name, "", std::string_view(name) == "PROGRESSMODE" ? "Initialization" : kCompilationReason);
    }
}

// Openers and "End" statements must pair up, and labels may only stand outside every block.
int CheckBlocks(const StringList& kinds, const StringList& marks, std::string& message) {
    int64_t openers = 0, ends = 0, depth = 0;
    for (int i = 0; i < kinds.Count(); ++i) {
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
            return i;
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
int CollectLabels(const StringList& kinds, const StringList& keys, const std::vector<StringList>& parameters,
                  std::string& message) {
    StringList& labels = ScriptGlobals().LabelList;
    for (int i = 0; i < kinds.Count(); ++i) {
        if (kinds[i] != "Label") continue;
        const std::string label = GetStatementField(parameters, keys.LineOrEmpty(i), 1);
        const std::string upper = AnsiUpperCase(label);
        if (labels.Contains(upper)) {
            message = kLabelRedefined + label;
            return i;
        }
        labels.Add(upper);
    }
    return kScriptValid;
}

// A "Set Variable" whose name carries the marker followed by "TRUE" declares its name for the whole
// script, so a statement before it may use the variable.
void DeclareEarlyVariables(const StringList& kinds, const StringList& keys, const std::vector<StringList>& parameters) {
    const std::string marker = kEarlyDeclarationMarker;
    for (int i = 0; i < kinds.Count(); ++i) {
        if (kinds[i] != "Set Variable") continue;
        const std::string field = GetStatementField(parameters, keys.LineOrEmpty(i), 1);
        size_t at = field.find(marker);
        if (at == std::string::npos) continue;
        if (field.substr(at + marker.size()) != "TRUE") continue;
        const std::string name = field.substr(0, at);
        if (!VariableExists(name)) DeclareScriptVariable(name);
    }
}

} // namespace

void DeclareScriptVariable(const std::string& name) { SetVariable(AnsiUpperCase(name), "", kCompilationReason); }

int ValidateScript(const TCompiledScript& script, const StatementKindTable& table, std::string& message,
                   ResolvedKinds& resolved) {
    const StringList& kinds = script.Kinds;
    const StringList& keys = script.Keys;
    const StringList& marks = script.Marks;
    const std::vector<StringList>& parameters = script.Parameters;
    resolved = Resolve(kinds, table);
    ScriptGlobals().LabelList.Clear();
    ClearVariables();
    DeclarePredefinedVariables();
    message = kScriptCompiledMessage;

    if (int failed = CheckBlocks(kinds, marks, message); failed != kScriptValid) return failed;
    if (int failed = CollectLabels(kinds, keys, parameters, message); failed != kScriptValid) return failed;
    DeclareEarlyVariables(kinds, keys, parameters);

    for (int i = 0; i < kinds.Count(); ++i) {
        if (IsCommentedOut(marks, i) || !resolved[i]) continue;
        if (auto failure = CheckKind(*resolved[i], StoredStatement(parameters, keys.LineOrEmpty(i)))) {
            message = *failure;
            return i;
        }
    }
    return kScriptValid;
}

int ValidateScript(const TCompiledScript& script, const StatementKindTable& table, std::string& message) {
    ResolvedKinds resolved;
    return ValidateScript(script, table, message, resolved);
}
