// PING over a raw ICMP socket of Windows Sockets.
#pragma once

#include <functional>
#include <string>

namespace fllping {

// The round-trip time to `host` (a name or a dotted IPv4 address) in milliseconds, or a negative result.
int PingHost(const std::string& host, const std::function<void()>& onShortSend);

} // namespace fllping
