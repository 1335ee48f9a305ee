// The ICMP messages a raw socket hands fllping.fll: the classifier and the reply checker on each message
// at its exact length, and the send-and-wait loop over a channel that plays the messages back.
//   bytes 0-1 identifier, 2-5 destination, then steps: a length byte (0xFF: receive fails, 0xFE: the
//   wait times out, 0xFD: the send comes up short), four source address bytes, that many message bytes.
#include "echo_message.h"
#include "ping_loop.h"

#include <cstring>
#include <vector>

namespace {

using namespace fllping;

struct Step {
    enum Kind { Message, TimedOut, Failed, ShortSend } kind = Message;
    uint32_t source = 0;
    std::vector<uint8_t> message;
};

uint32_t ReadAddress(const uint8_t* p) {
    uint32_t address;
    std::memcpy(&address, p, sizeof address);
    return address;
}

class ReplayChannel : public IcmpChannel {
public:
    explicit ReplayChannel(const std::vector<Step>& steps) : steps_(steps) {}
    int Send(const uint8_t*, size_t length) override {
        if (next_ < steps_.size() && steps_[next_].kind == Step::ShortSend) {
            ++next_;
            return static_cast<int>(length / 2);
        }
        return static_cast<int>(length);
    }
    Outcome Receive(uint8_t* buffer, size_t capacity, size_t* received, uint32_t* source) override {
        now_ += 7;
        if (next_ >= steps_.size()) return Outcome::TimedOut;
        const Step& step = steps_[next_++];
        if (step.kind == Step::Failed) return Outcome::Failed;
        if (step.kind != Step::Message) return Outcome::TimedOut;
        *received = std::min(capacity, step.message.size());
        if (*received) std::memcpy(buffer, step.message.data(), *received);
        *source = step.source;
        return Outcome::Message;
    }
    uint32_t Now() override { return now_; }

private:
    const std::vector<Step>& steps_;
    size_t next_ = 0;
    uint32_t now_ = 0xFFFFFF00; // the tick count wraps during the call
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    PingTarget target;
    target.identifier = static_cast<uint16_t>(data[0] | data[1] << 8);
    target.destination = ReadAddress(data + 2);
    std::vector<Step> steps;
    for (size_t at = 6; at < size;) {
        Step step;
        uint8_t length = data[at++];
        if (length == 0xFF || length == 0xFE || length == 0xFD) {
            step.kind = length == 0xFF ? Step::Failed : length == 0xFE ? Step::TimedOut : Step::ShortSend;
        } else {
            if (size - at < 4) break;
            step.source = ReadAddress(data + at);
            at += 4;
            size_t take = std::min<size_t>(length, size - at);
            step.message.assign(data + at, data + at + take);
            at += take;
        }
        steps.push_back(std::move(step));
    }

    for (const Step& step : steps) {
        if (step.kind != Step::Message) continue;
        // A copy of exactly the message's length, so that reading past it is caught.
        std::vector<uint8_t> exact(step.message);
        if (ClassifyMessage(exact.data(), exact.size(), step.source, target.destination, target.identifier) ==
            MessageVerdict::Answer)
            CheckEchoReply(exact.data(), target.identifier, 0);
    }
    ReplayChannel channel(steps);
    RunPing(channel, target, [] {});
    return 0;
}
