// The service's routing table: patterns with named segments and a catch-all, 404 and 405
// with Allow, HEAD answered by a GET route, and the route's own body limit.
#include <gtest/gtest.h>

#include "http/Router.h"

namespace {

// Builds the table that the main test sends its requests through. The catch-all also matches the
// /v1 GET paths, so the test shows that the specific routes win over it here.
lb::Router table() {
    lb::Router r;
    auto echo = [](const char* name) {
        // Each handler writes its own route name and the captured segments into the body, which is
        // how the test learns who answered. Capturing name as a pointer is enough, since the
        // callers pass string literals that outlive the router.
        return [name](const lb::HttpRequest& q, lb::HttpResponse& res) {
            nlohmann::json params = nlohmann::json::object();
            for (const auto& [k, v] : q.params)
                params[k] = v;
            res = lb::jsonResponse(200, {{"route", name}, {"params", params}});
        };
    };
    // The test compares Allow as an exact string, "POST, GET, HEAD", which follows the order in
    // which these two routes are added.
    r.add({"POST", "/v1/scores", echo("submit"), lb::RouteWork::Blocking, 16});
    r.add({"GET", "/v1/scores", echo("range")});
    r.add({"GET", "/v1/submissions/{id}", echo("submission")});
    r.add({"GET", "/v1/boards/{build}/scores/{mode}", echo("board")});
    r.add({"GET", "/*", echo("files")});
    // Stands for a handler that fails: the exception must not leave handle but come back as a 500
    // with a JSON error.
    r.add({"PUT", "/v1/throws",
           [](const lb::HttpRequest&, lb::HttpResponse&) { throw std::runtime_error("x"); }});
    return r;
}

struct RouteCase {
    const char* method;
    const char* target;
    int status;
    const char* route;  // expected handler, "" for a refusal
    const char* params; // JSON of the params, or the Allow header for 405
};

} // namespace

// "/v1/submissions/" lands on the catch-all because {id} does not match an empty segment, and the
// "*" parameter then holds the path without its leading slash. A POST to /index.html gets 405, not
// 404, since the path does match a route, only under another method.
TEST(Router, SendsEachRequestToItsRouteOrRefusesIt) {
    const lb::Router router = table();
    const RouteCase cases[] = {
        {"GET", "/v1/scores?mode=0", 200, "range", "{}"},
        {"POST", "/v1/scores", 200, "submit", "{}"},
        {"HEAD", "/v1/scores", 200, "range", "{}"},
        {"DELETE", "/v1/scores", 405, "", "POST, GET, HEAD"},
        {"GET", "/v1/submissions/abc123", 200, "submission", R"({"id":"abc123"})"},
        {"POST", "/v1/submissions/abc123", 405, "", "GET, HEAD"},
        {"GET", "/v1/submissions/", 200, "files", R"({"*":"v1/submissions/"})"},
        {"GET", "/v1/boards/b7/scores/1", 200, "board", R"({"build":"b7","mode":"1"})"},
        {"GET", "/game/app.wasm", 200, "files", R"({"*":"game/app.wasm"})"},
        {"GET", "/", 200, "files", R"({"*":""})"},
        {"POST", "/index.html", 405, "", "GET, HEAD"},
        {"PUT", "/v1/throws", 500, "", ""},
    };
    for (const RouteCase& c : cases) {
        lb::HttpRequest req;
        req.method = c.method;
        req.setTarget(c.target);
        lb::HttpResponse res = router.handle(req);
        EXPECT_EQ(res.status, c.status) << c.method << " " << c.target;
        // With exceptions turned off, a body that is not JSON gives a discarded value. The empty
        // body of a HEAD answer therefore does no harm before the HEAD branch below.
        nlohmann::json body = nlohmann::json::parse(res.body, nullptr, false);
        // Wrapped in std::string because comparing two const char pointers with == would compare
        // addresses, not text.
        if (std::string(c.route).empty()) {
            EXPECT_TRUE(body.is_object() && body.contains("error")) << c.target << ": " << res.body;
            if (c.status == 405) {
                EXPECT_EQ(res.header("Allow"), c.params) << c.method << " " << c.target;
            }
            continue;
        }
        // A HEAD answer has no body to name its route, so only the status, the empty body and a
        // nonzero headLength can be checked.
        if (std::string(c.method) == "HEAD") {
            EXPECT_TRUE(res.body.empty());
            EXPECT_GT(res.headLength, 0);
            continue;
        }
        EXPECT_EQ(body.value("route", ""), c.route) << c.target;
        EXPECT_EQ(body["params"], nlohmann::json::parse(c.params)) << c.target;
    }
}

TEST(Router, WithoutACatchAllUnknownPathsAre404AndBodiesPastTheRouteLimit413) {
    lb::Router router;
    router.add({"POST", "/v1/scores",
                [](const lb::HttpRequest&, lb::HttpResponse& res) { res = lb::jsonResponse(200, {}); },
                lb::RouteWork::Blocking, 16});
    lb::HttpRequest unknown;
    unknown.method = "GET";
    unknown.setTarget("/v1/nothing");
    EXPECT_EQ(router.handle(unknown).status, 404);
    lb::HttpRequest big;
    big.method = "POST";
    big.setTarget("/v1/scores");
    // The route's limit is 16 bytes: 17 is refused and exactly 16 passes.
    big.body = std::string(17, 'x');
    EXPECT_EQ(router.handle(big).status, 413);
    big.body = std::string(16, 'x');
    EXPECT_EQ(router.handle(big).status, 200);
}
