// The state one run of the executor shares with its statements: the working globals of the run and the
// per-statement context through which a statement reads its fields, reports results and ends the run.
#pragma once

#include "script/statement_loop.h"
#include "base/string_list.h"
#include "script/compiled_script.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct ExecutorGlobals {
    HWND DialogWindowHandle = nullptr;
    // Recorded installer properties of this run: name and value lines.
    StringList ChangeList;
    std::string CurrentLanguage;
    // The language whose translation lists are loaded; "ZILCH" for none.
    std::string LoadedLanguage = "ZILCH";
    std::string EngineFolder;
    // Marker file name by which media sources are recognised.
    std::string MediaSourceMarker;
    std::string CurrentDialogKey, PendingDialogKey;
    std::string OpenTextFileName;
    std::string LastCacheOverride;
    std::string LastProgressText;
    int32_t LastProgressValue = 0;
    std::string InstalledRevisionCode;
    bool InstalledInThisRun = false;
    bool EngineCacheRemoved = false;
    bool MinimizedToTray = false;
    bool WorkerBusy = false;
    // "#SINGLEINSTANCE#" is "TRUE": the run holds its marker.
    bool SingleInstance = false;
};

ExecutorGlobals& Executor();

struct StatementKind;

// One statement being handled, with the run around it.
class StatementRun {
public:
    explicit StatementRun(TCompiledScript& script) : script(script), loop(script.Kinds, script.Marks) {}

    TCompiledScript& script;
    TStatementLoop loop;

    int Index() const { return loop.Index(); }
    // Field n of the current statement (0 is its key); empty when it has no such field.
    const std::string& Field(int n) const;
    // Finds where each statement's fields lie, once, so that reading a field needs no search. The first
    // read of a field does it when nobody did; a script whose statements change needs it again.
    void LocateFields() const;
    // The kind being handled: set by the run before it calls the kind's handler.
    const StatementKind* kind = nullptr;
    // The field naming the statement's result variable number `index` (0-based) of those its kind
    // declares, so that the validator and the handler read one list.
    std::string ResultField(size_t index = 0) const;

    // Ends the run through the normal end of run once the statement returns.
    void EndRun() { ended_ = true; }
    bool Ended() const { return ended_; }

    // A result variable named NAME or $NAME$: defined empty under its upper-cased name first when it
    // does not exist, then assigned.
    void SetResult(const std::string& field, const std::string& value, const std::string& reason) const;
    // The reason of the current statement's own writes: its kind followed by " Action".
    const std::string& ActionReason() const;

    // A failure report: the taskbar shows the error (or, for a pause box, paused) state while it is up.
    void ShowErrorBox(const std::string& text, bool pause = false) const;
    // After a failure: ABORTONERROR true ends the run, otherwise ABORTEDONERROR records it. A run ended
    // after an error (not after the user's cancel) ends with the failed-run code unless it has one.
    void ApplyAbortRule(const std::string& reason, bool afterError = true);

private:
    // A statement's key line in the field store that holds it.
    struct FieldPlace {
        const StringList* store = nullptr;
        int keyLine = 0;
    };

    bool ended_ = false;
    mutable std::vector<FieldPlace> fieldPlaces_;
    // The last reason, kept so that it outlives the call.
    mutable std::string reason_;
};

