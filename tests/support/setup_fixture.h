// Real setups for the end-to-end tests: made by the project's setup builder (tools/kvtbuild.py) from a
// readable script around the built engine, then run under Wine with a private temporary folder.
#pragma once

#include "test_support.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kvt::test {

struct SetupSpec {
    std::string script;                          // readable script; empty: the engine alone
    std::string rawScript;                       // bytes appended as they are (used when not empty)
    std::string res = "ok";                      // "ok", "none" or "damaged"
    std::string package = "msi";                 // "msi", "msp", "both" or "none"
    std::map<std::string, std::string> support;  // support archive content: relative path -> bytes
    std::string languageFile;                    // stored behind the copied kvt.lib when not empty
    std::string name = "setup";
    std::string sign;                            // "before" or "after" the data is appended; empty: unsigned
};

// Script statements that install the product, or remove it when the command line gives REMOVE=TRUE; the
// run ends with exit code 7 when the installer did not complete.
extern const char* const kInstallOrRemoveStatements;

// The bytes of a dialog file (resource header and form stream) from the readable form text.
std::string StoredDialog(const std::string& formText);

// Builds the setup into `folder` and returns the path of its executable; fails the test on errors.
std::string BuildSetup(const TempFolder& folder, const SetupSpec& spec);

struct EngineRun {
    ProcessResult process;
    std::vector<std::string> trace;  // trace lines (UTF-16LE file), when a trace file was named
};

// Runs the engine with `arguments` and TMP/TEMP pointing at `tempDir`.
EngineRun RunEngine(const std::string& exe, const std::string& arguments, const std::string& tempDir,
                    const std::string& traceFile = "");

// A top-level window the engine showed, with the texts of its children.
struct WindowSeen {
    HWND window = nullptr;
    std::string className;
    std::string caption;
    std::vector<std::string> texts;

    bool Shows(const std::string& text) const;
    std::string AllTexts() const;
};

struct WatchedEngineRun {
    ProcessResult process;
    std::vector<WindowSeen> windows;  // in the order they appeared, each once
    std::vector<std::string> trace;   // as RunEngine
};

// Which windows of the engine a watched run reports.
using WindowFilter = std::function<bool(const WindowSeen&)>;
// Message boxes and the retry forms: the windows that wait for the user.
bool AsksTheUser(const WindowSeen& seen);
// Every visible window: a silent run must show none.
bool AnyWindow(const WindowSeen& seen);

// Answers a user gives: a message box is confirmed, any other window closed (the retry forms take that
// as Cancel).
void ConfirmOrClose(const WindowSeen& seen);

// Runs the engine as RunEngine does while watching the display: every visible top-level window of the
// engine's process that `report` accepts is recorded once and handed to `answer` (once its thread serves
// messages). The run is ended after a generous ceiling (process.timedOut).
WatchedEngineRun RunEngineWatched(const std::string& exe, const std::string& arguments, const std::string& tempDir,
                                  const std::string& traceFile, const std::function<void(const WindowSeen&)>& answer,
                                  const WindowFilter& report = AsksTheUser);

// Whether the trace holds exactly this line.
bool TraceHolds(const std::vector<std::string>& trace, const std::string& line);

// Lines of a UTF-16LE file without a byte-order mark (CR LF line ends).
std::vector<std::string> ReadTraceLines(const std::string& path);

} // namespace kvt::test
