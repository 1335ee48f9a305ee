// The script variables: a thread-safe store of name and value texts over a case-insensitive hash table,
// the procedural layer the engine reads and writes it through, and variable references ($NAME$).
#pragma once

#include "base/string_hash_table.h"

#include "base/win32_sync.h"
#include <cstdint>
#include <string>
#include <string_view>

class StringList;

// The reason with which the engine injects command-line values; in silent runs only writes carrying it
// may change a variable that the command line gave.
inline constexpr std::string_view kInjectOverrideReason = "Inject Override Command Line";

class TVariableManager {
public:
    TVariableManager(bool caseSensitive, bool lockReads);
    TVariableManager(const TVariableManager&) = delete;
    TVariableManager& operator=(const TVariableManager&) = delete;

    // The lock is taken for writes always and for reads only when LockReads is set. It is recursive, so a
    // caller holding Lock(true) may use the table and the operations below on the same thread.
    void Lock(bool write);
    void Unlock(bool write);
    // True while threadId holds the lock (a watchdog must not end that thread then).
    bool IsLockedBy(DWORD threadId) const { return criticalSection_.IsHeldBy(threadId); }

    void Define(std::string_view name, std::string_view value);
    // Same effect as Define; always locks (the write used by worker threads and timers).
    void SetValue(std::string_view name, std::string_view value);
    bool Exists(std::string_view name);
    std::string GetValue(std::string_view name);
    void Clear();
    // Replaces list's lines by name and value lines in the table's enumeration order; returns the line
    // count. Takes no lock: only for the main thread while no worker runs.
    int GetAll(StringList& list);

    // Replaces every reference $NAME$ to a defined variable by its value and scans substituted text again.
    // References to undefined names stay as written. A reference met inside text that a substitution of
    // the same variable produced stays as written too, so self- and mutually-referring values end.
    std::string Expand(std::string_view text);
    // As Expand, but each reference becomes one quoted operand: the value, itself fully expanded, with
    // every double quote doubled and enclosed in double quotes.
    std::string ExpandQuoted(std::string_view text);

    // The table itself, for callers that hold Lock(true) around a group of reads and writes.
    TStringHashTable& Table() { return table_; }

    // Holds the lock that reads take (none without LockReads) for a group of Peek calls.
    class ReadScope {
    public:
        explicit ReadScope(TVariableManager& store) : store_(store) { store_.Lock(false); }
        ~ReadScope() { store_.Unlock(false); }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        TVariableManager& store_;
    };
    // A variable that a caller reads over and over: its entry is found once and then read directly for as
    // long as the table keeps its entries.
    class Slot {
    public:
        explicit Slot(std::string name) : name_(std::move(name)) {}

    private:
        friend class TVariableManager;
        std::string name_;
        const TCustomHashTable::Node* node_ = nullptr;
        uint32_t removals_ = 0;
    };
    // The stored value without a copy, or null when the name is not defined. Only inside a ReadScope
    // (or Lock), and only until the caller writes to the store.
    const std::string* Peek(std::string_view name) const;
    const std::string* Peek(Slot& slot) const;

    // Changes with every write (definitions, changes, clearing, loading). A reader that saw the same
    // count before knows that no value has changed since; the count is read without the lock.
    uint32_t WriteCount() const { return table_.ChangeCount(); }

private:
    std::string ExpandWithin(std::string_view text, const std::string* enclosingName);
    bool ExpandOneLevel(std::string_view text, const std::string* enclosingName, std::string& out) const;

    win32::CriticalSection criticalSection_;
    bool lockReads_;
    TStringHashTable table_;
};

// The procedural layer over GlobalVariables. Reads never fail; writes to an empty name do nothing.
std::string GetVariable(std::string_view name);
bool VariableExists(std::string_view name);
void SetVariable(std::string_view name, std::string_view value, std::string_view reason);
void AssignVariable(std::string_view name, std::string_view value, std::string_view reason);
void ClearVariables();

// The whole store as comma text (name, value, name, value ...), and back; loading replaces the store.
std::string SaveVariablesToText();
void LoadVariablesFromText(std::string_view text);

std::string ExpandVariables(std::string_view text);
std::string ExpandVariablesQuoted(std::string_view text);
// Expands, then folds doubled backslashes to one; a path that began with two backslashes keeps them.
std::string ExpandPath(std::string_view text);

// "NAME" for "$NAME$"; empty unless the text starts with "$" and its only other "$" is its last character.
std::string StripVariableDelimiters(std::string_view text);
// The variable a field names, written "$NAME$" or "NAME": both give "NAME".
std::string VariableNameOfRef(std::string_view ref);
// The expanded value of the variable named by a reference or a bare name; empty, or for
// GetVariableRefOrMarker the marker "$QORNNX$", when it does not exist.
std::string GetVariableRefValue(std::string_view ref);
std::string GetVariableRefOrMarker(std::string_view ref);
inline constexpr std::string_view kUndefinedVariableMarker = "$QORNNX$";

// "TRUE" in any letter case, or exactly "-1".
bool IsTrueText(std::string_view text);
std::string BoolToText(bool flag);

// Multi-line values hold "$NEWLINE$" (any letter case when reading) for each CR LF.
std::string UnescapeNewlines(std::string_view text);
std::string EscapeNewlines(std::string_view text);
