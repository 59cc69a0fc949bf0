// HTTP requests in the browser through emscripten's fetch API. The browser completes them
// between frames; poll() hands the finished ones to their replies on the next frame, so
// the transport sees the same order of events as with curl.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "HttpClient.h"

class FetchHttpClient : public HttpClient {
  public:
    FetchHttpClient();
    ~FetchHttpClient() override;
    FetchHttpClient(const FetchHttpClient&) = delete;
    FetchHttpClient& operator=(const FetchHttpClient&) = delete;

    void start(const Request& request, Reply reply) override;
    void poll() override;

    struct Finished {
        long status;
        std::string body;
        Reply reply;
    };
    // Shared with the requests in flight, which outlive a client that is torn down.
    struct Queue {
        std::vector<Finished> finished;
    };

  private:
    std::shared_ptr<Queue> queue_;
};
