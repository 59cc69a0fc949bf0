// The online leaderboard over HTTP with libcurl's multi interface. Nothing blocks and no
// thread is started: poll() moves every transfer on once a frame and runs the completions
// of those that finished. Each request has a bounded connect and total time. The player
// registers on their first submission; a refused connection, a timeout, a non-2xx answer
// or a body that is not the expected JSON all complete with -1.
#pragma once
#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LeaderboardTransport.h"
#include "PlayerIdentity.h"

class HttpTransport : public LeaderboardTransport {
  public:
    struct Options {
        std::string baseUrl; // e.g. "http://127.0.0.1:8080"
        long connectTimeoutMs = 5000;
        long totalTimeoutMs = 5000;
    };

    HttpTransport(const Options& options, const std::string& dataDir);
    ~HttpTransport() override;
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    PlayerIdentity& identity() { return identity_; }

    void submitScore(int mode, double result, SubmitDone done) override;
    void loadRange(int mode, int rank, int count, RangeDone done) override;
    void poll() override;

    // Readers of the service's answers, also fed straight by the fuzzer: each is false for
    // a non-2xx status or a body that is not the expected JSON, and never throws.
    static bool parseRegistration(long status, const std::string& body, std::string& id, std::string& token);
    static bool parseSubmission(long status, const std::string& body);
    static bool parseRange(long status, const std::string& body, std::vector<LeaderboardEntry>& entries);

  private:
    // status is the HTTP code, or 0 when no answer came (refused, timed out, too big).
    using Reply = std::function<void(long status, const std::string& body)>;
    struct Transfer;

    void start(const char* method, const std::string& path, const std::string& body, bool withToken,
               Reply reply);
    // Makes sure this install has an account on the board under its current name, then
    // calls next(true), or next(false) when that cannot be done.
    void withAccount(std::function<void(bool ok)> next);
    void finishRegistration(bool ok);
    void postScore(int mode, double result, bool mayRetry, SubmitDone done);

    Options options_;
    PlayerIdentity identity_;
    CURLM* multi_ = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers_;
    std::vector<Reply> notStarted_; // curl could not take them; they fail at the next poll
    bool registering_ = false;
    std::vector<std::function<void(bool)>> waitingForAccount_;
};
