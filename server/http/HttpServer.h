// The leaderboard's HTTP/1.1 server on Boost.Beast and Boost.Asio: a pool of io_contexts,
// one thread each, sharing the accepted connections; every connection is asynchronous, so
// an idle or slow client holds no thread. Keep-alive, TCP_NODELAY, and each answer goes
// out in one write.
//
// What a client gets for what it sends:
//   - a request head that does not arrive within headTimeout, or a body within
//     bodyTimeout (plus its length at 32 KiB/s), or a keep-alive connection with no new
//     request within idleTimeout: the connection is closed;
//   - a request line past maxUrlBytes: 414; a head past maxHeaderBytes or maxHeaderCount
//     fields: 431; a body past the route's limit, whatever its framing (announced length
//     or chunks): 413, and nothing past the limit is read into memory;
//   - Content-Length repeated, negative, a list, or together with Transfer-Encoding, a
//     transfer coding other than chunked, a malformed head: 400;
//   - unknown path 404, known path with another method 405 with Allow.
// Each of these answers carries {"error": ...}. Past maxConnections open connections in
// all, or maxPerAddress from one address, new connections are closed at once.
//
// drain() (SIGTERM by default) stops accepting, closes idle connections, lets requests in
// flight finish with "Connection: close", and then run() returns.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "AccessLog.h"
#include "Router.h"

namespace lb {

struct HttpLimits {
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxHeaderCount = 64;
    size_t maxUrlBytes = 2048;
    double headTimeout = 5;  // seconds from a request's first byte to the end of its head
    double bodyTimeout = 10; // seconds for the body once the head is in, plus the time
                             // its length takes at minBodyBytesPerSecond
    double minBodyBytesPerSecond = 32 * 1024;
    double idleTimeout = 30; // seconds a keep-alive connection may wait for a request
    double writeTimeout = 10;
    size_t maxConnections = 20000;
    size_t maxPerAddress = 512;
    double drainTimeout = 10; // seconds drain() waits for requests in flight
};

struct HttpServerConfig {
    HttpLimits limits;
    int ioThreads = 0; // 0: one per core
    int workers = 64;  // threads for Blocking routes
    // Blocking requests waiting for a worker beyond which new ones are answered 503 at once.
    size_t maxQueuedRequests = 10000;
};

class HttpServer {
  public:
    // The router must outlive the server. The log may be null (no access log).
    HttpServer(const Router& router, HttpServerConfig config, AccessLog* log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; port 0 lets the kernel choose. The bound port, or -1 with a message.
    int bind(const std::string& host, int port, std::string& error);
    // Serves until drained. With handleSignals, SIGTERM and SIGINT start the drain.
    void run(bool handleSignals);
    // Thread-safe; may be called more than once.
    void drain();

    // Open connections now (for tests and the health of the service).
    size_t openConnections() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace lb
