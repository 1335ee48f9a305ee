/*
 * Builds and reads the ICMP echo bytes of a ping without touching a socket. BuildEchoRequest lays
 * down the constant part once; StampEchoRequest must then run before each send, since it fills in
 * tick, sequence and checksum. On the way back ClassifyMessage checks lengths and decides whether
 * a message concerns this request. CheckEchoReply checks no lengths, so it may only see messages
 * that got the Answer verdict.
 */
#include "echo_message.h"

#include <cstring>

namespace fllping {
namespace {

constexpr uint8_t kEchoDataByte = 0x45;
constexpr size_t kEchoHeaderSize = 12; // type, code, checksum, identifier, sequence, time stamp
constexpr size_t kMinIpHeaderSize = 20;
constexpr size_t kIcmpErrorHeaderSize = 8;
constexpr uint8_t kProtocolIcmp = 1;

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void WriteLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void WriteLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Addresses stay in network order: compare the bytes as they came off the wire.
uint32_t ReadAddress(const uint8_t* p) {
    uint32_t address;
    std::memcpy(&address, p, sizeof address);
    return address;
}

// The IPv4 header's length, or 0 when the bytes do not start a plausible IPv4 header.
size_t IpHeaderLength(const uint8_t* message, size_t length) {
    if (length < kMinIpHeaderSize || (message[0] >> 4) != 4) return 0;
    // The low nibble counts 4-byte words: a first byte of 0x45 gives 5 * 4 = 20, the smallest
    // length accepted.
    size_t headerLength = (message[0] & 0x0F) * 4u;
    return headerLength >= kMinIpHeaderSize && headerLength <= length ? headerLength : 0;
}

bool IsErrorReport(uint8_t type) {
    return type == 3 || type == 4 || type == 5 || type == 11 || type == 12;
}

// An ICMP error quotes the IP header and the first 8 bytes of the datagram it is about.
MessageVerdict ClassifyErrorReport(const uint8_t* icmp, size_t icmpLength, uint32_t destination,
                                   uint16_t identifier) {
    if (icmpLength < kIcmpErrorHeaderSize) return MessageVerdict::Skip;
    const uint8_t* quoted = icmp + kIcmpErrorHeaderSize;
    size_t quotedLength = icmpLength - kIcmpErrorHeaderSize;
    size_t quotedHeader = IpHeaderLength(quoted, quotedLength);
    // Too little quoted to tell whose datagram it was: it may be about ours.
    if (quotedHeader == 0 || quotedLength < quotedHeader + 8) return MessageVerdict::Answer;
    const uint8_t* quotedIcmp = quoted + quotedHeader;
    // Bytes 9 and 16 onwards of an IPv4 header hold protocol and destination. The identifier is
    // bytes 4 and 5 of the quoted ICMP message, so 8 quoted bytes are enough.
    bool ours = quoted[9] == kProtocolIcmp && ReadAddress(quoted + 16) == destination &&
                quotedIcmp[0] == kIcmpEchoRequest && ReadLe16(quotedIcmp + 4) == identifier;
    return ours ? MessageVerdict::Answer : MessageVerdict::Skip;
}

} // namespace

uint16_t InetChecksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) sum += ReadLe16(data + i);
    if (i < length) sum += data[i];
    // Two folds bring the carries back into 16 bits: 0x1FFFF becomes 0x10000, then 0x10001, whose
    // low half 0x0001 is inverted to 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

void BuildEchoRequest(uint8_t* request, uint16_t identifier) {
    std::memset(request, 0, kEchoRequestSize);
    request[0] = kIcmpEchoRequest;
    request[1] = 0;
    WriteLe16(request + 4, identifier);
    std::memset(request + kEchoHeaderSize, kEchoDataByte, kEchoRequestSize - kEchoHeaderSize);
}

void StampEchoRequest(uint8_t* request, uint16_t sequence, uint32_t sendTick) {
    // The checksum field is part of the summed bytes, so the previous send's value is cleared
    // first and the new one computed last.
    WriteLe16(request + 2, 0);
    WriteLe32(request + 8, sendTick);
    WriteLe16(request + 6, sequence);
    WriteLe16(request + 2, InetChecksum(request, kEchoRequestSize));
}

int CheckEchoReply(const uint8_t* message, uint16_t identifier, uint32_t nowTick) {
    const uint8_t* icmp = message + (message[0] & 0x0F) * 4;
    if (icmp[0] != kIcmpEchoReply) return kPingNotEchoReply;
    if (ReadLe16(icmp + 4) != identifier) return kPingOtherIdentifier;
    // Unsigned subtraction survives a wrap of the tick counter: sent at 0xFFFFFFF0 and answered at
    // 0x10 gives 32 ms.
    return static_cast<int>(nowTick - ReadLe32(icmp + 8));
}

MessageVerdict ClassifyMessage(const uint8_t* message, size_t length, uint32_t source, uint32_t destination,
                               uint16_t identifier) {
    size_t headerLength = IpHeaderLength(message, length);
    // Shorter than an error report's own header: it tells nothing.
    if (headerLength == 0 || length < headerLength + kIcmpErrorHeaderSize) return MessageVerdict::Skip;
    const uint8_t* icmp = message + headerLength;
    size_t icmpLength = length - headerLength;
    uint8_t type = icmp[0];
    if (type == kIcmpEchoRequest) return MessageVerdict::Skip;
    // An error may come from a router on the way and has no identifier of its own, so the quoted
    // datagram decides. CheckEchoReply turns such an answer into kPingNotEchoReply.
    if (IsErrorReport(type)) return ClassifyErrorReport(icmp, icmpLength, destination, identifier);
    if (icmpLength < kEchoHeaderSize || ReadLe16(icmp + 4) != identifier) return MessageVerdict::Skip;
    if (type == kIcmpEchoReply && source != destination) return MessageVerdict::Skip;
    return MessageVerdict::Answer;
}

} // namespace fllping
