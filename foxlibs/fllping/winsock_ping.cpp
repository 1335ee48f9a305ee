/*
 * Connects the ping loop to Windows Sockets. PingHost starts a session, opens a raw ICMP socket
 * with timeouts, resolves the host and hands RunPing a channel over that socket; a failure in any
 * of these steps gives kPingFailed before anything is sent. The system adds the IP header to
 * outgoing messages but leaves it on received ones, so requests start at the ICMP type and replies
 * at the IP header.
 */
#include "winsock_ping.h"

#include "ping_loop.h"

#include <winsock2.h>
#include <windows.h>

#include <cstring>

namespace fllping {
namespace {

// WSAStartup takes the major version in the low byte, so 0x0102 asks for 2.1.
constexpr WORD kWinsockVersion = 0x0102;
constexpr DWORD kReceiveTimeoutMs = kAttemptMs;
constexpr DWORD kSendTimeoutMs = 1000;

class WinsockSession {
public:
    WinsockSession() {
        WSADATA data;
        started_ = WSAStartup(kWinsockVersion, &data) == 0;
    }
    ~WinsockSession() {
        if (started_) WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool started() const { return started_; }

private:
    bool started_ = false;
};

class RawIcmpSocket {
public:
    // Timeouts work on a socket from WSASocket only when it is overlapped, so the flag must stay
    // although the calls here block.
    RawIcmpSocket() : socket_(WSASocketA(AF_INET, SOCK_RAW, IPPROTO_ICMP, nullptr, 0, WSA_FLAG_OVERLAPPED)) {}
    ~RawIcmpSocket() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    RawIcmpSocket(const RawIcmpSocket&) = delete;
    RawIcmpSocket& operator=(const RawIcmpSocket&) = delete;
    bool valid() const { return socket_ != INVALID_SOCKET; }
    SOCKET get() const { return socket_; }

    bool SetTimeouts() {
        DWORD receive = kReceiveTimeoutMs, send = kSendTimeoutMs;
        return setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receive),
                          sizeof receive) == 0 &&
               setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&send), sizeof send) == 0;
    }

private:
    SOCKET socket_;
};

// Borrows the socket without closing it, so the RawIcmpSocket must outlive the channel.
class WinsockChannel : public IcmpChannel {
public:
    WinsockChannel(SOCKET socket, const sockaddr_in& destination) : socket_(socket), destination_(destination) {}

    int Send(const uint8_t* message, size_t length) override {
        int sent = sendto(socket_, reinterpret_cast<const char*>(message), static_cast<int>(length), 0,
                          reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
        return sent == SOCKET_ERROR ? -1 : sent;
    }

    Outcome Receive(uint8_t* buffer, size_t capacity, size_t* received, uint32_t* source) override {
        sockaddr_in from{};
        int fromLength = sizeof from;
        int got = recvfrom(socket_, reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error == WSAETIMEDOUT) return Outcome::TimedOut;
            // Larger than any answer to our request: someone else's traffic, cut to the buffer.
            if (error != WSAEMSGSIZE) return Outcome::Failed;
            // The buffer was filled to its end, so its capacity is the length ClassifyMessage may
            // read.
            got = static_cast<int>(capacity);
        }
        *received = static_cast<size_t>(got);
        *source = from.sin_addr.s_addr;
        return Outcome::Message;
    }

    // Milliseconds that wrap after about 49.7 days, so ticks may be subtracted as unsigned values
    // but not compared by size.
    uint32_t Now() override { return GetTickCount(); }

private:
    SOCKET socket_;
    sockaddr_in destination_;
};

bool ResolveHost(const std::string& host, sockaddr_in* destination) {
    *destination = sockaddr_in{};
    if (const hostent* entry = gethostbyname(host.c_str())) {
        if (entry->h_length != sizeof destination->sin_addr || !entry->h_addr_list[0]) return false;
        destination->sin_family = static_cast<decltype(destination->sin_family)>(entry->h_addrtype);
        // The entry belongs to Windows Sockets and a later lookup may overwrite it, so the address
        // is copied out. The length test above guarantees 4 bytes.
        std::memcpy(&destination->sin_addr, entry->h_addr_list[0], sizeof destination->sin_addr);
        return true;
    }
    unsigned long address = inet_addr(host.c_str());
    if (address == INADDR_NONE) return false;
    destination->sin_family = AF_INET;
    destination->sin_addr.s_addr = address;
    return true;
}

} // namespace

int PingHost(const std::string& host, const std::function<void()>& onShortSend) {
    // Declaration order matters: the socket, declared later, is closed before this session's
    // WSACleanup runs.
    WinsockSession session;
    if (!session.started()) return kPingFailed;
    RawIcmpSocket socket;
    if (!socket.valid() || !socket.SetTimeouts()) return kPingFailed;
    sockaddr_in destination;
    if (!ResolveHost(host, &destination)) return kPingFailed;

    WinsockChannel channel(socket.get(), destination);
    PingTarget target;
    target.destination = destination.sin_addr.s_addr;
    // Only the low 16 bits fit the field: process 70000 pings with identifier 4464.
    target.identifier = static_cast<uint16_t>(GetCurrentProcessId());
    return RunPing(channel, target, onShortSend);
}

} // namespace fllping
