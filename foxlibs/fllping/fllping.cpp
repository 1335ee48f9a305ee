// The function table the host reads from fllping.fll, and PING itself.
#include "fox_api.h"
#include "echo_message.h"
#include "winsock_ping.h"

#include <new>
#include <string>

namespace {

constexpr int kResultWidth = 10;

// The host's text is not NUL-terminated: the handle grows by one byte to hold the terminator. Answers
// false (after raising the host error) when it cannot grow.
bool ParamToCString(const fox::FoxValue& value, std::string* text) {
    fox::_HUnLock(value.handle);
    if (!fox::_SetHandSize(value.handle, value.length + 1)) {
        fox::_Error(fox::kErrorCannotExtendText);
        return false;
    }
    char* bytes = static_cast<char*>(fox::_HandToPtr(value.handle));
    if (!bytes) {
        fox::_Error(fox::kErrorCannotExtendText);
        return false;
    }
    bytes[value.length] = 0;
    *text = bytes;
    return true;
}

void FOX_CALL Ping(fox::FoxParamBlock* parameters) {
    fox::RunGuarded([&] {
        std::string host;
        if (!ParamToCString(parameters->p[0], &host)) return;
        int result;
        try {
            result = fllping::PingHost(host, [] { fox::_Execute("MessageBox([Wrote error])"); });
        } catch (const std::bad_alloc&) {
            // No room for the message buffers is a failed ping, not a host error.
            result = fllping::kPingFailed;
        }
        fox::_RetInt(result, kResultWidth);
    });
}

const fox::FoxInfo kFunctions[] = {
    {"PING", Ping, 1, "C"},
};

fox::FoxTable g_table = {nullptr, sizeof kFunctions / sizeof kFunctions[0], kFunctions};

} // namespace

const fox::FoxTable& fox::FoxLibraryTable() { return g_table; }
