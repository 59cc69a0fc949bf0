/*
 * Splits each pattern into segments once, when its route is added, then splits a request path the
 * same way and compares the two piece by piece. match() finds a route or collects the methods the
 * path does take, and handle() turns that into a refusal or a handler call. The split patterns sit
 * in a vector parallel to the routes, so both must grow together. A match points into the route
 * vector, so a later add() can leave it dangling.
 */
#include "Router.h"

#include <algorithm>
#include <string_view>

namespace lb {

namespace {

// The segments of a path that starts with '/': "/v1/scores" -> {"v1", "scores"}.
std::vector<std::string_view> segments(std::string_view path) {
    // Empty segments count: "/" gives {""} and "/a/" gives {"a", ""}, so "/a/" does not match the
    // pattern "/a". The views point into the path, which must outlive them.
    std::vector<std::string_view> out;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool matches(const std::vector<std::string>& want, const std::string& path,
             const std::vector<std::string_view>& got, std::map<std::string, std::string>& params) {
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string& w = want[i];
        if (w == "*" && i + 1 == want.size()) {
            size_t offset = i < got.size() ? static_cast<size_t>(got[i].data() - path.data()) : path.size();
            params["*"] = path.substr(offset);
            return true;
        }
        if (i >= got.size())
            return false;
        if (w.size() > 2 && w.front() == '{' && w.back() == '}') {
            if (got[i].empty())
                return false;
            params[w.substr(1, w.size() - 2)] = std::string(got[i]);
        } else if (w != got[i]) {
            return false;
        }
    }
    return want.size() == got.size();
}

} // namespace

void Router::add(Route route) {
    std::vector<std::string> compiled;
    for (std::string_view part : segments(route.pattern))
        compiled.emplace_back(part);
    compiled_.push_back(std::move(compiled));
    routes_.push_back(std::move(route));
}

Router::Match Router::match(const std::string& method, const std::string& path) const {
    Match m;
    if (path.empty() || path[0] != '/')
        return m;
    const std::vector<std::string_view> got = segments(path);
    // Routes without a wildcard first: a path one of them knows is theirs, so a wrong
    // method there is 405 even when a catch-all would take the path.
    for (bool wildcards : {false, true}) {
        for (size_t k = 0; k < routes_.size(); ++k) {
            const Route& r = routes_[k];
            bool wildcard = !compiled_[k].empty() && compiled_[k].back() == "*";
            if (wildcard != wildcards)
                continue;
            // Fresh for each route, since a failed match may already have stored some parameters.
            std::map<std::string, std::string> params;
            if (!matches(compiled_[k], path, got, params))
                continue;
            if (r.method == method || (method == "HEAD" && r.method == "GET")) {
                m.route = &r;
                m.params = std::move(params);
                m.allowed.clear();
                return m;
            }
            if (std::find(m.allowed.begin(), m.allowed.end(), r.method) == m.allowed.end())
                m.allowed.push_back(r.method);
            if (r.method == "GET" && std::find(m.allowed.begin(), m.allowed.end(), "HEAD") == m.allowed.end())
                m.allowed.push_back("HEAD");
        }
        if (!m.allowed.empty())
            return m;
    }
    return m;
}

HttpResponse Router::refuse(const Match& match) {
    if (match.allowed.empty())
        return jsonError(404, "no such endpoint");
    HttpResponse res = jsonError(405, "method not allowed");
    std::string allow;
    for (const std::string& m : match.allowed)
        allow += (allow.empty() ? "" : ", ") + m;
    res.setHeader("Allow", allow);
    return res;
}

HttpResponse Router::run(const Route& route, const HttpRequest& req) {
    if (req.body.size() > route.maxBodyBytes)
        return jsonError(413, "request body too large");
    HttpResponse res;
    try {
        route.handler(req, res);
    } catch (const std::exception&) {
        // Replaces the whole response, so nothing the handler wrote before throwing is kept.
        res = jsonError(500, "internal error");
    }
    if (req.method == "HEAD") {
        // The length is taken before the body is dropped, so it still tells what GET would have
        // sent.
        res.headLength = static_cast<long long>(res.body.size());
        res.body.clear();
    }
    return res;
}

HttpResponse Router::handle(HttpRequest& req) const {
    Match m = match(req.method, req.path);
    if (!m.route)
        return refuse(m);
    req.params = std::move(m.params);
    return run(*m.route, req);
}

bool Router::setBodyLimit(const std::string& method, const std::string& pattern, size_t bytes) {
    // Compares the pattern's text, not the paths it matches, and changes the first such route.
    for (Route& r : routes_)
        if (r.method == method && r.pattern == pattern) {
            r.maxBodyBytes = bytes;
            return true;
        }
    return false;
}

} // namespace lb
