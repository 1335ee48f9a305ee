// The send-and-wait loop of one PING call, over whatever carries ICMP messages.
#pragma once

#include "echo_message.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fllping {

class IcmpChannel {
public:
    enum class Outcome { Message, TimedOut, Failed };
    virtual ~IcmpChannel() = default;
    // Answers the number of bytes that went out, or -1 on failure.
    virtual int Send(const uint8_t* message, size_t length) = 0;
    // Waits for the next message; *source gets its sender's IPv4 address in network order.
    virtual Outcome Receive(uint8_t* buffer, size_t capacity, size_t* received, uint32_t* source) = 0;
    virtual uint32_t Now() = 0;
};

struct PingTarget {
    uint32_t destination = 0; // network order
    uint16_t identifier = 0;
};

// A host that never answers costs this many sends, each waited for this long.
constexpr int kMaxSends = 10;
constexpr uint32_t kAttemptMs = 100;

// Sends echo requests until one is answered or every send has timed out. `onShortSend` runs when a send
// went out incomplete; the call then goes on waiting.
int RunPing(IcmpChannel& channel, const PingTarget& target, const std::function<void()>& onShortSend);

} // namespace fllping
