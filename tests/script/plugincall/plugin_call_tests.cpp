// The plug-in call against real libraries: the two-call contract, the library's output taken no further
// than it announced, and every way a library can fail (missing, without the entry point, reporting
// failure, announcing an absurd length, faulting or raising in either call) leaving the output alone and
// the calling thread running.
#include "script/script_thread.h"
#include "script/script_globals.h"
#include "script/variables.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kvt::test;
using script::CallPluginDll;

std::string PluginPath() { return BinaryDir() + "tests\\kvt_test_plugin.dll"; }

// Runs work on a thread of its own, as the engine calls libraries on the script thread: a stack overflow
// is caught only where the system has room left to report it, which the main thread under Wine lacks.
template <typename Work>
void OnOwnThread(Work work) {
    HANDLE thread = CreateThread(
        nullptr, 0, [](void* data) -> DWORD {
            (*static_cast<Work*>(data))();
            return 0;
        },
        &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

int32_t Call(const std::string& path, const std::string& variables, const std::string& parameters,
             std::string& output, void** data) {
    int32_t result = 0;
    OnOwnThread([&] {
        result = CallPluginDll(nullptr, path, variables, parameters, &script::PluginProgressCallback, data, output);
    });
    return result;
}

struct CallCase {
    std::string name;
    std::string parameters;
    int32_t result;
    std::string output;  // what the output holds afterwards ("untouched" when the call failed)
};

class PluginCall : public ::testing::TestWithParam<CallCase> {};

TEST_P(PluginCall, ResultAndOutput) {
    const CallCase& c = GetParam();
    void* data = nullptr;
    std::string output = "untouched";
    const int32_t result = Call(PluginPath(), "A,1,B,\"two words\"", c.parameters, output, &data);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(GetModuleHandleA(PluginPath().c_str()), nullptr) << "the library is unloaded after the call";
    EXPECT_EQ(data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Contract, PluginCall,
    ::testing::Values(CallCase{"echo", "echo NEW 1", 23, "A,1,B,\"two words\",NEW,1"},
                      CallCase{"single", "single ONLY x", 6, "ONLY,x"},
                      CallCase{"zero", "zero", 0, ""},
                      CallCase{"nozero", "nozero", 5, "NZ,AB"},
                      CallCase{"fail", "fail", -1, "untouched"},
                      CallCase{"huge", "huge", -1, "untouched"},
                      CallCase{"crash1", "crash1", -1, "untouched"},
                      CallCase{"crash2", "crash2", -1, "untouched"},
                      CallCase{"throw", "throw", -1, "untouched"},
                      CallCase{"raise", "raise", -1, "untouched"},
                      CallCase{"overflow", "overflow", -1, "untouched"}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return info.param.name; });

TEST(PluginCallLibrary, MissingLibraryOrEntryPointFails) {
    for (const std::string& path : {BinaryDir() + "tests\\kvt_test_plugin_noexport.dll",
                                    BinaryDir() + "tests\\no_such_plugin.dll"}) {
        void* data = nullptr;
        std::string output = "untouched";
        EXPECT_EQ(Call(path, "A,1", "echo NEW 1", output, &data), -1) << path;
        EXPECT_EQ(output, "untouched") << path;
        EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << path;
    }
}

// The library is loaded for each call afresh: a counter it keeps starts over every time.
TEST(PluginCallLibrary, EachCallLoadsTheLibraryAfresh) {
    for (int call = 0; call < 2; ++call) {
        void* data = nullptr;
        std::string output;
        Call(PluginPath(), "", "count", output, &data);
        EXPECT_EQ(output, "CALLS,1");
    }
}

// A fault ends the call, not the thread: the same thread goes on calling libraries. (A stack overflow
// comes last: the thread has no guard page left for a second one.)
TEST(PluginCallLibrary, CallsWorkAgainAfterFaults) {
    OnOwnThread([] {
        for (const char* fault : {"crash1", "raise", "throw", "crash2", "overflow"}) {
            void* data = nullptr;
            std::string output;
            EXPECT_EQ(CallPluginDll(nullptr, PluginPath(), "", fault, &script::PluginProgressCallback, &data, output),
                      -1);
            EXPECT_EQ(
                CallPluginDll(nullptr, PluginPath(), "", "single K v", &script::PluginProgressCallback, &data, output),
                3)
                << "after " << fault;
            EXPECT_EQ(output, "K,v");
        }
    });
}

TEST(PluginProgress, ReportsToTheProgressVariablesAndSaysGoOn) {
    GlobalVariables().Clear();
    EXPECT_EQ(script::PluginProgressCallback(42, "copying"), 1);
    EXPECT_EQ(GetVariable("QORN_thProgress"), "42");
    EXPECT_EQ(GetVariable("QORN_thProgressText"), "copying");
    EXPECT_EQ(GetVariable("QORN_thMax"), "100");
    EXPECT_EQ(GetVariable("QORN_thMin"), "1");
    EXPECT_FALSE(GetVariable("QORN_LastDelegateTick").empty());
    EXPECT_EQ(script::PluginProgressCallback(7, nullptr), 1);
    EXPECT_EQ(GetVariable("QORN_thProgressText"), "");
}

} // namespace
