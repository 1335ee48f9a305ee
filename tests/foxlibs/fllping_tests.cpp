// fllping.fll through the stand-in host over real loopback ICMP (its messages and loop without sockets:
// echo_message_tests.cpp).
#include "fox_test_host.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace kvt::test;

namespace {

// Each test loads and frees the library. Wine cannot load ws2_32 a second time into a process (sockets of
// the second load answer WSAENOTSOCK), so this host process keeps it loaded, as a long-running host does.
const HMODULE g_keepWinsockLoaded = LoadLibraryA("ws2_32.dll");

TEST(FllPing, LibraryOffersPingWithOneCharacterParameter) {
    FoxTestHost host(OutDir() + "fllping.fll");
    ASSERT_TRUE(host.loaded());
    EXPECT_EQ((std::vector<std::string>{"PING"}), host.FunctionNames());
    EXPECT_STREQ("C", host.Find("PING")->parameterTypes);
    EXPECT_NE("", host.Call("PING", {}).refusal);
    EXPECT_NE("", host.Call("PING", {int32_t{127}}).refusal);
}

TEST(FllPing, LoopbackAnswersQuicklyAndUnknownHostsFail) {
    FoxTestHost host(OutDir() + "fllping.fll");
    struct Case {
        const char* host;
        bool answers;
    };
    const Case cases[] = {{"127.0.0.1", true}, {"localhost", true}, {"no-such-host.invalid", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        FoxCallResult call = host.Call("PING", {std::string(c.host)});
        EXPECT_EQ("", call.refusal);
        EXPECT_EQ(0, call.error);
        EXPECT_EQ('I', call.returnType);
        EXPECT_EQ(10, call.width);
        if (c.answers) {
            EXPECT_GE(call.intValue, 0);
            EXPECT_LT(call.intValue, 1000);
        } else {
            EXPECT_EQ(-1, call.intValue);
        }
        EXPECT_TRUE(call.executed.empty());
    }
}

TEST(FllPing, HostTextIsTerminatedInItsOwnHandleOrRaisesWhenItCannotGrow) {
    FoxTestHost host(OutDir() + "fllping.fll");
    FoxCallResult call = host.Call("PING", {std::string("127.0.0.1")});
    EXPECT_GE(call.intValue, 0);
    EXPECT_EQ(std::string("127.0.0.1\0", 10), host.LastHandleBytes(0));

    host.FailSetHandSize(true);
    call = host.Call("PING", {std::string("127.0.0.1")});
    EXPECT_EQ(182, call.error);
    EXPECT_EQ(0, call.returnType);
}

} // namespace
