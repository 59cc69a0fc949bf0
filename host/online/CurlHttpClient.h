// HTTP requests through libcurl's multi interface, moved on by poll() once a frame.
#pragma once
#include <curl/curl.h>

#include <map>
#include <memory>

#include "HttpClient.h"

class CurlHttpClient : public HttpClient {
  public:
    CurlHttpClient();
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void start(const Request& request, Reply reply) override;
    void poll() override;

  private:
    struct Transfer;
    CURLM* multi_ = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers_;
    std::vector<Reply> notStarted_; // curl could not take them; they fail at the next poll
};
