#include "LeaderboardService.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

#include "InputRules.h"

namespace lb {

using nlohmann::json;

namespace {

void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Replace, not throw, should a stored name ever hold bytes that are not UTF-8.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void fail(httplib::Response& res, int status, const std::string& message) {
    reply(res, status, json{{"error", message}});
}

// Answers 503/401/400 for a store failure; true when the status was Ok.
bool storeOk(StoreStatus status, httplib::Response& res) {
    switch (status) {
    case StoreStatus::Ok:
        return true;
    case StoreStatus::Unavailable:
        fail(res, 503, "leaderboard store unavailable");
        return false;
    case StoreStatus::NotFound:
        fail(res, 401, "unknown player");
        return false;
    case StoreStatus::Invalid:
        fail(res, 400, "rejected by the store");
        return false;
    }
    return false;
}

// The body as a JSON object, or false after answering 400.
bool parseObject(const httplib::Request& req, httplib::Response& res, json& out) {
    out = json::parse(req.body, nullptr, false);
    if (out.is_discarded()) {
        fail(res, 400, "body is not valid JSON");
        return false;
    }
    if (!out.is_object()) {
        fail(res, 400, "body must be a JSON object");
        return false;
    }
    return true;
}

bool nameField(const json& body, httplib::Response& res, std::string& name) {
    auto it = body.find("name");
    if (it == body.end() || !it->is_string()) {
        fail(res, 400, "name must be a string");
        return false;
    }
    name = it->get<std::string>();
    std::string error;
    if (!InputRules::validName(name, error)) {
        fail(res, 400, error);
        return false;
    }
    return true;
}

// Reads mode, rank and count from the raw query: each exactly once, as a plain integer.
// httplib's own parameter map accepts repeated keys and values holding '=', which would
// let "mode=0&mode=7" or "mode=0 OR 1=1" through as something else.
bool rangeQuery(const httplib::Request& req, httplib::Response& res, long long& mode, long long& rank,
                long long& count) {
    std::map<std::string, std::string> seen;
    size_t q = req.target.find('?');
    std::string query = q == std::string::npos ? "" : req.target.substr(q + 1);
    size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq);
        if (key == "mode" || key == "rank" || key == "count") {
            if (eq == std::string::npos || pair.find('=', eq + 1) != std::string::npos || seen.count(key)) {
                fail(res, 400, "query parameter " + key + " must appear once as " + key + "=N");
                return false;
            }
            seen[key] = pair.substr(eq + 1);
        }
        start = end + 1;
    }
    struct Want {
        const char* key;
        long long* out;
    } wants[] = {{"mode", &mode}, {"rank", &rank}, {"count", &count}};
    for (const Want& w : wants) {
        auto it = seen.find(w.key);
        if (it == seen.end()) {
            fail(res, 400, std::string("missing query parameter ") + w.key);
            return false;
        }
        if (!InputRules::parseInteger(it->second, *w.out)) {
            fail(res, 400, std::string(w.key) + " must be an integer");
            return false;
        }
    }
    return true;
}

} // namespace

// One table feeds both the socket server and handle(), so the two cannot drift apart.
const LeaderboardService::Route LeaderboardService::kRoutes[] = {
    {"POST", "/v1/players", &LeaderboardService::registerPlayer},
    {"PUT", "/v1/players/me", &LeaderboardService::renamePlayer},
    {"POST", "/v1/scores", &LeaderboardService::submitScore},
    {"GET", "/v1/scores", &LeaderboardService::readRange},
};

LeaderboardService::LeaderboardService(Store& store) : store_(store) {
    server_.set_payload_max_length(InputRules::kMaxBodyBytes);
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);
    for (const Route& route : kRoutes) {
        Handler handler = route.handler;
        auto call = [this, handler](const httplib::Request& q, httplib::Response& r) {
            (this->*handler)(q, r);
        };
        const std::string method = route.method;
        if (method == "POST")
            server_.Post(route.path, call);
        else if (method == "PUT")
            server_.Put(route.path, call);
        else
            server_.Get(route.path, call);
    }
    // Answers httplib produces itself (unknown route, body too large, bad request line)
    // still get a JSON body.
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            std::string message = res.status == 404   ? "no such endpoint"
                                  : res.status == 413 ? "request body too large"
                                                      : "request refused";
            res.set_content(json{{"error", message}}.dump(), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        fail(res, 500, "internal error");
    });
}

int LeaderboardService::bind(const std::string& host, int port) {
    if (port == 0)
        return server_.bind_to_any_port(host);
    return server_.bind_to_port(host, port) ? port : -1;
}

bool LeaderboardService::run() {
    return server_.listen_after_bind();
}

void LeaderboardService::stop() {
    server_.stop();
}

httplib::Response LeaderboardService::handle(const std::string& method, const std::string& target,
                                             const httplib::Headers& headers, const std::string& body) {
    httplib::Request req;
    req.method = method;
    req.target = target;
    req.path = target.substr(0, target.find('?'));
    req.headers = headers;
    req.body = body;
    httplib::Response res;
    if (body.size() > InputRules::kMaxBodyBytes) {
        fail(res, 413, "request body too large");
        return res;
    }
    for (const Route& route : kRoutes) {
        if (method != route.method || req.path != route.path)
            continue;
        try {
            (this->*route.handler)(req, res);
        } catch (const std::exception&) {
            fail(res, 500, "internal error");
        }
        return res;
    }
    fail(res, 404, "no such endpoint");
    return res;
}

bool LeaderboardService::authenticate(const httplib::Request& req, httplib::Response& res, std::string& id) {
    const std::string prefix = "Bearer ";
    std::string header = req.get_header_value("Authorization");
    if (header.compare(0, prefix.size(), prefix) != 0 || header.size() == prefix.size()) {
        fail(res, 401, "missing bearer token");
        return false;
    }
    StoreStatus status = store_.playerForToken(header.substr(prefix.size()), id);
    if (status == StoreStatus::NotFound) {
        fail(res, 401, "wrong token");
        return false;
    }
    return storeOk(status, res);
}

void LeaderboardService::registerPlayer(const httplib::Request& req, httplib::Response& res) {
    json body;
    std::string name;
    if (!parseObject(req, res, body) || !nameField(body, res, name))
        return;
    std::string id, token;
    if (!storeOk(store_.registerPlayer(name, id, token), res))
        return;
    reply(res, 201, json{{"id", id}, {"token", token}});
}

void LeaderboardService::renamePlayer(const httplib::Request& req, httplib::Response& res) {
    std::string id;
    if (!authenticate(req, res, id))
        return;
    json body;
    std::string name;
    if (!parseObject(req, res, body) || !nameField(body, res, name))
        return;
    if (!storeOk(store_.renamePlayer(id, name), res))
        return;
    reply(res, 200, json{{"id", id}, {"name", name}});
}

void LeaderboardService::submitScore(const httplib::Request& req, httplib::Response& res) {
    std::string id;
    if (!authenticate(req, res, id))
        return;
    json body;
    if (!parseObject(req, res, body))
        return;
    auto mode = body.find("mode");
    auto result = body.find("result");
    if (mode == body.end() || !mode->is_number_integer()) {
        fail(res, 400, "mode must be an integer");
        return;
    }
    if (result == body.end() || !result->is_number()) {
        fail(res, 400, "result must be a number");
        return;
    }
    std::string error;
    // An unsigned value too large for long long is not 0 or 1 either.
    long long modeValue =
        mode->is_number_unsigned() && mode->get<unsigned long long>() > 1 ? -1 : mode->get<long long>();
    double resultValue = result->get<double>();
    if (!InputRules::validMode(modeValue, error) || !InputRules::validResult(resultValue, error)) {
        fail(res, 400, error);
        return;
    }
    bool improved = false;
    double best = 0;
    if (!storeOk(store_.submit(id, static_cast<int>(modeValue), resultValue, improved, best), res))
        return;
    reply(res, 200, json{{"improved", improved}, {"best", best}});
}

void LeaderboardService::readRange(const httplib::Request& req, httplib::Response& res) {
    long long mode = 0, rank = 0, count = 0;
    if (!rangeQuery(req, res, mode, rank, count))
        return;
    std::string error;
    if (!InputRules::validMode(mode, error)) {
        fail(res, 400, error);
        return;
    }
    if (rank < 1 || rank > 1000000000) {
        fail(res, 400, "rank must be from 1 to 1000000000");
        return;
    }
    if (count < 1) {
        fail(res, 400, "count must be at least 1");
        return;
    }
    if (count > InputRules::kMaxCount)
        count = InputRules::kMaxCount;
    std::vector<RankedEntry> entries;
    if (!storeOk(
            store_.range(static_cast<int>(mode), static_cast<int>(rank), static_cast<int>(count), entries),
            res))
        return;
    json scores = json::array();
    for (const RankedEntry& e : entries)
        scores.push_back({{"rank", e.rank}, {"name", e.name}, {"result", e.result}, {"mode", e.mode}});
    reply(res, 200, json{{"scores", scores}});
}

} // namespace lb
