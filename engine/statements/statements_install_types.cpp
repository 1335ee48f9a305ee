// Statements that describe changes to the machine for the Windows Installer package: none of them touches
// the machine when the script runs. Each records a switch property and its value properties, named after
// the statement's command header; Apply Changes hands them to the package.
#include "statements/statement_groups.h"

#include "base/engine_error.h"
#include "script/compiled_script.h"
#include "script/redirection_bracket.h"
#include "script/run_state.h"
#include "script/script_globals.h"
#include "script/statement_fields.h"
#include "script/variables.h"
#include "services/msi_package_edits.h"
#include "statements/statement_steps.h"
#include "statements/translations.h"

#include <functional>
#include <initializer_list>

namespace {

// E(n): the field expanded as a path.
std::string PathField(const StatementRun& run, int n) { return ExpandPath(ExpandVariables(run.Field(n))); }

// T(n, k) before its path expansion: the field in the current language, variables expanded.
std::string TranslatedText(const StatementRun& run, int n, int k) {
    // Translation comes first so that variables inside the translated text are expanded as well.
    // The path expansion is left to the caller, for instance to Fixed.
    return ExpandVariables(LocalizeField(run, k, run.Field(n)));
}

// Keeps each property in two places: with the package edits and in the executor's change list. The
// list alternates names and values, so both must be added together and in this order; escaping the
// newlines keeps each entry on one line.
void Record(const std::string& name, const std::string& value) {
    RecordMsiProperty(name, value);
    StringList& changes = Executor().ChangeList;
    changes.Add(EscapeNewlines(name));
    changes.Add(EscapeNewlines(value));
}

// A recorded value: computed only when it is recorded, in ascending order.
using ValueOf = std::function<std::string()>;

// The common road: header, switch, media block where the kind has one, then the values P_1, P_2, ...
void RecordStatement(StatementRun& run, bool mediaBlock, std::initializer_list<ValueOf> values,
                     const std::function<bool(size_t)>& recorded = {}) {
    // Fetched before anything is recorded: a statement without a header throws here and leaves no
    // half-written record.
    const std::string header = GetCommandHeader(run.Index());
    // The switch property. With header "X7" the statement records AX7 = TRUE, followed by PX7_1,
    // PX7_2 and so on.
    Record("A" + header, "TRUE");
    // Runs before the values are computed, so values that refer to variables see whatever this
    // step has set.
    if (mediaBlock) RunMediaBlockStep(run);
    size_t n = 1;
    for (const ValueOf& value : values) {
        if (!recorded || recorded(n)) Record("P" + header + "_" + std::to_string(n), value());
        // Counts skipped values too, so a number always means the same value: if the second of
        // three is left out, the record holds _1 and _3, not _1 and _2.
        ++n;
    }
}

// Holds the run by reference and expands the field only when called, so the result must not
// outlive the handler. RecordStatement uses it up before it returns.
ValueOf E(const StatementRun& run, int n) {
    return [&run, n] { return PathField(run, n); };
}

// A translated text fetched up front, recorded through the path expansion.
ValueOf Fixed(const std::string& text) {
    // The text is copied into the lambda, so unlike E it depends on nothing in the caller once
    // created.
    return [text] { return ExpandPath(text); };
}

// Value n comes from field n + 2, and the filter looks at the raw field. If only field 5 contains
// a "$", the record is the switch and _3.
void RunWriteRegistry(StatementRun& run) {
    // Values written as plain text stay as the package holds them; only those that refer to variables go.
    RecordStatement(run, false, {E(run, 3), E(run, 4), E(run, 5)},
                    [&run](size_t n) { return run.Field(static_cast<int>(n) + 2).find('$') != std::string::npos; });
}

void RunCreateFileType(StatementRun& run) {
    // Both texts are translated before the switch is recorded. The second number counts
    // translatable texts: the verb is field 3 but text 2.
    const std::string description = TranslatedText(run, 1, 1), verb = TranslatedText(run, 3, 2);
    RecordStatement(run, false, {Fixed(description), E(run, 2), Fixed(verb), E(run, 4), E(run, 5)});
}

// Adds three entries per statement to ProgIdUpdates: the field as written, the translated ProgId
// and the description. Readers have to step through that list in threes. Only the switch is
// recorded; there are no P values.
void RunAdvertisedFileType(StatementRun& run) {
    const std::string progId = TranslatedText(run, 1, 1), description = TranslatedText(run, 3, 2);
    // Looked up before the list is touched, so a missing header throws without leaving a stray
    // triple behind.
    const std::string header = GetCommandHeader(run.Index());
    StringList& updates = ScriptGlobals().ProgIdUpdates;
    updates.Add(run.Field(1));
    updates.Add(progId);
    updates.Add(description);
    Record("A" + header, "TRUE");
}

void RunCreateFolder(StatementRun& run) { RecordStatement(run, false, {E(run, 1)}); }

// Serves both the plain and the advertised shortcut. Besides the recorded properties it fills two
// side lists, one for pin requests and one for the translated names and descriptions.
void RunShortcut(StatementRun& run) {
    const std::string name = TranslatedText(run, 2, 1);
    const std::string description = TranslatedText(run, 4, 2);
    const std::string pinField = run.Field(9);
    const size_t bar = pinField.find('|');
    // Only the part after the bar asks for pinning: "0|3" yields "3", while "0" or "0|" yields
    // nothing and no request is added.
    const std::string pinFlags = bar == std::string::npos ? std::string() : pinField.substr(bar + 1);
    if (!pinFlags.empty())
        ScriptGlobals().PinRequests.Add(ExpandPath(ExpandVariables(run.Field(3) + "\\" + name + ".lnk")) + "|" +
                                        pinFlags + "|" + PathField(run, 1));
    const std::string header = GetCommandHeader(run.Index());
    StringList& updates = ScriptGlobals().ShortcutUpdates;
    // The triple starts with the name of the property that receives the shortcut's folder below,
    // which ties the name and description to this statement's record.
    updates.Add("P" + header + "_1");
    updates.Add(ShortcutNamePair(name));
    updates.Add(description);
    Record("A" + header, "TRUE");
    // The value numbers do not follow the fields: _1 is field 3, _2 field 1, _3 field 5 and _4
    // field 6.
    Record("P" + header + "_1", PathField(run, 3));
    Record("P" + header + "_2", PathField(run, 1));
    Record("P" + header + "_3", PathField(run, 5));
    Record("P" + header + "_4", PathField(run, 6));
}

// Values are numbered by their place in the list, not by field, so field 3 is recorded as _2 here.
void RunCopyMoveLocalFiles(StatementRun& run) { RecordStatement(run, false, {E(run, 1), E(run, 3)}); }
void RunDeleteFiles(StatementRun& run) { RecordStatement(run, false, {E(run, 1)}); }
void RunEditIniFile(StatementRun& run) { RecordStatement(run, false, {E(run, 1), E(run, 4), E(run, 5), E(run, 6)}); }

void RunSetEnvironment(StatementRun& run) {
    RedirectionOff redirection;
    RecordStatement(run, false, {E(run, 2)});
}

// The true argument runs the media block step between the switch and the first value.
void RunInstallFiles(StatementRun& run) { RecordStatement(run, true, {E(run, 3)}); }
void RunInstallAssembly(StatementRun& run) { RecordStatement(run, true, {E(run, 3)}); }

void RunControlService(StatementRun& run) {
    const std::string service = TranslatedText(run, 1, 1);
    RecordStatement(run, false, {Fixed(service), E(run, 2)});
}

// The empty list is deliberate input to RecordStatement: the switch alone is recorded.
void RunCreateOdbcDsn(StatementRun& run) { RecordStatement(run, false, {}); }
void RunInstallOdbcDriver(StatementRun& run) { RecordStatement(run, true, {E(run, 4)}); }

std::string ReplaceTildes(std::string text) {
    // The search resumes six characters on, the length of "$NULL$", so it continues right behind
    // the inserted text: "a~~b" becomes "a$NULL$$NULL$b".
    for (size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at + 6)) text.replace(at, 1, "$NULL$");
    return text;
}

// The order of the list fixes the property numbers: _1 is field 2, _2 to _5 are display name,
// description, dependencies and arguments, _6 to _8 are fields 13 to 15, and the account comes
// last as _9. Inserting a value in the middle would renumber all that follow.
void RunInstallService(StatementRun& run) {
    const std::string display = TranslatedText(run, 4, 1), description = TranslatedText(run, 5, 2),
                      account = TranslatedText(run, 6, 3), dependencies = TranslatedText(run, 9, 4),
                      arguments = ReplaceTildes(TranslatedText(run, 10, 5));
    RecordStatement(run, true,
                    {E(run, 2), Fixed(display), Fixed(description), Fixed(dependencies), Fixed(arguments), E(run, 13),
                     E(run, 14), E(run, 15), Fixed(account)});
}

// Either field 3 or field 4 has to be true; both together are accepted as well.
CheckVerdict CheckDeleteFiles(const CheckedStatement& s) {
    if (!IsTrueText(s.Field(3)) && !IsTrueText(s.Field(4))) return "At least one delete mode must be selected";
    return std::nullopt;
}

// Tests the field as written, so one that holds only a variable reference passes even if the
// variable is empty at run time.
CheckVerdict CheckInstallFiles(const CheckedStatement& s) {
    if (s.Field(3).empty())
        return "A target folder must be specified for files that are being installed.\r"
               "The value $TARGETDIR$ represents the destination folder chosen by the user.";
    return std::nullopt;
}

} // namespace

std::string GetCommandHeader(int index) {
    const StringList& headers = ScriptData().CommandHeaders;
    const std::string wanted = std::to_string(index);
    std::string header;
    for (int i = 1; i < headers.Count(); ++i)
        if (headers[i] == wanted) {
            // The header stands directly before its statement index, which is why the search
            // starts at 1: for the entries "X7", "12", index 12 gives "X7".
            header = headers[i - 1];
            break;
        }
    // Stops the run instead of recording properties under a bare "A" or "P_1"; an empty header
    // counts as not found.
    if (header.empty()) throw EngineError("Unable to obtain command headers. Please rebuild your project.");
    return header;
}

std::vector<StatementKind> InstallTypeStatementKinds() {
    return {
        {.name = "Write Registry", .handler = RunWriteRegistry},
        {.name = "Create File Type", .handler = RunCreateFileType},
        {.name = "Advertised File Type", .handler = RunAdvertisedFileType},
        {.name = "Create Folder", .handler = RunCreateFolder},
        {.name = "Create Shortcut", .handler = RunShortcut},
        {.name = "Advertised Shortcut", .handler = RunShortcut},
        {.name = "Copy/Move Local Files", .handler = RunCopyMoveLocalFiles},
        {.name = "Delete Files", .handler = RunDeleteFiles, .check = CheckDeleteFiles},
        {.name = "Edit INI File", .handler = RunEditIniFile},
        {.name = "Set Environment", .handler = RunSetEnvironment},
        {.name = "Install Files", .handler = RunInstallFiles, .check = CheckInstallFiles},
        {.name = "Install Assembly", .handler = RunInstallAssembly},
        {.name = "Control Service", .handler = RunControlService},
        {.name = "Create ODBC DSN", .handler = RunCreateOdbcDsn},
        {.name = "Install ODBC Driver", .handler = RunInstallOdbcDriver},
        {.name = "Install Service", .handler = RunInstallService},
    };
}
