/*
 * Drives one ping: stamp a request, send it, then read messages until one is an answer, the wait
 * runs out or the channel fails. Skipped messages keep the inner loop going within the same send;
 * a timeout moves on to the next, up to kMaxSends. The first answer ends the call, even when it
 * gives a negative result.
 */
#include "ping_loop.h"

#include <vector>

namespace fllping {

int RunPing(IcmpChannel& channel, const PingTarget& target, const std::function<void()>& onShortSend) {
    std::vector<uint8_t> request(kMessageBufferSize, 0);
    std::vector<uint8_t> reply(kMessageBufferSize, 0);
    BuildEchoRequest(request.data(), target.identifier);

    for (int send = 0; send < kMaxSends; ++send) {
        uint32_t sendTick = channel.Now();
        StampEchoRequest(request.data(), static_cast<uint16_t>(send), sendTick);
        int sent = channel.Send(request.data(), kEchoRequestSize);
        if (sent < 0) return kPingFailed;
        if (static_cast<size_t>(sent) < kEchoRequestSize) onShortSend();

        // Messages that are not about our request do not end the wait, but neither may they stretch it.
        for (;;) {
            size_t received = 0;
            uint32_t source = 0;
            IcmpChannel::Outcome outcome = channel.Receive(reply.data(), reply.size(), &received, &source);
            if (outcome == IcmpChannel::Outcome::Failed) return kPingFailed;
            if (outcome == IcmpChannel::Outcome::TimedOut) break;
            // No sequence number is compared, so a late reply to an earlier send also counts,
            // timed by its own stamp.
            if (ClassifyMessage(reply.data(), received, source, target.destination, target.identifier) ==
                MessageVerdict::Answer)
                return CheckEchoReply(reply.data(), target.identifier, channel.Now());
            if (channel.Now() - sendTick >= kAttemptMs) break;
        }
    }
    return kPingTimedOut;
}

} // namespace fllping
