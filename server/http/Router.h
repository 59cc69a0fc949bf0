// The service's routing table: method and path pattern to a handler. A pattern is a path
// whose segments may be "{name}" (any one non-empty segment, handed over in params) and
// whose last segment may be "*" (the rest of the path, possibly empty). Routes without a
// "*" are tried first, in the order they were added, then the catch-alls: a path that a
// route without "*" knows is never handed to a catch-all.
//
// A path that matches a route of another method is answered 405 with Allow; a GET route
// answers HEAD too (same handler, body dropped). Each route says how large a body it takes
// and whether its handler may block (store writes, file reads), in which case the server
// runs it off its network threads.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "HttpMessage.h"

namespace lb {

enum class RouteWork {
    Quick,    // short and bounded: runs on the connection's network thread
    Blocking, // may wait (a disk commit, a file): runs in the worker pool
};

struct Route {
    std::string method;
    std::string pattern;
    std::function<void(const HttpRequest&, HttpResponse&)> handler;
    RouteWork work = RouteWork::Quick;
    size_t maxBodyBytes = 4096;
};

class Router {
  public:
    void add(Route route);

    struct Match {
        const Route* route = nullptr;
        std::vector<std::string> allowed; // methods the path has, when route is null
        std::map<std::string, std::string> params;
    };
    // HEAD matches a GET route.
    Match match(const std::string& method, const std::string& path) const;

    // Runs the request through the table: 404, 405 with Allow, 413 past the route's body
    // limit, 500 (JSON) should a handler throw. Fills req.params.
    HttpResponse handle(HttpRequest& req) const;
    // Runs a matched route's handler with the same guards (used by the server once the
    // body has arrived).
    static HttpResponse run(const Route& route, const HttpRequest& req);
    // The 404/405 answer for a path no route of this method matched.
    static HttpResponse refuse(const Match& match);

    const std::vector<Route>& routes() const { return routes_; }
    // Changes the body limit of a route added earlier; false when there is none.
    bool setBodyLimit(const std::string& method, const std::string& pattern, size_t bytes);

  private:
    std::vector<Route> routes_;
    std::vector<std::vector<std::string>> compiled_; // each route's pattern in segments
};

} // namespace lb
