// HTTP at the byte level, for tests that send what no well-behaved client library would:
// a blocking loopback socket (optionally from another 127.x.y.z source address), raw
// bytes out, and answers parsed just enough to check status, headers and body.
#pragma once
#include <string>
#include <vector>

struct RawAnswer {
    int status = 0; // 0: no answer (closed, reset or timed out)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string header(const std::string& name) const; // "" when absent
};

class RawConnection {
  public:
    // Connects to 127.0.0.1:port from `source` (any 127/8 address); false when refused.
    bool open(int port, const std::string& source = "127.0.0.1");
    ~RawConnection();
    RawConnection() = default;
    RawConnection(RawConnection&& o) noexcept;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False when the peer is gone.
    bool send(const std::string& bytes);
    // One answer (status line, headers, Content-Length body) within timeoutMs. Answers to
    // HEAD have no body: pass head = true.
    RawAnswer read(int timeoutMs, bool head = false);
    // True when the server closed the connection (EOF or reset) within timeoutMs, with
    // nothing more to read before it.
    bool closedWithin(int timeoutMs);
    int fd() const { return fd_; }
    void close();

  private:
    int fd_ = -1;
    std::string pending_;
};

// One request on a fresh connection: the answer, then the connection is dropped.
RawAnswer rawExchange(int port, const std::string& bytes, int timeoutMs = 5000);
// A request with the usual headers around a method, target, extra header lines and body.
std::string rawRequest(const std::string& method, const std::string& target, const std::string& body = "",
                       const std::string& extraHeaders = "");
