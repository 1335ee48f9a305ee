// Scripts for the executor tests, written once and used two ways: compiled in memory for runs of the
// executor inside the test, or as readable setup scripts for the setup builder and the real engine.
#pragma once

#include "script/compiled_script.h"

#include <string>
#include <vector>

namespace kvt::test {

struct Stmt {
    std::string kind;
    std::vector<std::string> fields;
    bool commented = false;
    std::string media = {};  // the web media block the statement needs
};

// A copy of a statement that needs a media block.
Stmt InMediaBlock(Stmt statement, const std::string& block);

// A commented copy of a statement.
Stmt Commented(Stmt statement);

// An If (or Else If) on a variable; negate gives the negate flag "TRUE".
Stmt IfStmt(const std::string& variable, const std::string& code, const std::string& comparison,
            bool negate = false, const std::string& kind = "If");
Stmt ExitWith(const std::string& code);
// A commented Set Variable that only declares name for the validator: it never runs, so the variable
// holds what the command line gives it, or stays undefined.
Stmt Declare(const std::string& name);

// The script as the program block hands it to the executor; statement i gets the key {…i+1}.
TCompiledScript CompileInMemory(const std::vector<Stmt>& statements);

// The "statement" blocks of a readable setup script.
std::string ScriptText(const std::vector<Stmt>& statements);

} // namespace kvt::test
