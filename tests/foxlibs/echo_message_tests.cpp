// The echo messages of fllping.fll and its send-and-wait loop over a scripted channel: ICMP errors,
// silent hosts and failing sockets that loopback cannot show. No sockets, so they also run natively.
#include "echo_message.h"
#include "ping_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

using namespace fllping;

namespace {

std::string Hex(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

TEST(EchoMessage, RequestForFixedValuesHasTheInternetChecksum) {
    uint8_t request[kEchoRequestSize];
    BuildEchoRequest(request, 0x1234);
    StampEchoRequest(request, 1, 0x00C0FFEE);
    EXPECT_EQ("0800bf9834120100eeffc000"
              "4545454545454545454545454545454545454545454545454545454545454545",
              Hex(request, sizeof request));
    // Summed with its checksum the message folds to all ones, whatever the word order.
    EXPECT_EQ(0, InetChecksum(request, sizeof request));
    // Re-stamping starts the checksum from 0 again.
    StampEchoRequest(request, 1, 0x00C0FFEE);
    EXPECT_EQ(0xbf, request[2]);
    EXPECT_EQ(0x98, request[3]);
}

TEST(EchoMessage, ChecksumFoldsCarriesAndOddBytes) {
    const uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    // 0xFFFF + 0xFFFF + 0x01 = 0x1FFFF -> 0x10000 -> 0x0001; complement 0xFFFE.
    EXPECT_EQ(0xFFFE, InetChecksum(ones, sizeof ones));
    EXPECT_EQ(0xFFFF, InetChecksum(ones, 0));
}

// An IPv4 header of `headerWords` 32-bit words from `source`, followed by `icmp`.
std::vector<uint8_t> IpDatagram(const std::vector<uint8_t>& icmp, uint32_t source = 0x0100007F, int headerWords = 5,
                                uint32_t destination = 0x0100007F) {
    std::vector<uint8_t> datagram(headerWords * 4, 0);
    datagram[0] = static_cast<uint8_t>(0x40 | headerWords);
    datagram[9] = 1;
    memcpy(&datagram[12], &source, 4);
    memcpy(&datagram[16], &destination, 4);
    datagram.insert(datagram.end(), icmp.begin(), icmp.end());
    return datagram;
}

std::vector<uint8_t> Echo(uint8_t type, uint16_t identifier, uint32_t tick, uint16_t sequence = 0) {
    std::vector<uint8_t> icmp(kEchoRequestSize);
    BuildEchoRequest(icmp.data(), identifier);
    StampEchoRequest(icmp.data(), sequence, tick);
    icmp[0] = type;
    return icmp;
}

// An ICMP error of `type` quoting an echo request of `identifier` sent to `destination`.
std::vector<uint8_t> ErrorAbout(uint8_t type, uint16_t identifier, uint32_t destination = 0x0100007F) {
    std::vector<uint8_t> icmp(8, 0);
    icmp[0] = type;
    std::vector<uint8_t> quoted = IpDatagram(Echo(kIcmpEchoRequest, identifier, 0), 0x0100007F, 5, destination);
    quoted.resize(20 + 8);
    icmp.insert(icmp.end(), quoted.begin(), quoted.end());
    return icmp;
}

constexpr uint16_t kOurs = 0x4242;
constexpr uint32_t kLoopback = 0x0100007F; // 127.0.0.1 in network order

TEST(EchoMessage, ReplyCheckerGivesTimeOrWhyNot) {
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        int expected;
    };
    const Case cases[] = {
        {"echo reply", IpDatagram(Echo(kIcmpEchoReply, kOurs, 1000)), 25},
        {"echo reply after options", IpDatagram(Echo(kIcmpEchoReply, kOurs, 1020), kLoopback, 7), 5},
        {"destination unreachable", IpDatagram(ErrorAbout(3, kOurs)), kPingNotEchoReply},
        {"our own request", IpDatagram(Echo(kIcmpEchoRequest, kOurs, 1000)), kPingNotEchoReply},
        {"reply of another identifier", IpDatagram(Echo(kIcmpEchoReply, 0x1111, 1000)), kPingOtherIdentifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, CheckEchoReply(c.message.data(), kOurs, 1025));
    }
}

TEST(EchoMessage, OnlyMessagesAboutOurRequestAnswerIt) {
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        uint32_t source;
        MessageVerdict verdict;
    };
    std::vector<uint8_t> truncated = IpDatagram(Echo(kIcmpEchoReply, kOurs, 1));
    truncated.resize(20 + 7);
    std::vector<uint8_t> notIpv4 = IpDatagram(Echo(kIcmpEchoReply, kOurs, 1));
    notIpv4[0] = 0x65;
    std::vector<uint8_t> shortQuote = IpDatagram(ErrorAbout(3, kOurs));
    shortQuote.resize(20 + 8 + 10);
    const Case cases[] = {
        {"our reply", IpDatagram(Echo(kIcmpEchoReply, kOurs, 1)), kLoopback, MessageVerdict::Answer},
        {"our own request seen on loopback", IpDatagram(Echo(kIcmpEchoRequest, kOurs, 1)), kLoopback,
         MessageVerdict::Skip},
        {"another program's reply", IpDatagram(Echo(kIcmpEchoReply, 0x1111, 1)), kLoopback, MessageVerdict::Skip},
        {"our identifier from another host", IpDatagram(Echo(kIcmpEchoReply, kOurs, 1), 0x0200007F), 0x0200007F,
         MessageVerdict::Skip},
        {"cut inside the ICMP header", truncated, kLoopback, MessageVerdict::Skip},
        {"not IPv4", notIpv4, kLoopback, MessageVerdict::Skip},
        {"unreachable about our request", IpDatagram(ErrorAbout(3, kOurs), 0x0101A8C0), 0x0101A8C0,
         MessageVerdict::Answer},
        {"time exceeded about our request", IpDatagram(ErrorAbout(11, kOurs)), kLoopback, MessageVerdict::Answer},
        {"unreachable about another ping", IpDatagram(ErrorAbout(3, 0x1111)), kLoopback, MessageVerdict::Skip},
        {"unreachable about another destination", IpDatagram(ErrorAbout(3, kOurs, 0x0909090A)), kLoopback,
         MessageVerdict::Skip},
        {"unreachable quoting too little to tell", shortQuote, kLoopback, MessageVerdict::Answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.verdict, ClassifyMessage(c.message.data(), c.message.size(), c.source, kLoopback, kOurs));
    }
}

// Plays back a script of receive outcomes; time moves on only when the script says so.
class ScriptedChannel : public IcmpChannel {
public:
    struct Step {
        Outcome outcome;
        std::vector<uint8_t> message;
        uint32_t elapse = 0; // milliseconds that pass while this receive waits
    };
    std::deque<Step> steps;
    std::vector<std::vector<uint8_t>> sent;
    int sendResult = static_cast<int>(kEchoRequestSize);
    uint32_t now = 5000;

    int Send(const uint8_t* message, size_t length) override {
        sent.emplace_back(message, message + length);
        return sendResult;
    }
    Outcome Receive(uint8_t* buffer, size_t capacity, size_t* received, uint32_t* source) override {
        if (steps.empty()) {
            now += kAttemptMs;
            return Outcome::TimedOut;
        }
        Step step = steps.front();
        steps.pop_front();
        now += step.elapse;
        if (step.outcome != Outcome::Message) return step.outcome;
        if (step.message.size() > capacity) step.message.resize(capacity);
        std::copy(step.message.begin(), step.message.end(), buffer);
        *received = step.message.size();
        *source = kLoopback;
        return Outcome::Message;
    }
    uint32_t Now() override { return now; }

    // The message our last request would get back from loopback.
    std::vector<uint8_t> ReplyToLast() const {
        std::vector<uint8_t> icmp = sent.back();
        icmp[0] = kIcmpEchoReply;
        return IpDatagram(icmp);
    }
};

PingTarget Loopback() { return {kLoopback, kOurs}; }

TEST(PingLoop, SkipsOwnRequestsAndStrangersUntilItsReply) {
    ScriptedChannel channel;
    int shortSends = 0;
    channel.steps = {
        {IcmpChannel::Outcome::Message, IpDatagram(Echo(kIcmpEchoRequest, kOurs, 5000)), 1},
        {IcmpChannel::Outcome::Message, IpDatagram(Echo(kIcmpEchoReply, 0x1111, 4000)), 1},
        {IcmpChannel::Outcome::Message, IpDatagram(Echo(kIcmpEchoReply, kOurs, 5000)), 5},
    };
    EXPECT_EQ(7, RunPing(channel, Loopback(), [&] { ++shortSends; }));
    ASSERT_EQ(1u, channel.sent.size());
    EXPECT_EQ(0, shortSends);
    EXPECT_EQ(0, channel.sent[0][6]); // the first send of a call has sequence 0
}

TEST(PingLoop, SilentHostTimesOutAfterBoundedResends) {
    ScriptedChannel channel;
    EXPECT_EQ(kPingTimedOut, RunPing(channel, Loopback(), [] {}));
    ASSERT_EQ(static_cast<size_t>(kMaxSends), channel.sent.size());
    for (size_t i = 0; i < channel.sent.size(); ++i) {
        EXPECT_EQ(i, static_cast<size_t>(channel.sent[i][6] | channel.sent[i][7] << 8));
        EXPECT_EQ(0, InetChecksum(channel.sent[i].data(), channel.sent[i].size()));
    }
}

TEST(PingLoop, StrangersCannotStretchTheWait) {
    ScriptedChannel channel;
    for (int i = 0; i < 1000; ++i)
        channel.steps.push_back({IcmpChannel::Outcome::Message, IpDatagram(Echo(kIcmpEchoReply, 0x1111, 1)), 10});
    EXPECT_EQ(kPingTimedOut, RunPing(channel, Loopback(), [] {}));
    EXPECT_EQ(static_cast<size_t>(kMaxSends), channel.sent.size());
    EXPECT_EQ(1000u - kMaxSends * (kAttemptMs / 10), channel.steps.size());
}

TEST(PingLoop, EndsOnErrorsAndAnswersAfterResends) {
    struct Case {
        const char* name;
        std::vector<ScriptedChannel::Step> steps;
        int sendResult;
        int expected;
        size_t sends;
        int shortSends;
    };
    const Case cases[] = {
        {"send fails", {}, -1, kPingFailed, 1, 0},
        {"receive fails", {{IcmpChannel::Outcome::Failed, {}, 0}}, 44, kPingFailed, 1, 0},
        {"unreachable arrives first", {{IcmpChannel::Outcome::Message, IpDatagram(ErrorAbout(3, kOurs)), 3}}, 44,
         kPingNotEchoReply, 1, 0},
        {"short send goes on", {{IcmpChannel::Outcome::Message, IpDatagram(Echo(0, kOurs, 5000)), 2}}, 20, 2, 1, 1},
        {"answer to the second send",
         {{IcmpChannel::Outcome::TimedOut, {}, 100}, {IcmpChannel::Outcome::Message, IpDatagram(Echo(0, kOurs, 5100)), 4}},
         44, 4, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        channel.steps.assign(c.steps.begin(), c.steps.end());
        channel.sendResult = c.sendResult;
        int shortSends = 0;
        EXPECT_EQ(c.expected, RunPing(channel, Loopback(), [&] { ++shortSends; }));
        EXPECT_EQ(c.sends, channel.sent.size());
        EXPECT_EQ(c.shortSends, shortSends);
    }
}

} // namespace
