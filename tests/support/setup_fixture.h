// Real setups for the end-to-end tests: made by the project's setup builder (tools/kvtbuild.py) from a
// readable script around the built engine, then run under Wine with a private temporary folder.
#pragma once

#include "test_support.h"

#include <cstdint>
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

// Lines of a UTF-16LE file without a byte-order mark (CR LF line ends).
std::vector<std::string> ReadTraceLines(const std::string& path);

} // namespace kvt::test
