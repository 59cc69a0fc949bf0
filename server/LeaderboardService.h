// The leaderboard's HTTP API over a store. Every answer is JSON; every refused request
// gets a 4xx with {"error": ...}; a store that cannot be reached gives 503. Tokens are
// only ever compared through the store's hash and never logged.
//
// The routes live in a Router the server serves; more routes (static files, other API
// versions) are added to router() before the server starts.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "RaceBoard.h"
#include "Store.h"
#include "http/HttpMessage.h"
#include "http/RateLimiter.h"
#include "http/Router.h"

namespace lb {

struct ServiceLimits {
    // Registrations per client address and submissions per player, per minute; each may
    // come in a burst of that many at once. 0: no limit.
    double registrationsPerMinute = 30;
    double submissionsPerMinute = 60;
};

// Verified scores: a score comes with its race, waits in the race board's queue for a
// verifier, and only the verifier's score enters the board of the race's physics build.
struct VerifiedBoards {
    RaceBoard* board = nullptr;
    std::string build;                                      // the physics build the service's verifiers run
    size_t maxRaceBytes = 2u << 20;                         // compressed race, after base64
    static constexpr size_t kMaxSubmissionBytes = 3u << 20; // the JSON around it
};

class LeaderboardService {
  public:
    explicit LeaderboardService(Store& store, ServiceLimits limits = {});

    // From now on a score without its race is refused, submissions answer 202 and are
    // verified, and the boards served are the verified ones. Without this call the service
    // keeps plain boards that take bare scores (a development board; never a public one).
    void verifyWith(const VerifiedBoards& boards);

    Router& router() { return router_; }
    const Router& router() const { return router_; }

    // One request through the same routes, without a socket: what the service would answer
    // to `method target` with these headers and body. Used by the fuzzer and by tests.
    HttpResponse handle(const std::string& method, const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& headers,
                        const std::string& body, const std::string& peer = "");

  private:
    void registerPlayer(const HttpRequest& req, HttpResponse& res);
    void renamePlayer(const HttpRequest& req, HttpResponse& res);
    void submitScore(const HttpRequest& req, HttpResponse& res);
    void readRange(const HttpRequest& req, HttpResponse& res);
    void health(const HttpRequest& req, HttpResponse& res);
    void submitRace(const std::string& playerId, const nlohmann::json& body, HttpResponse& res);
    void readVerifiedRange(const HttpRequest& req, HttpResponse& res, int mode, int rank, int count);
    void submissionStatus(const HttpRequest& req, HttpResponse& res);
    void entryRace(const HttpRequest& req, HttpResponse& res);
    void entryGhost(const HttpRequest& req, HttpResponse& res);
    void entryKept(const HttpRequest& req, HttpResponse& res, bool ghost);
    // The player id behind the request's bearer token; answers 401/503 itself if none.
    bool authenticate(const HttpRequest& req, HttpResponse& res, std::string& id);

    Store& store_;
    VerifiedBoards verified_;
    RateLimiter registrations_;
    RateLimiter submissions_;
    Router router_;
};

} // namespace lb
