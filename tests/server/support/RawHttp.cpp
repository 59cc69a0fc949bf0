/*
 * Speaks HTTP/1.1 over a plain blocking socket, sending the bytes exactly as given.
 * RawConnection::read takes one answer at a time from pending_, which holds whatever has been
 * received but not yet used, so several answers on one connection come out in order even if they
 * arrived together. closedWithin adds to the same buffer while it waits for the end. rawRequest
 * builds well-formed text and rawExchange wraps open, send and read for a single answer.
 */
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

// The casts matter: tolower is undefined for negative values, which a plain char above 127 can
// have.
bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// With a repeated header the first one wins; the others can be seen only in headers.
std::string RawAnswer::header(const std::string& name) const {
    for (const auto& h : headers)
        if (iequal(h.first, name))
            return h.second;
    return {};
}

RawConnection::RawConnection(RawConnection&& o) noexcept : fd_(o.fd_), pending_(std::move(o.pending_)) {
    // Without this both objects would close the same descriptor, and the second close could hit an
    // unrelated one that reused the number.
    o.fd_ = -1;
}

RawConnection::~RawConnection() {
    close();
}

void RawConnection::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool RawConnection::open(int port, const std::string& source) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    int one = 1;
    // Sends small pieces at once instead of holding them back to merge them, which matters to a
    // test that sends a request bit by bit.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    // The source port stays 0, so the kernel picks one and only the address is fixed.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close();
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close();
        return false;
    }
    return true;
}

// Loops because the kernel may take only part of the bytes. True means they were all handed to the
// kernel, not that the server has read them. MSG_NOSIGNAL turns a write to a closed peer into a
// false result instead of a SIGPIPE that would end the test program.
bool RawConnection::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

RawAnswer RawConnection::read(int timeoutMs, bool head) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers head and body together, so a server that trickles bytes cannot stretch
    // the wait with each piece.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    RawAnswer a;
    // Adds one batch of received bytes to pending_; false on timeout, end of stream or error,
    // which the callers treat alike.
    auto fill = [&]() {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || fd_ < 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        pending_.append(buf, static_cast<size_t>(n));
        return true;
    };
    size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
        if (!fill())
            return a;
    std::string headText = pending_.substr(0, end);
    pending_.erase(0, end + 4);
    size_t lineEnd = headText.find("\r\n");
    std::string statusLine = headText.substr(0, lineEnd);
    size_t space = statusLine.find(' ');
    if (space == std::string::npos)
        return a;
    // In "HTTP/1.1 404 Not Found" the first space is at index 8, so the number is read from index
    // 9 and gives 404.
    int status = std::atoi(statusLine.c_str() + space + 1);
    size_t pos = lineEnd == std::string::npos ? headText.size() : lineEnd + 2;
    while (pos < headText.size()) {
        size_t next = headText.find("\r\n", pos);
        if (next == std::string::npos)
            next = headText.size();
        std::string line = headText.substr(pos, next - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            a.headers.emplace_back(line.substr(0, colon), value);
        }
        pos = next + 2;
    }
    // These answers carry no body even if Content-Length names one, so waiting for it would run
    // into the timeout. A 1xx answer is returned by itself and the final one is left for the next
    // read. A missing Content-Length counts as 0.
    size_t length = head || status == 304 || status == 204 || status < 200
                        ? 0
                        : static_cast<size_t>(std::atoll(a.header("Content-Length").c_str()));
    while (pending_.size() < length)
        if (!fill())
            return a;
    // With length 5 and "helloHTTP/1.1 200" pending, the body is "hello" and the rest stays for
    // the next read.
    a.body = pending_.substr(0, length);
    pending_.erase(0, length);
    // Set last, so an answer whose body never came in full keeps status 0, even though its headers
    // are filled in.
    a.status = status;
    return a;
}

bool RawConnection::closedWithin(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        // Once time is up the wait is clamped to 0, since a negative timeout would make poll wait
        // forever; a close that has already arrived is still noticed.
        if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0)
            return false;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n < 0)
            return false;
        // Data ahead of the close is kept for a later read, and the wait for the end goes on.
        pending_.append(buf, static_cast<size_t>(n));
    }
}

RawAnswer rawExchange(int port, const std::string& bytes, int timeoutMs) {
    RawConnection c;
    if (!c.open(port))
        return {};
    c.send(bytes); // the server may refuse before it has all of it
    return c.read(timeoutMs);
}

// Each line in extraHeaders must bring its own "\r\n", as it is pasted in before the next header.
// POST and PUT state a length even for an empty body, as "Content-Length: 0".
std::string rawRequest(const std::string& method, const std::string& target, const std::string& body,
                       const std::string& extraHeaders) {
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
    if (!body.empty() || method == "POST" || method == "PUT")
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}
