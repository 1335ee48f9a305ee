/*
 * Drives the script validator with small scripts put together in memory and checks the statement
 * it stops at and the message it gives. Each table case passes through Build, which lays
 * statements out in the compiled form, and is then validated against the application's own table
 * of statement kinds. The last tests pass in tables of their own to show where checks, result
 * fields and resolved kinds come from. Declared variables, labels and the plug-in list are shared
 * state that outlives a validation, so the tests clear the variables and the plug-in list when
 * done.
 */
#include "script/script_globals.h"
#include "script/validator.h"
#include "script/variables.h"
#include "script/compiled_script.h"
#include "statements/statement_dispatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A statement in short form. The fields are listed without the key, so fields[0] here is what the
// validator reads as field 1.
struct Stmt {
    std::string kind;
    std::vector<std::string> fields;
    bool commented = false;
};

// Takes its argument by value and returns the marked copy, so a shared constant such as End can be
// passed without being changed.
Stmt C(Stmt s) {
    s.commented = true;
    return s;
}

// A compiled script as the reader hands it over: one key per statement, fields after the key.
TCompiledScript Build(const std::vector<Stmt>& statements) {
    TCompiledScript script;
    StringList parameters;
    for (size_t i = 0; i < statements.size(); ++i) {
        // The added number has twelve digits, which keeps the last group at its full length:
        // statement 2 gets a key ending in 100000000002. Keys must differ, as the fields are
        // looked up by them.
        const std::string key = "{00000000-0000-0000-0000-" + std::to_string(100000000000 + i) + "}";
        script.Kinds.Add(statements[i].kind);
        script.Keys.Add(key);
        // Kinds, Keys, Marks and MediaBlocks run in parallel, so every statement adds one entry to
        // each, even an empty one.
        script.Marks.Add(statements[i].commented ? "C" : "");
        script.MediaBlocks.Add("");
        // A statement without fields leaves no key among the parameters at all, so its field
        // lookups find nothing and read as empty.
        if (statements[i].fields.empty()) continue;
        parameters.Add(key);
        for (const auto& field : statements[i].fields) parameters.Add(field);
    }
    script.Parameters.push_back(std::move(parameters));
    return script;
}

struct ValidationCase {
    const char* name;
    std::vector<Stmt> statements;
    // The index of the failing statement counted from 0, or -1 for success. The cases expect
    // 2147483644 with the two END count messages, which concern the script as a whole rather than
    // one statement.
    int result;
    std::string message;
};

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class Validation : public ::testing::TestWithParam<ValidationCase> {
protected:
    // Validation leaves the names it declared in the shared variables; they must not reach the
    // tests that follow.
    void TearDown() override { ClearVariables(); }
};

TEST_P(Validation, ReportsTheFirstFailingStatement) {
    const auto& c = GetParam();
    // A text that no case expects, so a validation that left the message alone would fail, even on
    // success.
    std::string message = "unchanged";
    EXPECT_EQ(c.result, ValidateScript(Build(c.statements), StatementKinds(), message));
    EXPECT_EQ(c.message, message);
}

const std::string kOk = "Script compiled successfully";
const std::string kExpression =
    "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax.";
const std::string kTarget =
    "A target folder must be specified for files that are being installed.\r"
    "The value $TARGETDIR$ represents the destination folder chosen by the user.";

// The three fields are subject, comparison and operand; the cases vary only the first and the
// last.
Stmt If(const std::string& subject, const std::string& operand) { return {"If", {subject, "=", operand}}; }
const Stmt End{"End", {}};
Stmt Label(const std::string& name) { return {"Label", {name}}; }
Stmt Set(const std::string& name) { return {"Set Variable", {name, "value"}}; }

// If and Wizard Loop open a block and End closes it, while Else and Else If leave the depth as it
// is. Commented statements are left out of the count: an If followed by a commented End is one END
// short. A commented label inside a block is accepted for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Blocks, Validation,
    ::testing::Values(
        ValidationCase{"empty", {}, -1, kOk},
        ValidationCase{"balanced", {If("$TARGETDIR$", "x"), End, {"Wizard Loop", {}}, End}, -1, kOk},
        ValidationCase{"unclosed_if", {If("$TARGETDIR$", "x")}, 2147483644, "Insufficient END statements"},
        ValidationCase{"extra_end", {End}, 2147483644, "Too many END statements"},
        ValidationCase{"commented_end_not_counted",
                       {If("$TARGETDIR$", "x"), C(End)}, 2147483644, "Insufficient END statements"},
        ValidationCase{"else_counts_nothing",
                       {If("$TARGETDIR$", "x"), {"Else", {}}, {"Else If", {"$TARGETDIR$", "=", "y"}}, End}, -1, kOk},
        ValidationCase{"label_in_block",
                       {If("$TARGETDIR$", "x"), Label("Inside"), End}, 1,
                       "LABEL statements cannot be nested inside loops/conditionals"},
        // Nesting wins over the counts: it is found during the same walk.
        ValidationCase{"label_in_unclosed_loop", {{"Wizard Loop", {}}, Label("L")}, 1,
                       "LABEL statements cannot be nested inside loops/conditionals"},
        ValidationCase{"commented_label_in_block",
                       {If("$TARGETDIR$", "x"), C(Label("Inside")), End}, -1, kOk}));

// Label names match in any letter case, and the message keeps the spelling of the statement that
// failed. A commented label still counts, both as a duplicate and as a target, whereas a commented
// GoTo is not checked. A GoTo may name a label further down, so the labels must be collected
// before the jumps are judged.
INSTANTIATE_TEST_SUITE_P(
    Labels, Validation,
    ::testing::Values(
        ValidationCase{"redefined_by_case", {Label("Start"), Label("START")}, 1, "LABEL re-defined: START"},
        ValidationCase{"redefined_by_commented", {Label("Start"), C(Label("start"))}, 1, "LABEL re-defined: start"},
        ValidationCase{"goto_defined_later", {{"GoTo Label", {"done"}}, Label("Done")}, -1, kOk},
        ValidationCase{"goto_commented_label", {{"GoTo Label", {"Hidden"}}, C(Label("Hidden"))}, -1, kOk},
        ValidationCase{"goto_undefined", {Label("A"), {"GoTo Label", {"Nowhere"}}}, 1, "LABEL undefined: Nowhere"},
        ValidationCase{"commented_goto_undefined", {C({"GoTo Label", {"Nowhere"}})}, -1, kOk}));

// Declarations count in script order: an If before the Set Variable it relies on fails. A name
// ending in $QORN$QORN$TRUE is the exception; it is declared ahead of the walk, even from a
// commented statement, but only with TRUE in capitals. An If looks at its operand before its
// subject, so with $A$ and $B$ both undefined the message names $B$. A dialog declares its result
// before its condition is checked, which lets the condition refer to that result.
INSTANTIATE_TEST_SUITE_P(
    Declarations, Validation,
    ::testing::Values(
        ValidationCase{"if_on_later_variable", {If("$LATER$", "x"), End, Set("LATER")}, 0,
                       "Variable not defined: $LATER$"},
        ValidationCase{"if_on_early_declared", {If("$LATER$", "x"), End, Set("LATER$QORN$QORN$TRUE")}, -1, kOk},
        ValidationCase{"early_marker_needs_exact_true",
                       {If("$LATER$", "x"), End, Set("LATER$QORN$QORN$true")}, 0, "Variable not defined: $LATER$"},
        ValidationCase{"early_marker_in_commented_statement",
                       {If("$LATER$", "x"), End, C(Set("later$QORN$QORN$TRUE"))}, -1, kOk},
        ValidationCase{"if_on_earlier_variable", {Set("mine"), If("$MINE$", "x"), End}, -1, kOk},
        ValidationCase{"commented_set_declares_nothing", {C(Set("MINE")), If("$MINE$", "x"), End}, 1,
                       "Variable not defined: $MINE$"},
        ValidationCase{"if_plain_operand", {If("$TARGETDIR$", "some value"), End}, -1, kOk},
        ValidationCase{"if_operand_undefined_ref", {If("$TARGETDIR$", "$NOPE$"), End}, 0,
                       "Variable not defined: $NOPE$"},
        ValidationCase{"if_both_undefined_names_operand", {If("$A$", "$B$"), End}, 0, "Variable not defined: $B$"},
        ValidationCase{"if_bare_name", {If("TARGETDIR", "x"), End}, -1, kOk},
        ValidationCase{"if_empty_subject", {If("", "x"), End}, 0, "Variable required"},
        ValidationCase{"run_start_spelling", {If("$QORN_DISABLE_ROLLBACK$", "TRUE"), End}, -1, kOk},
        ValidationCase{"validator_spelling", {If("$QORN_DISABLEROLLBACK$", "TRUE"), End}, -1, kOk},
        ValidationCase{"result_variable_declares",
                       {{"Read Registry", {"regvalue", "HKLM", "key"}}, If("$REGVALUE$", "x"), End}, -1, kOk},
        ValidationCase{"second_field_result",
                       {{"Get File Version", {"file", "ver"}}, {"Parse String", {"in", "d", "left", "right"}},
                        If("$VER$", "$RIGHT$"), End},
                       -1, kOk},
        ValidationCase{"convert_path_undefined", {{"Convert Path", {"NOPE"}}}, 0, "Variable not defined: NOPE"},
        ValidationCase{"convert_case_defined", {Set("X"), {"Convert Case", {"x"}}}, -1, kOk},
        ValidationCase{"dialog_condition_undefined", {{"Display Dialog", {"Welcome", "result", "", "$NOPE$"}}}, 0,
                       "Variable not defined: $NOPE$"},
        ValidationCase{"dialog_declares_result_first",
                       {{"Display Dialog", {"Welcome", "dlgresult", "", "$DLGRESULT$"}}}, -1, kOk},
        ValidationCase{"dialog_without_name", {{"Display Dialog", {"", "r"}}}, 0, "Dialog name not specified"},
        // A result field written as a reference declares the name inside it, as the run writes that name.
        ValidationCase{"result_field_written_as_reference",
                       {{"Get Temporary File", {"$TEMPNAME$"}}, If("$TEMPNAME$", "x"), End, If("TEMPNAME", "y"), End},
                       -1, kOk},
        ValidationCase{"second_result_field_written_as_reference",
                       {{"Read from Text File", {"file", "$LINE$", "$ATEND$"}}, If("$ATEND$", "TRUE"), End}, -1,
                       kOk},
        ValidationCase{"iis_property_value_field",
                       {{"Get IIS Property", {"FALSE", "", "1", "/", "ServerComment", "comment"}},
                        If("$COMMENT$", "x"), End},
                       -1, kOk}));

// Expressions are checked for shape only, so $A$ passes without being defined. With both a bad
// name and no URL, a Web Media Block reports the URL, which fixes the order of its two checks. For
// Delete Files, "-1" counts as a selected mode while "FALSE" and "no" do not. A kind without an
// entry in the table passes whatever its fields hold.
INSTANTIATE_TEST_SUITE_P(
    RequiredFields, Validation,
    ::testing::Values(
        ValidationCase{"expression_reference_operand", {{"Evaluate Expression", {"$A$ = \"1\"", "res"}}}, -1, kOk},
        ValidationCase{"expression_unquoted", {{"Evaluate Expression", {"$A$ = 1", "res"}}}, 0, kExpression},
        ValidationCase{"expression_upper_and", {{"Evaluate Expression", {"$A$ = \"1\" AND $B$ = \"2\"", "r"}}}, 0,
                       kExpression},
        ValidationCase{"expression_result_declared",
                       {{"Evaluate Expression", {"\"a\" = \"a\"", "outcome"}}, If("$OUTCOME$", "TRUE"), End}, -1, kOk},
        ValidationCase{"web_media_path_prefix", {{"Web Media Block", {"folder\\block", "http://127.0.0.1/a"}}}, -1, kOk},
        ValidationCase{"web_media_bad_name", {{"Web Media Block", {"bl*ck", "http://127.0.0.1/a"}}}, 0,
                       "Web Media Block name must be a legal file name"},
        ValidationCase{"web_media_no_url", {{"Web Media Block", {"block", ""}}}, 0,
                       "Web Media Block must have at least one download URL"},
        ValidationCase{"web_media_both_faults", {{"Web Media Block", {"bl?ck"}}}, 0,
                       "Web Media Block must have at least one download URL"},
        ValidationCase{"delete_files_no_mode", {{"Delete Files", {"*.tmp", "dir", "FALSE", "no"}}}, 0,
                       "At least one delete mode must be selected"},
        ValidationCase{"delete_files_mode", {{"Delete Files", {"*.tmp", "dir", "false", "-1"}}}, -1, kOk},
        ValidationCase{"install_files_no_target", {{"Install Files", {"src", "*.*"}}}, 0, kTarget},
        ValidationCase{"install_files_target", {{"Install Files", {"src", "*.*", "$TARGETDIR$"}}}, -1, kOk},
        ValidationCase{"msi_installed_no_variable", {{"Is MSI Setup Installed", {"{code}"}}}, 0, "Variable required"},
        ValidationCase{"find_all_files_no_variable", {{"Find All Files", {"dir", "*.*", "TRUE"}}}, 0,
                       "Variable required"},
        ValidationCase{"disk_space_no_variable", {{"Check Disk Space", {""}}}, 0, "Variable required"},
        // The last statement's missing fields read as empty, not as an index error.
        ValidationCase{"last_statement_short", {Set("A"), {"Install Files", {"src"}}}, 1, kTarget},
        ValidationCase{"commented_faulty_statement", {C({"Install Files", {}}), C({"Delete Files", {}})}, -1, kOk},
        ValidationCase{"unknown_kind_passes", {{"Comment", {"anything"}}, {"Some Plugin Call", {}}}, -1, kOk}));

TEST(Validator, LeavesDeclaredNamesAndLabelsForTheRun) {
    std::string message;
    TCompiledScript script = Build({Label("Begin"), Set("first"), {"Run Program", {"app.exe", "", "", "exitcode"}},
                                    C(Label("old"))});
    // A leftover from before the run: validation has to start from an emptied set of variables, or
    // an old name would hide a missing declaration.
    SetVariable("STALE", "x", "Initialization");
    ASSERT_EQ(-1, ValidateScript(script, StatementKinds(), message));
    EXPECT_FALSE(VariableExists("STALE"));
    // FIRST and EXITCODE come from the script, the latter from the fourth field of Run Program.
    // The script declares none of the others, so the validator must supply them, some in two
    // spellings.
    for (const char* name : {"FIRST", "EXITCODE", "TARGETDIR", "PROGRESSMODE", "SAVEDATA", "QORN_COMPRESSCACHE",
                             "QORN_COMPRESS_INSTALLER_CACHE", "QORN_DISABLEVISTARESTARTMANAGER",
                             "QORN_DISABLE_VISTA_RESTART_MANAGER"}) {
        EXPECT_TRUE(VariableExists(name)) << name;
        // Validation declares names without running anything: even FIRST, whose statement carries
        // the text "value", stays empty.
        EXPECT_EQ("", GetVariable(name)) << name;
    }
    // The list alternates names and values, hence the step of two below. It is read directly
    // because lookups by name ignore letter case and could not show that "first" was stored as
    // FIRST.
    StringList list;
    GlobalVariables().GetAll(list);
    bool firstSpelledUpper = false;
    for (int i = 0; i < list.Count(); i += 2) firstSpelledUpper |= list[i] == "FIRST";
    EXPECT_TRUE(firstSpelledUpper);
    // Labels are kept in script order and in capitals, the commented one included.
    EXPECT_EQ((std::vector<std::string>{"BEGIN", "OLD"}), ScriptGlobals().LabelList.Lines());
    ClearVariables();
}

// A kind's own check returns the message to report, or nullopt when the statement passes. Field 1
// is the first field after the key.
CheckVerdict RefuseBadProbe(const CheckedStatement& s) {
    if (s.Field(1) == "bad") return std::string("bad probe");
    return std::nullopt;
}

// A table of one kind: what is checked, declared and resolved comes from the kind's entry alone.
TEST(Validator, TakesEveryCheckFromTheKindTableAndResolvesEachStatementOnce) {
    // Field 2 is the result field and must not be empty. The entries of resolved point into this
    // table, so it has to outlive them.
    const StatementKindTable table(
        {{.name = "Probe", .resultFields = {2}, .resultRequired = true, .check = RefuseBadProbe}});
    struct Case {
        std::vector<Stmt> statements;
        int result;
        std::string message;
    };
    // The first two cases fail for different reasons, the required result and the kind's own
    // check. The third has both faults but is commented, so it passes. In the last, $A$ and $B$
    // are undefined, yet nothing objects.
    const Case cases[] = {
        {{{"Probe", {"ok", ""}}}, 0, "Variable required"},
        {{{"Probe", {"bad", "out"}}}, 0, "bad probe"},
        {{Set("first"), C({"Probe", {"bad", ""}})}, -1, kOk},
        // The table has no "If": its own check does not apply, only the block structure does.
        {{If("$A$", "$B$"), End, {"Probe", {"ok", "out"}}}, -1, kOk},
    };
    for (const Case& c : cases) {
        std::string message;
        ResolvedKinds resolved;
        EXPECT_EQ(c.result, ValidateScript(Build(c.statements), table, message, resolved)) << c.message;
        EXPECT_EQ(c.message, message);
        // One entry per statement is expected whatever the outcome, including for a commented or a
        // failing statement. Entries stay null where the table has no such kind, so positions
        // still match the script.
        ASSERT_EQ(c.statements.size(), resolved.size());
        for (size_t i = 0; i < resolved.size(); ++i)
            EXPECT_EQ(c.statements[i].kind == "Probe" ? &table.Kinds()[0] : nullptr, resolved[i]) << i;
    }
    // Every validation empties the variables first, so OUT can only come from the last case,
    // declared through the table's resultFields.
    EXPECT_TRUE(VariableExists("OUT"));
    ClearVariables();
}

// A kind the plug-in list names resolves to the table's plug-in kind, in any letter case and even where
// the table has a kind of that name; the named kind's own check does not apply to it.
TEST(Validator, ResolvesThePluginListsKindsToThePluginKind) {
    // The second argument is the kind that stands for all plug-in commands; it has no check of its
    // own here.
    const StatementKindTable table({{.name = "Probe", .check = RefuseBadProbe}}, {.name = "plug-in"});
    ScriptData().PluginCommands = StringList{"Acme Command", "PROBE"};
    std::string message;
    ResolvedKinds resolved;
    // If the Probe entry were used, its field "bad" would give result 1 and the message "bad
    // probe". The plug-in list is consulted first, so the statement passes. Set Variable is in
    // neither the list nor the table and resolves to null.
    EXPECT_EQ(-1, ValidateScript(Build({{"acme command", {}}, {"Probe", {"bad"}}, Set("x")}), table, message,
                                 resolved));
    EXPECT_EQ(kOk, message);
    EXPECT_EQ((ResolvedKinds{&table.PluginKind(), &table.PluginKind(), nullptr}), resolved);
    // The list belongs to the shared script data; left in place, it would turn Probe into a
    // plug-in command for later validations too.
    ScriptData().PluginCommands.Clear();
    ClearVariables();
}

} // namespace
