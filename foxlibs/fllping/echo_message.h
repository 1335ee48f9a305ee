// ICMP echo requests as this library sends them and the checks on what comes back. No sockets here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fllping {

constexpr size_t kEchoRequestSize = 44;
constexpr size_t kMessageBufferSize = 1024;

// PING results below 0; 0 and more are round-trip times in milliseconds.
enum PingResult : int {
    kPingFailed = -1,
    kPingTimedOut = -2,
    kPingNotEchoReply = -3,
    kPingOtherIdentifier = -4,
};

constexpr uint8_t kIcmpEchoReply = 0;
constexpr uint8_t kIcmpEchoRequest = 8;

// The Internet checksum, summing 16-bit little-endian words, ready to be stored little-endian.
uint16_t InetChecksum(const uint8_t* data, size_t length);

// Fills the parts of a request that stay the same for every send of one call.
void BuildEchoRequest(uint8_t* request, uint16_t identifier);
// Sets the sequence number and send time of the next send and its checksum.
void StampEchoRequest(uint8_t* request, uint16_t sequence, uint32_t sendTick);

// The result an answer gives: its round-trip time, or why it is not our echo reply. The message must be
// long enough to hold its IP header and the first 12 bytes of the ICMP message (see ClassifyMessage).
int CheckEchoReply(const uint8_t* message, uint16_t identifier, uint32_t nowTick);

// A raw ICMP socket sees every ICMP message of the machine: our own requests (on loopback), other
// programs' pings, errors about other traffic. Only messages about our request answer it.
enum class MessageVerdict { Skip, Answer };
// `source` and `destination` are IPv4 addresses in network order as the socket layer gives them.
MessageVerdict ClassifyMessage(const uint8_t* message, size_t length, uint32_t source, uint32_t destination,
                               uint16_t identifier);

} // namespace fllping
