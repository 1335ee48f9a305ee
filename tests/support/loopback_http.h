// A small HTTP server of the tests' own on 127.0.0.1 (an ephemeral port), for downloads over loopback. It
// serves files from memory, honours "Range: bytes=N-" unless told not to, and can be told to answer with
// an error status, to cut the connection after some body bytes, to stall before the body, or to require
// Basic authentication. Every connection is answered on a thread of its own and closed after one reply.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvt::test {

struct HttpBehaviour {
    bool ignoreRange = false;   // answer 200 with the whole file even when a range was asked for
    int status = 0;             // nonzero: answer this status with a short error page instead
    int64_t cutAfter = -1;      // close the connection after this many body bytes (once per setting)
    DWORD stallMs = 0;          // wait this long before sending the body
    int64_t bytesPerSecond = 0; // nonzero: the body trickles out at about this rate, as over a slow line
    std::string basicAuth;      // "user:password" required, else 401
    bool announceLength = true; // send Content-Length
    bool wrongRangeStart = false; // answer 206 with a Content-Range one byte past the asked start
    std::string announcedLength;  // not empty: sent as the Content-Length in place of the true one
};

struct HttpRequestSeen {
    std::string method, path, range, authorization;
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void Serve(const std::string& path, const std::string& bytes);
    // Serves a file of the given size without keeping it twice: byte i is the low byte of i * 2654435761.
    void ServePattern(const std::string& path, int64_t size);
    static std::string PatternBytes(int64_t begin, int64_t count);
    void SetBehaviour(const HttpBehaviour& behaviour);

    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const;

    // Body bytes sent so far, over all requests.
    int64_t BodyBytesSent() const { return bodySent_; }
    std::vector<HttpRequestSeen> Requests() const;

private:
    struct Resource {
        std::string bytes;
        int64_t patternSize = -1;
    };
    static DWORD WINAPI AcceptThread(void* self);
    static DWORD WINAPI ConnectionThread(void* context);
    void Answer(uintptr_t socket);
    bool SendBody(uintptr_t socket, const Resource& resource, int64_t begin, int64_t count, int64_t cutAfter,
                  int64_t bytesPerSecond);

    uintptr_t listener_;
    uint16_t port_ = 0;
    HANDLE acceptThread_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> bodySent_{0};
    std::atomic<long> openConnections_{0};
    mutable CRITICAL_SECTION lock_;
    std::map<std::string, Resource> resources_;
    HttpBehaviour behaviour_;
    std::vector<HttpRequestSeen> requests_;
    // Connections still open: closed when the server goes, so no client is left waiting on one.
    std::vector<uintptr_t> open_;
};

} // namespace kvt::test
