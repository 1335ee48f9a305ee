#include "setup_fixture.h"

#include "ui/form_stream.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace kvt::test {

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

} // namespace

std::string BuildSetup(const TempFolder& folder, const SetupSpec& spec) {
    std::string command = "python3 " + HostQuoted(SourceDir() + "tools\\kvtbuild.py") + " --engine " +
                          HostQuoted(OutDir() + "kvtstub.exe") + " --out " + HostQuoted(folder.path()) +
                          " --name " + spec.name + " --res " + spec.res + " --package " + spec.package;
    const std::string work = folder.path() + "_inputs\\";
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
    EXPECT_EQ(status, 0) << output;
    return folder.path() + spec.name + ".exe";
}

EngineRun RunEngine(const std::string& exe, const std::string& arguments, const std::string& tempDir,
                    const std::string& traceFile) {
    EngineRun run;
    std::string commandLine = QuoteArgument(exe);
    if (!traceFile.empty()) {
        commandLine.push_back(' ');
        commandLine.append(QuoteArgument(std::string("/L=").append(traceFile)));
    }
    if (!arguments.empty()) {
        commandLine.push_back(' ');
        commandLine.append(arguments);
    }
    // The ceiling only ends a setup that hangs; a loaded machine may take long over a setup that does not.
    run.process = RunProcess(commandLine, kHangCeilingMs, "", TempDirEnvironment(tempDir));
    EXPECT_FALSE(run.process.timedOut) << "the setup did not end (it hangs): " << exe;
    // Otherwise a setup that never ran would show up only as exit code 0.
    EXPECT_TRUE(run.process.started) << "the setup could not be started (error " << run.process.startError
                                     << "): " << exe;
    if (!traceFile.empty() && PathExists(traceFile)) run.trace = ReadTraceLines(traceFile);
    return run;
}

std::vector<std::string> ReadTraceLines(const std::string& path) {
    const std::string text = WideToUtf8(ReadUtf16LeFile(path));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace kvt::test
