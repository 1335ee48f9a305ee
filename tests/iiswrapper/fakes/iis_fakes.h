// What the IIS tests put into the prefix for the length of one test: the fake administration server
// registered under the writable admin manager's class, the fake appcmd.exe in system32\inetsrv, and the
// INetStp version key. Each undoes itself when it goes; the tests that use them take turns.
#pragma once

#include "config_state.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace fakeiis {

class FakeIisServer {
public:
    // Registers the fake and starts it from the given state text (ConfigState's file form).
    explicit FakeIisServer(const std::string& initialState = "");
    ~FakeIisServer();
    FakeIisServer(const FakeIisServer&) = delete;
    FakeIisServer& operator=(const FakeIisServer&) = delete;

    ConfigState State() const;
    // Lines of the call log ("GetAdminSection <section> <path>", "CommitChanges").
    std::vector<std::string> Log() const;
    const std::string& StatePath() const { return statePath_; }

private:
    kvt::test::TempFolder folder_;
    std::string statePath_;
    // Where the registered fake (loaded into this program) keeps its state.
    kvt::test::ScopedEnvironment stateVariable_;
};

class FakeAppCmd {
public:
    // Installs the fake tool; output is what it prints ("Started" unless given).
    explicit FakeAppCmd(const std::string& output = "Started");
    ~FakeAppCmd();
    FakeAppCmd(const FakeAppCmd&) = delete;
    FakeAppCmd& operator=(const FakeAppCmd&) = delete;

    // The command lines it was started with, oldest first, each without the tool's own path.
    std::vector<std::string> Calls() const;
    static std::string ToolPath();
    // For the message of a failed start by the code under test (which tells no system error): whether the
    // tool file is there, and what a start of it by the test itself returns.
    static std::string WhyNotStarted();

private:
    kvt::test::TempFolder folder_;
    std::string log_;
    // Read by the tool, which inherits this program's environment.
    kvt::test::ScopedEnvironment toolVariables_;
    bool madeFolder_ = false;
};

// HKLM\SOFTWARE\Microsoft\INetStp with MajorVersion and MinorVersion; removed again at the end.
class IisVersionKey {
public:
    IisVersionKey(DWORD major, DWORD minor);
    ~IisVersionKey();
    IisVersionKey(const IisVersionKey&) = delete;
    IisVersionKey& operator=(const IisVersionKey&) = delete;
};

// The prefix's Windows folder, with a trailing backslash.
std::string WindowsFolder();

// One site as the state text of the fake: "  entry site" with name and id, and its root application.
std::string SiteState(const std::string& name, int id);
// The state text of a sites section holding the given sites.
std::string SitesState(const std::vector<std::pair<std::string, int>>& sites);

} // namespace fakeiis
