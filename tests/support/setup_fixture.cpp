/*
 * Builds setup programs with the Python build tool, runs them and collects what they did: the
 * process result, the trace lines and, when watched, the windows shown. BuildSetup writes the
 * inputs a SetupSpec holds, runs the tool and returns the path of the exe, which RunEngine or
 * RunEngineWatched can then start with TMP and TEMP redirected. RunEngine runs the process in one
 * call, while RunEngineWatched polls it and hands each new window that passes the filter to a
 * callback.
 */
#include "setup_fixture.h"

#include "ui/form_stream.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

namespace kvt::test {

// The fourth field of an If is its negate flag, so the last block ends with exit code 7 when
// RESULT does not pass the comparison with COMPLETE.
const char* const kInstallOrRemoveStatements =
    "statement Set Variable\n  mark C\n  field REMOVE$QORN$QORN$TRUE\n  field\n"
    "statement If\n  field REMOVE\n  field 4\n  field TRUE\n  field FALSE\n"
    "statement Apply Changes\n  field Progress\n  field RESULT\n  field FALSE\n  field TRUE\n"
    "statement Else\n"
    "statement Apply Changes\n  field Progress\n  field RESULT\n  field TRUE\n  field FALSE\n"
    "statement End\n"
    "statement If\n  field RESULT\n  field 4\n  field COMPLETE\n  field TRUE\n"
    "statement Terminate with Exit Code\n  field 7\n"
    "statement End\n";

std::string StoredDialog(const std::string& formText) {
    return ui::WrapFormResource("TPOOLTEMPLATE", ui::WriteFormStream(ui::ParseFormText(formText)));
}


namespace {

std::string HostQuoted(const std::string& windowsPath) {
    std::string quoted(1, '\'');
    quoted.append(ToHostPath(windowsPath));
    quoted.push_back('\'');
    return quoted;
}

// The engine and what it starts take their temporary folder from these two.
class ScopedTempDir {
public:
    explicit ScopedTempDir(const std::string& folder) : tmp_("TMP", folder), temp_("TEMP", folder) {}

private:
    ScopedEnvironmentValue tmp_, temp_;
};

// The trace option is quoted as a whole and comes before the caller's arguments. Those are
// appended as they stand, so the caller must quote any that contain blanks.
std::string EngineCommandLine(const std::string& exe, const std::string& arguments, const std::string& traceFile) {
    std::string commandLine = QuoteArgument(exe);
    if (!traceFile.empty()) {
        commandLine.push_back(' ');
        commandLine.append(QuoteArgument(std::string("/L=").append(traceFile)));
    }
    if (!arguments.empty()) {
        commandLine.push_back(' ');
        commandLine.append(arguments);
    }
    return commandLine;
}

} // namespace

std::string BuildSetup(const TempFolder& folder, const SetupSpec& spec) {
    std::string command = "python3 " + HostQuoted(SourceDir() + "tools\\kvtbuild.py") + " --engine " +
                          HostQuoted(OutDir() + "kvtstub.exe") + " --out " + HostQuoted(folder.path()) +
                          " --name " + spec.name + " --res " + spec.res + " --package " + spec.package;
    // The path is joined without a separator, so it has to end in a backslash. The inputs get a
    // subfolder of their own, which is removed once the tool has run.
    const std::string work = folder.path() + "_inputs\\";
    // A raw script wins when both kinds are given; with neither, the tool gets no script option.
    if (!spec.rawScript.empty()) {
        WriteFileBytes(work + "raw.bin", spec.rawScript);
        command += " --raw-script " + HostQuoted(work + "raw.bin");
    } else if (!spec.script.empty()) {
        WriteFileBytes(work + "setup.kvs", spec.script);
        command += " --script " + HostQuoted(work + "setup.kvs");
    }
    if (!spec.support.empty()) {
        for (const auto& [relative, bytes] : spec.support) WriteFileBytes(work + "support\\" + relative, bytes);
        command += " --support " + HostQuoted(work + "support");
    }
    if (!spec.languageFile.empty()) {
        WriteFileBytes(work + "lang.loc", spec.languageFile);
        command += " --lang " + HostQuoted(work + "lang.loc");
    }
    if (!spec.sign.empty()) command += " --sign " + spec.sign;
    std::string output;
    int status = RunHostCommand(command, &output);
    RemoveTree(work);
    // This expectation does not stop the test: after a failed build the path is still returned,
    // and the tool's output is in the failure message.
    EXPECT_EQ(status, 0) << output;
    return folder.path() + spec.name + ".exe";
}

EngineRun RunEngine(const std::string& exe, const std::string& arguments, const std::string& tempDir,
                    const std::string& traceFile) {
    EngineRun run;
    {
        ScopedTempDir temp(tempDir);
        std::string commandLine = EngineCommandLine(exe, arguments, traceFile);
        run.process = RunProcess(commandLine, 60000);
    }
    // Otherwise a setup that never ran would show up only as exit code 0.
    EXPECT_TRUE(run.process.started) << "the setup could not be started (error " << run.process.startError
                                     << "): " << exe;
    // A run that wrote no trace file gives an empty trace rather than a failure here.
    if (!traceFile.empty() && PathExists(traceFile)) run.trace = ReadTraceLines(traceFile);
    return run;
}

bool WindowSeen::Shows(const std::string& text) const {
    for (const std::string& t : texts)
        if (t == text) return true;
    return false;
}

std::string WindowSeen::AllTexts() const {
    std::string all = caption;
    for (const std::string& t : texts) all += " | " + t;
    return all;
}

namespace {

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
    struct Search {
        DWORD processId;
        std::vector<HWND> found;
    } search{processId, {}};
    // EnumWindows passes the top-level windows of all processes, hence the comparison of owners.
    // The callback has no captures, so it can serve as a plain function pointer, and its state
    // travels through the LPARAM.
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* search = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

WindowSeen Describe(HWND window) {
    WindowSeen seen;
    seen.window = window;
    char text[1024] = {};
    GetClassNameA(window, text, sizeof text);
    seen.className = text;
    // Cleared so that a window without a caption does not show its class name as one.
    text[0] = '\0';
    GetWindowTextA(window, text, sizeof text);
    seen.caption = text;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM context) -> BOOL {
            char buffer[1024] = {};
            GetWindowTextA(child, buffer, sizeof buffer);
            if (*buffer) reinterpret_cast<std::vector<std::string>*>(context)->push_back(buffer);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen.texts));
    return seen;
}

// Closes the handles on every way out of RunEngineWatched; after a failed start both are still
// null and are skipped.
struct ProcessHandles {
    PROCESS_INFORMATION info{};
    ~ProcessHandles() {
        if (info.hThread) CloseHandle(info.hThread);
        if (info.hProcess) CloseHandle(info.hProcess);
    }
};

} // namespace

// "#32770" is the window class of standard Windows dialogs, message boxes included. The rfind call
// from position 0 tests for a prefix.
bool AsksTheUser(const WindowSeen& seen) { return seen.className == "#32770" || seen.caption.rfind("Retry ", 0) == 0; }

bool AnyWindow(const WindowSeen&) { return true; }

// WM_COMMAND with IDOK is what a press of the OK button amounts to. Both messages are posted
// rather than sent, so the watcher does not wait for the window to handle them.
void ConfirmOrClose(const WindowSeen& seen) {
    if (seen.className == "#32770") PostMessageA(seen.window, WM_COMMAND, IDOK, 0);
    else PostMessageA(seen.window, WM_CLOSE, 0, 0);
}

WatchedEngineRun RunEngineWatched(const std::string& exe, const std::string& arguments, const std::string& tempDir,
                                  const std::string& traceFile, const std::function<void(const WindowSeen&)>& answer,
                                  const WindowFilter& report) {
    constexpr DWORD kCeilingMs = 120000;
    WatchedEngineRun run;
    ProcessHandles process;
    {
        // The child receives its environment when it is created, so the redirection only has to
        // last until CreateProcessA returns.
        ScopedTempDir temp(tempDir);
        std::string commandLine = EngineCommandLine(exe, arguments, traceFile);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        run.process.started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                             &startup, &process.info) != 0;
        if (!run.process.started) run.process.startError = GetLastError();
    }
    EXPECT_TRUE(run.process.started) << "the setup could not be started (error " << run.process.startError
                                     << "): " << exe;
    if (!run.process.started) return run;
    std::vector<HWND> answered;
    const DWORD begin = GetTickCount();
    // The wait is both the exit check and the 200 ms pause between two looks at the windows.
    while (WaitForSingleObject(process.info.hProcess, 200) == WAIT_TIMEOUT) {
        // The unsigned difference stays correct when the tick counter wraps round to zero.
        if (GetTickCount() - begin > kCeilingMs) {
            run.process.timedOut = true;
            TerminateProcess(process.info.hProcess, 999);
            // Termination is asynchronous; without this wait the exit code read below could still
            // be the one for a running process.
            WaitForSingleObject(process.info.hProcess, 10000);
            break;
        }
        for (HWND window : VisibleWindowsOf(process.info.dwProcessId)) {
            bool known = false;
            for (HWND done : answered) known = known || done == window;
            // A window the filter rejects is not remembered, so it is looked at again on the next
            // round and can pass once its caption has changed. An answered one is skipped even
            // while it stays visible.
            if (known || !report(Describe(window))) continue;
            // Answered once its thread serves messages: the window is complete and takes the answer.
            DWORD_PTR ignored = 0;
            SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kCeilingMs, &ignored);
            answered.push_back(window);
            // Described afresh, because the texts may have been filled in since the filter saw the
            // window.
            run.windows.push_back(Describe(window));
            answer(run.windows.back());
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.info.hProcess, &code);
    run.process.exitCode = code;
    if (!traceFile.empty() && PathExists(traceFile)) run.trace = ReadTraceLines(traceFile);
    return run;
}

bool TraceHolds(const std::vector<std::string>& trace, const std::string& line) {
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

std::vector<std::string> ReadTraceLines(const std::string& path) {
    const std::string text = WideToUtf8(ReadUtf16LeFile(path));
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line break adds no empty line, while a blank line in the middle is kept:
    // "a\r\n\r\nb\r\n" gives "a", "" and "b". Text after the last break still counts as a line.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace kvt::test
