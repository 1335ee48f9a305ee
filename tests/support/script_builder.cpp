/*
 * Turns lists of Stmt into a TCompiledScript for the executor or into readable setup script text.
 * The small helpers build or adapt single statements; Commented and InMediaBlock work on a copy,
 * so the caller's statement stays as it was.
 */
#include "script_builder.h"

#include <cstdio>

namespace kvt::test {

namespace {

std::string KeyOf(size_t index) {
    char key[64];
    // Twelve upper-case hex digits, padded with zeros: index 0 ends in 000000000001 and index 9 in
    // 00000000000A.
    std::snprintf(key, sizeof key, "{00000000-0000-0000-0000-%012zX}", index + 1);
    return key;
}

} // namespace

Stmt Commented(Stmt statement) {
    statement.commented = true;
    return statement;
}

Stmt InMediaBlock(Stmt statement, const std::string& block) {
    statement.media = block;
    return statement;
}

Stmt IfStmt(const std::string& variable, const std::string& code, const std::string& comparison, bool negate,
            const std::string& kind) {
    return {kind, {variable, code, comparison, negate ? "TRUE" : "FALSE"}};
}

Stmt ExitWith(const std::string& code) { return {"Terminate with Exit Code", {code}}; }

Stmt Declare(const std::string& name) { return Commented({"Set Variable", {name + "$QORN$QORN$TRUE", ""}}); }

TCompiledScript CompileInMemory(const std::vector<Stmt>& statements) {
    TCompiledScript script;
    StringList fields;
    for (size_t i = 0; i < statements.size(); ++i) {
        // These four lists get an entry for each statement, even an empty one, so position i means
        // the same statement in all of them. The parameters are found by key instead, and a
        // statement without fields adds none.
        script.Kinds.Add(statements[i].kind);
        script.Keys.Add(KeyOf(i));
        script.Marks.Add(statements[i].commented ? "C" : "");
        script.MediaBlocks.Add(statements[i].media);
        if (statements[i].fields.empty()) continue;
        fields.Add(KeyOf(i));
        for (const std::string& field : statements[i].fields) fields.Add(field);
    }
    script.Parameters.push_back(fields);
    return script;
}

std::string ScriptText(const std::vector<Stmt>& statements) {
    std::string text;
    for (const Stmt& statement : statements) {
        text += "statement " + statement.kind + "\n";
        if (statement.commented) text += "  mark C\n";
        if (!statement.media.empty()) text += "  media " + statement.media + "\n";
        // An empty field still gets its line, so the fields after it keep their positions.
        for (const std::string& field : statement.fields) text += field.empty() ? "  field\n" : "  field " + field + "\n";
    }
    return text;
}

} // namespace kvt::test
