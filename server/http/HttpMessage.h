// A request as the leaderboard's handlers see it and the answer they give, independent of
// the socket layer, so routes can be run straight from tests and the fuzzer.
#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lb {

struct HttpRequest {
    std::string method; // as sent, e.g. "GET"
    std::string target; // path and query as sent
    std::string path;   // target up to '?'
    std::string query;  // after '?', without it
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string peer; // the client's address; "" when not over a socket
    // Values of the matched route's {name} segments ("*" for a trailing wildcard).
    std::map<std::string, std::string> params;

    // Splits target into path and query.
    void setTarget(const std::string& t);
    // The first header of that name (ASCII case-insensitive), or "".
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // Extra header lines; Content-Type, Content-Length and Connection are written by the
    // server from the fields here and the connection's state.
    std::vector<std::pair<std::string, std::string>> headers;
    // Set by a HEAD answer: the body is dropped, the length it had is kept here.
    long long headLength = -1;

    void setHeader(const std::string& name, const std::string& value);
    std::string header(const std::string& name) const;
};

// The value as compact JSON with that status. Bytes that are not UTF-8 (a stored name
// from an older version, say) are replaced rather than thrown on.
HttpResponse jsonResponse(int status, const nlohmann::json& body);
// {"error": message} with that status: the shape of every refusal of the service.
HttpResponse jsonError(int status, const std::string& message);

bool equalsIgnoreCase(const std::string& a, const std::string& b);
// The reason phrase of a status code ("Not Found"), "Unknown" for one we never send.
const char* statusReason(int status);

} // namespace lb
