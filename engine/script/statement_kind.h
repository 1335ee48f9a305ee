// What the engine knows of one statement kind, in one place: the name a script stores, the code that runs
// it, the fields naming the variables it writes, and the kind's own check before the first statement
// runs. Each statement group exports its kinds; the run start joins them into one table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class StatementRun;
using StatementHandler = void (*)(StatementRun&);

// One statement under check: its fields on demand.
class CheckedStatement {
public:
    virtual ~CheckedStatement() = default;
    virtual std::string Field(int n) const = 0;
};

// A failed check's message, or nothing.
using CheckVerdict = std::optional<std::string>;
using StatementCheck = CheckVerdict (*)(const CheckedStatement&);

// The verdicts more than one kind gives.
inline constexpr const char* kVariableRequired = "Variable required";
inline constexpr const char* kVariableNotDefined = "Variable not defined: ";

struct StatementKind {
    const char* name = "";
    StatementHandler handler = nullptr;  // the engine's table gives every kind one
    // Fields naming the variables the statement writes: declared before the run, so a later statement may
    // read them.
    std::vector<int> resultFields = {};
    // The first result field must name a variable ("Variable required" when empty).
    bool resultRequired = false;
    // The kind's own check, made after its result fields are declared; null when it has none.
    StatementCheck check = nullptr;
};

// The kinds a script may hold, found by their exact name, and the one kind that serves every statement
// whose kind the script's plug-in list names.
class StatementKindTable {
public:
    explicit StatementKindTable(std::vector<StatementKind> kinds, StatementKind pluginKind = {});
    StatementKindTable(const StatementKindTable&) = delete;
    StatementKindTable& operator=(const StatementKindTable&) = delete;

    const std::vector<StatementKind>& Kinds() const { return kinds_; }
    // Null for a name no kind has (case and blanks count).
    const StatementKind* Find(std::string_view name) const;
    const StatementKind& PluginKind() const { return pluginKind_; }

private:
    std::vector<StatementKind> kinds_;
    StatementKind pluginKind_;
    std::unordered_map<std::string_view, const StatementKind*> byName_;
};
