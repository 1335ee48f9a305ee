/*
 * Sets up and tears down what the IIS tests run against: a COM class in the registry, a program
 * copied to system32\inetsrv\appcmd.exe, and version values. Constructors install and destructors
 * undo, so an object must live as long as the calls that depend on it. Test and fakes exchange
 * data through files in a temporary folder: environment variables carry the paths, and the readers
 * open the files anew on every call. The state text a server starts from is put together by
 * SitesState and SiteState.
 */
#include "iis_fakes.h"

#include "apphost_ids.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>

namespace fakeiis {

namespace {

const std::string kClassKey = std::string("CLSID\\") + kWritableAdminManagerClassText;

// Drops the carriage return of each line and skips blank ones: "a\r\n\r\nb" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A null name sets the key's default value. The size counts the terminating zero, which REG_SZ
// data must include.
void SetString(HKEY key, const char* name, const std::string& value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

} // namespace

FakeIisServer::FakeIisServer(const std::string& initialState)
    : folder_("kvtiis"), statePath_(folder_ / "state.txt"),
      stateVariable_(kvt::test::EnvironmentChanges{{L"KVT_FAKE_IIS_STATE", kvt::test::AnsiToWide(statePath_)}}) {
    WriteTextFile(statePath_, initialState);
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CLASSES_ROOT, (kClassKey + "\\InprocServer32").c_str(), 0, nullptr, 0,
                    KEY_WRITE, nullptr, &key, nullptr);
    SetString(key, nullptr, kvt::test::BinaryDir() + "tests\\kvt_fake_apphost.dll");
    // "Both" lets COM create the object directly in the caller's apartment, whichever kind that
    // is.
    SetString(key, "ThreadingModel", "Both");
    RegCloseKey(key);
}

FakeIisServer::~FakeIisServer() {
    // The subkey goes first, since RegDeleteKeyA refuses a key that still has subkeys.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, (kClassKey + "\\InprocServer32").c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kClassKey.c_str());
}

// Returns a snapshot; changes the wrapper makes afterwards need another call.
ConfigState FakeIisServer::State() const {
    std::string text;
    ReadTextFile(statePath_, text);
    return ConfigState::Load(text);
}

std::vector<std::string> FakeIisServer::Log() const {
    std::string text;
    ReadTextFile(statePath_ + ".log", text);
    return Lines(text);
}

std::string FakeAppCmd::ToolPath() { return WindowsFolder() + "system32\\inetsrv\\appcmd.exe"; }

FakeAppCmd::FakeAppCmd(const std::string& output)
    : folder_("kvtappcmd"), log_(folder_ / "appcmd.log"),
      toolVariables_(kvt::test::EnvironmentChanges{{L"KVT_FAKE_APPCMD_LOG", kvt::test::AnsiToWide(log_)},
                      {L"KVT_FAKE_APPCMD_OUTPUT", kvt::test::AnsiToWide(output)}}) {
    const std::string folder = WindowsFolder() + "system32\\inetsrv";
    // Remembered so that the destructor removes only a folder made here, not one that existed
    // before.
    madeFolder_ = CreateDirectoryA(folder.c_str(), nullptr) != 0;
    if (!madeFolder_ && GetLastError() != ERROR_ALREADY_EXISTS)
        ADD_FAILURE() << "could not make " << folder << " (error " << GetLastError() << ")";
    // FALSE lets the copy replace a file already there. ADD_FAILURE is used because Google Test's
    // fatal assertions cannot stand in a constructor.
    if (!CopyFileA((kvt::test::BinaryDir() + "tests\\kvt_fake_appcmd.exe").c_str(), ToolPath().c_str(), FALSE))
        ADD_FAILURE() << "could not place the fake tool at " << ToolPath() << " (error " << GetLastError() << ")";
}

FakeAppCmd::~FakeAppCmd() {
    // A tool left behind would answer the next test that expects none.
    if (!DeleteFileA(ToolPath().c_str()))
        ADD_FAILURE() << "could not remove the fake tool " << ToolPath() << " (error " << GetLastError() << ")";
    const std::string folder = WindowsFolder() + "system32\\inetsrv";
    // Works only on an empty folder, hence after the tool's deletion.
    if (madeFolder_ && !RemoveDirectoryA(folder.c_str()))
        ADD_FAILURE() << "could not remove " << folder << " (error " << GetLastError() << ")";
}

// Makes system calls itself, so a caller must save the wrapper's GetLastError beforehand.
std::string FakeAppCmd::WhyNotStarted() {
    std::string why;
    const DWORD attributes = GetFileAttributesA(ToolPath().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        why = "the tool file is missing (error " + std::to_string(GetLastError()) + ")";
    else
        why = "the tool file is there";
    // Started the way the test starts any program, without the log, so its calls stay the wrapper's.
    const kvt::test::ProcessResult run = kvt::test::RunProcess(kvt::test::QuoteArgument(ToolPath()) + " list site",
                                                               kvt::test::kHangCeilingMs, "",
                                                               {{L"KVT_FAKE_APPCMD_LOG", std::nullopt}});
    if (!run.started)
        return why + "; the test could not start it either (error " + std::to_string(run.startError) + ")";
    return why + "; the test started it, exit code " + std::to_string(run.exitCode) +
           (run.timedOut ? " (it hung)" : "");
}

std::vector<std::string> FakeAppCmd::Calls() const {
    std::string text;
    ReadTextFile(log_, text);
    std::vector<std::string> calls;
    for (std::string line : Lines(text)) {
        const size_t exe = line.find("appcmd.exe");
        // Skips the 10 characters of "appcmd.exe"; a quoted path then leaves '" list site', and
        // the next steps strip the quote and the blanks.
        if (exe != std::string::npos) line = line.substr(exe + 10);
        if (!line.empty() && line[0] == '"') line.erase(0, 1);
        while (!line.empty() && line[0] == ' ') line.erase(0, 1);
        calls.push_back(line);
    }
    return calls;
}

IisVersionKey::IisVersionKey(DWORD major, DWORD minor) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                    nullptr);
    RegSetValueExA(key, "MajorVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&major), sizeof(major));
    RegSetValueExA(key, "MinorVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&minor), sizeof(minor));
    RegCloseKey(key);
}

// Deletes the whole key, not just the two values.
IisVersionKey::~IisVersionKey() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp"); }

std::string WindowsFolder() {
    char buffer[MAX_PATH] = {};
    GetWindowsDirectoryA(buffer, MAX_PATH);
    std::string folder = buffer;
    // The system returns "C:\windows" without a backslash, but a drive root with one.
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

// A tab parts a property's name from its value, so values may hold blanks, as "Default Web Site"
// does. Deeper indentation puts the path under the application.
std::string SiteState(const std::string& name, int id) {
    return "  entry site\n    prop name\t" + name + "\n    prop id\t" + std::to_string(id) +
           "\n    entry application\n      prop path\t/\n";
}

// Ends with a line break even without sites, so callers can append further sections directly.
std::string SitesState(const std::vector<std::pair<std::string, int>>& sites) {
    std::string text = "section MACHINE/WEBROOT/APPHOST|system.applicationHost/sites\n";
    for (const auto& [name, id] : sites) text += SiteState(name, id);
    return text;
}

} // namespace fakeiis
