// The requests the leaderboard's HTTP transport makes, behind the platform's HTTP stack:
// libcurl's multi interface natively, the browser's fetch in the web build. Nothing blocks:
// start() queues a request and poll(), called once a frame, runs the replies of those that
// finished, so every reply arrives on the frame-loop thread and never from inside start().
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HttpClient {
  public:
    // Bigger answers than this are not a leaderboard, unless a request allows more.
    static constexpr size_t kMaxResponseBytes = 1 << 20;
    struct Request {
        std::string method; // "GET", "POST", "PUT"
        std::string url;
        std::string body;                 // sent for every method but GET
        std::vector<std::string> headers; // "Name: value"
        long connectTimeoutMs = 5000;
        long totalTimeoutMs = 5000;
        size_t maxResponseBytes = kMaxResponseBytes; // bigger answers are cut off (status 0)
    };
    // status is the HTTP code, or 0 when no answer came (refused, timed out, too big).
    using Reply = std::function<void(long status, const std::string& body)>;

    virtual ~HttpClient() = default;
    virtual void start(const Request& request, Reply reply) = 0;
    virtual void poll() = 0;

    // The platform's client: curl natively, fetch in the browser.
    static std::unique_ptr<HttpClient> create();
};
