/*
 * Accepts connections on a loopback socket and answers one HTTP request on each, from stored or
 * computed resources and according to the current behaviour settings. The accept thread hands
 * clients to connection threads; there Answer parses the request head, copies the settings and the
 * resource under lock_, and streams the content through SendBody. lock_ guards the resources, the
 * settings, the request log and the list of open sockets, while the counters and the stop flag are
 * atomics. The destructor depends on its order: stop flag, listener, accept thread, open sockets,
 * then the wait for the connection count to reach zero before the lock goes.
 */
#include "loopback_http.h"

#include "test_support.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kvt::test {

namespace {

struct WinsockStart {
    WinsockStart() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

bool SendAll(SOCKET socket, const char* data, size_t size) {
    while (size) {
        // send may accept only part of the data, so the loop moves on by what was taken. The 1 MiB
        // limit per call keeps the size within an int.
        const int sent = send(socket, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The base64 form of "user:password" as a client sends it after "Basic ".
std::string Base64(const std::string& text) {
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        // Three bytes make 24 bits, read as four 6-bit indexes: "Man" gives 19, 22, 5, 46, which
        // is "TWFu". The unsigned casts keep bytes above 127 from spreading sign bits over their
        // neighbours.
        const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
        out += {alphabet[v >> 18 & 63], alphabet[v >> 12 & 63], alphabet[v >> 6 & 63], alphabet[v & 63]};
    }
    // Leftover bytes are padded to four characters: "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (i + 1 == text.size()) {
        const unsigned v = (unsigned char)text[i] << 16;
        out += {alphabet[v >> 18 & 63], alphabet[v >> 12 & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8;
        out += {alphabet[v >> 18 & 63], alphabet[v >> 12 & 63], alphabet[v >> 6 & 63], '='};
    }
    return out;
}

struct ConnectionContext {
    LoopbackHttpServer* server;
    SOCKET socket;
};

} // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    // A function-local static, so Winsock is started once, before the first socket call, however
    // many servers are created.
    static WinsockStart winsock;
    InitializeCriticalSection(&lock_);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0)
        throw std::runtime_error("the loopback HTTP server cannot listen");
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Stored before the thread is created, because AcceptThread reads listener_ at once.
    listener_ = listener;
    acceptThread_ = CreateThread(nullptr, 0, AcceptThread, this, 0, nullptr);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Set before the listener is closed: the close makes a blocked accept fail, and the accept
    // thread leaves its loop. Once that thread has ended, nothing more is added to open_, so the
    // shutdown loop below sees the final set of connections.
    stopping_ = true;
    closesocket(static_cast<SOCKET>(listener_));
    // The threads use this object until they end: a wait given up early would leave them reading freed
    // memory.
    if (WaitForSingleObject(acceptThread_, kHangCeilingMs) != WAIT_OBJECT_0)
        ADD_FAILURE() << "the loopback server's accept thread did not end";
    CloseHandle(acceptThread_);
    EnterCriticalSection(&lock_);
    // Shutdown wakes threads blocked in recv or send but leaves the handles valid; each
    // ConnectionThread still closes its own socket.
    for (uintptr_t socket : open_) shutdown(static_cast<SOCKET>(socket), SD_BOTH);
    LeaveCriticalSection(&lock_);
    // Connections in a stall notice the stop within their next tick.
    EXPECT_TRUE(WaitUntil([&] { return openConnections_ == 0; }, "the loopback server's connections ended"));
    DeleteCriticalSection(&lock_);
}

void LoopbackHttpServer::Serve(const std::string& path, const std::string& bytes) {
    EnterCriticalSection(&lock_);
    resources_[path] = Resource{bytes, -1};
    LeaveCriticalSection(&lock_);
}

void LoopbackHttpServer::ServePattern(const std::string& path, int64_t size) {
    EnterCriticalSection(&lock_);
    // A patternSize of zero or more marks a computed resource; Serve stores -1 to mark one with
    // real bytes.
    resources_[path] = Resource{"", size};
    LeaveCriticalSection(&lock_);
}

std::string LoopbackHttpServer::PatternBytes(int64_t begin, int64_t count) {
    std::string bytes(static_cast<size_t>(count), '\0');
    // Each byte depends only on its absolute offset, so a resumed download gets the same bytes as
    // a full one. Offset 1 gives 0xB1 and offset 2 gives 0x62, whichever request asks for them.
    for (int64_t i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint64_t>(begin + i) * 2654435761u);
    return bytes;
}

void LoopbackHttpServer::SetBehaviour(const HttpBehaviour& behaviour) {
    EnterCriticalSection(&lock_);
    behaviour_ = behaviour;
    LeaveCriticalSection(&lock_);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequestSeen> LoopbackHttpServer::Requests() const {
    EnterCriticalSection(&lock_);
    std::vector<HttpRequestSeen> copy = requests_;
    LeaveCriticalSection(&lock_);
    return copy;
}

DWORD WINAPI LoopbackHttpServer::AcceptThread(void* self) {
    auto* server = static_cast<LoopbackHttpServer*>(self);
    while (!server->stopping_) {
        const SOCKET client = accept(static_cast<SOCKET>(server->listener_), nullptr, nullptr);
        if (client == INVALID_SOCKET) break;
        // Counted before the connection thread exists, so the destructor cannot see zero while a
        // client is between accept and its thread.
        ++server->openConnections_;
        EnterCriticalSection(&server->lock_);
        server->open_.push_back(client);
        LeaveCriticalSection(&server->lock_);
        HANDLE thread = CreateThread(nullptr, 0, ConnectionThread, new ConnectionContext{server, client}, 0, nullptr);
        if (thread) CloseHandle(thread);
        else {
            closesocket(client);
            --server->openConnections_;
        }
    }
    return 0;
}

DWORD WINAPI LoopbackHttpServer::ConnectionThread(void* context) {
    auto* connection = static_cast<ConnectionContext*>(context);
    LoopbackHttpServer* server = connection->server;
    // An exception leaving a thread function would end the whole test program. A range such as
    // "bytes=abc-" makes std::stoll throw, for example; the client then only sees the connection
    // close.
    try {
        server->Answer(connection->socket);
    } catch (...) {
    }
    shutdown(connection->socket, SD_SEND);
    // The socket is removed from the list and closed under one lock, so the destructor cannot call
    // shutdown on a handle that is already closed and perhaps reused.
    EnterCriticalSection(&server->lock_);
    std::erase(server->open_, static_cast<uintptr_t>(connection->socket));
    closesocket(connection->socket);
    LeaveCriticalSection(&server->lock_);
    // Comes after this thread's last use of the server, because the destructor may finish as soon
    // as the count is zero.
    --server->openConnections_;
    delete connection;
    return 0;
}

bool LoopbackHttpServer::SendBody(uintptr_t socket, const Resource& resource, int64_t begin, int64_t count,
                                  int64_t cutAfter, int64_t bytesPerSecond) {
    const SOCKET s = static_cast<SOCKET>(socket);
    // The headers have already announced the full length, so a cut leaves the client with fewer
    // bytes than promised. A negative cutAfter, or one not below count, changes nothing.
    if (cutAfter >= 0 && cutAfter < count) count = cutAfter;
    // A slow line sends a twentieth of its rate every 50 ms.
    constexpr DWORD kTrickleMs = 50;
    // At 1000 bytes per second a chunk is 50 bytes; rates below 20 still send one byte at a time.
    // Without a limit chunks are 64 KiB.
    const int64_t chunkSize = bytesPerSecond > 0 ? std::max<int64_t>(1, bytesPerSecond / 20) : int64_t{1} << 16;
    std::string chunk;
    for (int64_t offset = 0; offset < count && !stopping_; offset += chunkSize) {
        if (bytesPerSecond > 0 && offset > 0) Sleep(kTrickleMs);
        const int64_t size = std::min(chunkSize, count - offset);
        bool sent;
        if (resource.patternSize >= 0) {
            // Computed chunk by chunk, so a very large pattern resource is not held in memory as a
            // whole.
            chunk = PatternBytes(begin + offset, size);
            sent = SendAll(s, chunk.data(), chunk.size());
        } else {
            sent = SendAll(s, resource.bytes.data() + begin + offset, static_cast<size_t>(size));
        }
        if (!sent) return false;
        bodySent_ += size;
    }
    return true;
}

void LoopbackHttpServer::Answer(uintptr_t socketValue) {
    const SOCKET s = static_cast<SOCKET>(socketValue);
    // A client that stopped reading must not hold a connection thread for ever.
    const DWORD sendTimeoutMs = 5000;
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeoutMs), sizeof sendTimeoutMs);
    std::string head;
    char buffer[4096];
    // The head may arrive in several pieces, so reading goes on until the blank line or 64 KiB. A
    // client that closes earlier gets no reply and is not recorded.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int got = recv(s, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        head.append(buffer, static_cast<size_t>(got));
    }
    HttpRequestSeen seen;
    const size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    // "GET /a.bin HTTP/1.1" has its first blank at 3, which gives the method "GET" and the path
    // "/a.bin".
    const size_t firstBlank = requestLine.find(' ');
    seen.method = requestLine.substr(0, firstBlank);
    seen.path = requestLine.substr(firstBlank + 1, requestLine.find(' ', firstBlank + 1) - firstBlank - 1);
    for (size_t at = lineEnd + 2; at < head.size();) {
        const size_t end = head.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        const std::string line = head.substr(at, end - at);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            // Header names are compared in lower case because HTTP ignores their case; values keep
            // theirs, since base64 credentials depend on it.
            const std::string name = Lower(Trim(line.substr(0, colon)));
            const std::string value = Trim(line.substr(colon + 1));
            if (name == "range") seen.range = value;
            if (name == "authorization") seen.authorization = value;
        }
        at = end + 2;
    }

    EnterCriticalSection(&lock_);
    requests_.push_back(seen);
    // Copied before the reset below, so this request is still cut. Both happen under one lock, so
    // two parallel requests cannot take the same cut; a HEAD request leaves it for the next GET.
    HttpBehaviour behaviour = behaviour_;
    // A cut happens once: the next request (the resume) is answered in full.
    if (behaviour_.cutAfter >= 0 && seen.method == "GET") behaviour_.cutAfter = -1;
    const auto found = resources_.find(seen.path);
    const bool exists = found != resources_.end();
    // A copy, so the body is sent without holding the lock and a later Serve on the same path does
    // not disturb it.
    const Resource resource = exists ? found->second : Resource{};
    LeaveCriticalSection(&lock_);

    auto reply = [&](int status, const std::string& reason, const std::string& extra, const std::string& body) {
        std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\n" +
                           extra + "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n";
        if (seen.method != "HEAD") text += body;
        SendAll(s, text.data(), text.size());
    };

    // The checks run in a fixed order: credentials, then the forced status, then whether the path
    // exists. A request without valid credentials therefore gets 401 even when another status is
    // set.
    if (!behaviour.basicAuth.empty() && seen.authorization != "Basic " + Base64(behaviour.basicAuth)) {
        reply(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"media\"\r\n", "<html>401</html>");
        return;
    }
    if (behaviour.status) {
        reply(behaviour.status, behaviour.status == 404 ? "Not Found" : "Server Error", "",
              "<html><body>error " + std::to_string(behaviour.status) + "</body></html>");
        return;
    }
    if (!exists) {
        reply(404, "Not Found", "", "<html><body>not found</body></html>");
        return;
    }
    const int64_t size = resource.patternSize >= 0 ? resource.patternSize : static_cast<int64_t>(resource.bytes.size());
    int64_t begin = 0;
    bool partial = false;
    if (!seen.range.empty() && !behaviour.ignoreRange) {
        const std::string range = Lower(seen.range);
        if (range.rfind("bytes=", 0) == 0) {
            const std::string byteRange = range.substr(6);
            const size_t dash = byteRange.find('-');
            // Only a single range with a start counts as partial. "bytes=-5" and lists with a
            // comma fall through to a 200 with the whole resource.
            if (dash != std::string::npos && dash > 0 && byteRange.find(',') == std::string::npos) {
                begin = std::stoll(byteRange.substr(0, dash));
                partial = true;
            }
        }
    }
    // No byte is left to send from this start; an empty resource asked for "bytes=0-" ends here
    // too.
    if (partial && begin >= size) {
        reply(416, "Range Not Satisfiable", "Content-Range: bytes */" + std::to_string(size) + "\r\n", "");
        return;
    }
    const int64_t count = size - begin;
    std::string head200 = std::string("HTTP/1.1 ") + (partial ? "206 Partial Content" : "200 OK") +
                          "\r\nConnection: close\r\nContent-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n";
    if (behaviour.announceLength)
        head200 += "Content-Length: " +
                   (behaviour.announcedLength.empty() ? std::to_string(count) : behaviour.announcedLength) + "\r\n";
    // The last position is inclusive: a 250-byte resource asked for "bytes=100-" sends 150 bytes
    // and "bytes 100-249/250".
    if (partial)
        head200 += "Content-Range: bytes " + std::to_string(begin + (behaviour.wrongRangeStart ? 1 : 0)) + "-" +
                   std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
    head200 += "\r\n";
    if (!SendAll(s, head200.data(), head200.size())) return;
    if (seen.method == "HEAD") return;
    // The headers are already out, so the client holds a response and waits for its body. Sleeping
    // in 50 ms steps lets a stop end the stall early.
    for (DWORD waited = 0; waited < behaviour.stallMs && !stopping_; waited += 50) Sleep(50);
    SendBody(socketValue, resource, begin, count, behaviour.cutAfter, behaviour.bytesPerSecond);
}

} // namespace kvt::test
