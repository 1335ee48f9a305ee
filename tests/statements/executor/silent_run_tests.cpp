// Unattended runs through the real engine under Wine, watched on the display: a failure or a cancel that an
// interactive run reports in a box shows no window at all in a silent run, the run goes on or ends by the
// abort rule exactly as after a confirmed box, and the trace says why.
#include <winsock2.h>

#include "loopback_http.h"
#include "script_builder.h"
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kvt::test;

const std::string kRevision = "{6B5A4938-2716-4F5E-8D3C-2B1A0F9E8D7C}";
const std::string kProduct =
    "product\n"
    "  code {1F2E3D4C-5B6A-4789-8A9B-0C1D2E3F4A5B}\n"
    "  title Silent Probe\n"
    "  mediamode 2\n"
    "  revision " + kRevision + "\n"
    "plugin Probe Plugin\n";

// A loopback port that refuses every connection: bound, so nothing else takes it, but never listening.
class RefusingPort {
public:
    RefusingPort() {
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (socket_ == INVALID_SOCKET || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no loopback port could be reserved";
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    uint16_t port_ = 0;
};

Stmt Set(const std::string& name, const std::string& value) { return {"Set Variable", {name, value}}; }

// The statements that need the block WEBBLOCK, fetched from `url`: the install-type statement (its command
// header is kWebBlockHeader) fetches the block first.
std::vector<Stmt> FetchWebBlock(const std::string& url) {
    return {{"Web Media Block", {"WEBBLOCK", url}},
            InMediaBlock({"Install Files", {"", "", "$TARGETDIR$"}}, "WEBBLOCK\\")};
}
const char* const kWebBlockHeader = "header 0A1B2C3D 1\n";

std::string TraceText(const std::vector<std::string>& trace) {
    std::string text;
    for (const std::string& line : trace) text += line + "\n";
    return text;
}

class SilentRunTest : public ::testing::Test {
protected:
    TempFolder setup{"kvtsilentsetup"}, temp{"kvtsilenttmp"}, cacheRoot{"kvtsilentcache"};
    LoopbackHttpServer server;
    RefusingPort refusing;

    std::string Cache(const std::string& relative = "") const { return cacheRoot.path() + kRevision + "\\" + relative; }
    std::string CacheArgument() const {
        return QuoteArgument("OVERRIDECACHE=" + cacheRoot.path().substr(0, cacheRoot.path().size() - 1));
    }
};

// Each case runs silently with a trace; every window the engine shows is recorded and closed, so that a
// box that should not be there cannot hold the run up. The run goes on after the failure when the script
// reaches its last statement (exit code 1000).
TEST_F(SilentRunTest, FailuresShowNoWindowFollowTheAbortRuleAndNameTheirReasonInTheTrace) {
    const std::string cannotDownload = "      Error: Unable to download installation data from the web";
    const std::string goOn = "ABORTONERROR=FALSE";
    struct Case {
        const char* name;
        std::string header;
        std::vector<Stmt> statements;
        std::string arguments;
        std::function<void()> prepare;
        uint32_t exitCode;
        std::string traceLine;
    } cases[] = {
        {"connection refused, abort on error", kWebBlockHeader, FetchWebBlock(refusing.Url("/WEBBLOCK.7zip")), "", {},
         11, cannotDownload},
        {"connection refused, go on", kWebBlockHeader, FetchWebBlock(refusing.Url("/WEBBLOCK.7zip")), goOn, {}, 1000,
         cannotDownload},
        {"404, abort on error", kWebBlockHeader, FetchWebBlock(server.Url("/missing/WEBBLOCK.7zip")), "", {}, 11,
         cannotDownload},
        {"404, go on", kWebBlockHeader, FetchWebBlock(server.Url("/missing/WEBBLOCK.7zip")), goOn, {}, 1000,
         cannotDownload},
        {"missing plug-in library", "", {{"Probe Plugin", {"echo NEW 1", "missing.dll"}}}, "", {}, 1000,
         "      Error: Unable to load plug-in library. Please rebuild your project and make sure all required "
         "plug-ins are installed. Action skipped"},
        // The cancel a user confirms in the wizard, set by the script itself: a cancelled worker ends the run
        // under the abort rule, without the failure's exit code.
        {"Find All Files cancelled", "", {Set("ABORT", "TRUE"), {"Find All Files", {temp.path() + "*.*", "TRUE", "FALSE", "FOUND"}}},
         "", {}, 0, "      Error: Setup cancelled"},
        // The offline folders beside the package cannot be copied where a file stands in the way.
        {"Apply Changes, offline copy fails", "", {{"Apply Changes", {"Progress", "RESULT", "TRUE", "FALSE"}}}, "",
         [&] {
             WriteFileBytes(setup / "offline\\docs\\manual.txt", "offline manual");
             // The product's own cache folder (a folder it did not make would be moved aside whole).
             WriteFileBytes(Cache("instance.dat"), "{1F2E3D4C-5B6A-4789-8A9B-0C1D2E3F4A5B}\r\n" + kRevision + "\r\nSilent Probe\r\n");
             WriteFileBytes(Cache("offline"), "in the way");
         },
         11, "      Error: Unable to copy installation data to local folders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(Cache());
        RemoveTree(setup / "offline");
        if (c.prepare) c.prepare();
        SetupSpec spec;
        std::vector<Stmt> statements = c.statements;
        statements.push_back(ExitWith("1000"));
        spec.script = kProduct + c.header + ScriptText(statements);
        const std::string trace = temp / "trace.log";
        const WatchedEngineRun run = RunEngineWatched(BuildSetup(setup, spec), "/S " + CacheArgument() + " " + c.arguments,
                                                      temp.path(), trace, ConfirmOrClose, AnyWindow);
        ASSERT_FALSE(run.process.timedOut);
        for (const WindowSeen& seen : run.windows) ADD_FAILURE() << "a window appeared: " << seen.AllTexts();
        EXPECT_EQ(run.process.exitCode, c.exitCode);
        EXPECT_TRUE(TraceHolds(run.trace, c.traceLine)) << TraceText(run.trace);
        EXPECT_TRUE(TraceHolds(run.trace, "</Kovalta>")) << "the run ends normally";
    }
}

} // namespace
