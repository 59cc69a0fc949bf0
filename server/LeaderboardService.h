// The leaderboard's HTTP API over a store. Every answer is JSON; every refused request
// gets a 4xx with {"error": ...}; a store that cannot be reached gives 503. Tokens are
// only ever compared through the store's hash and never logged.
#pragma once
#include <httplib.h>

#include <string>

#include "Store.h"

namespace lb {

class LeaderboardService {
  public:
    explicit LeaderboardService(Store& store);

    // Binds the listening socket; port 0 lets the kernel choose. The bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); false if the socket failed.
    bool run();
    void stop();

    // One request through the same routes, without a socket: what the service would answer
    // to `method target` with these headers and body. Used by the fuzzer and by tests.
    httplib::Response handle(const std::string& method, const std::string& target,
                             const httplib::Headers& headers, const std::string& body);

  private:
    using Handler = void (LeaderboardService::*)(const httplib::Request&, httplib::Response&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };
    static const Route kRoutes[];

    void registerPlayer(const httplib::Request& req, httplib::Response& res);
    void renamePlayer(const httplib::Request& req, httplib::Response& res);
    void submitScore(const httplib::Request& req, httplib::Response& res);
    void readRange(const httplib::Request& req, httplib::Response& res);
    // The player id behind the request's bearer token; answers 401/503 itself if none.
    bool authenticate(const httplib::Request& req, httplib::Response& res, std::string& id);

    Store& store_;
    httplib::Server server_;
};

} // namespace lb
