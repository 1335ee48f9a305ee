/*
 * Runs the IIS command-line tool as a hidden child process and collects its output through an
 * anonymous pipe. The path is built from the Windows folder, the child inherits the pipe's write
 * end, and the parent reads until that end closes, then takes the exit code. Failures before the
 * child starts are thrown as kCannotCallAppCmd; a nonzero exit code is only returned.
 */
#include "appcmd.h"

#include "ahadmin_wrapper.h"
#include "config_access.h"

#include <windows.h>

#include <vector>

namespace ahadmin {

namespace {

class Handle {
public:
    Handle() = default;
    ~Handle() {
        if (h_) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Overwrites the handle without closing an earlier one, so call it only while empty.
    HANDLE* receive() { return &h_; }
    HANDLE get() const { return h_; }
    void Close() {
        if (h_) CloseHandle(h_);
        // Cleared so the destructor does not close it twice.
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

std::wstring ToolPath() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    const UINT length = GetWindowsDirectoryW(buffer.data(), MAX_PATH);
    // A length of MAX_PATH or more means the path did not fit.
    if (length == 0 || length >= MAX_PATH) throw Failure{kCannotCallAppCmd};
    std::wstring folder(buffer.data(), length);
    // A Windows folder at a drive root already ends in a backslash.
    if (folder.back() != L'\\') folder += L'\\';
    return folder + L"system32\\inetsrv\\appcmd.exe";
}

} // namespace

std::wstring QuotedArgument(const std::wstring& text) {
    std::wstring quoted = L"\"";
    for (wchar_t c : text)
        if (c != L'"') quoted += c;
    return quoted + L"\"";
}

AppCmdRun RunAppCmd(const std::wstring& arguments) {
    const std::wstring tool = ToolPath();
    std::wstring commandLine = QuotedArgument(tool) + L" " + arguments;

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    Handle readEnd, writeEnd;
    if (!CreatePipe(readEnd.receive(), writeEnd.receive(), &inherit, 0)) throw Failure{kCannotCallAppCmd};
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writeEnd.get();
    // Error text shares the pipe, so output holds both streams.
    startup.hStdError = writeEnd.get();
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable buffer.
    if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        throw Failure{kCannotCallAppCmd};
    CloseHandle(process.hThread);
    // Our copy of the write end must go, or the read below never sees the end of the output.
    writeEnd.Close();

    AppCmdRun run;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0) run.output.append(chunk, got);
    // Waiting only after draining the pipe keeps a child with much output from blocking on a full
    // pipe forever.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    return run;
}

} // namespace ahadmin
