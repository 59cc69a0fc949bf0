/*
 * Holds the plain helpers behind the request and response types: header lookup, target splitting,
 * JSON answers and reason phrases. Headers are kept as an ordered list searched from the front,
 * with names compared regardless of ASCII case.
 */
#include "HttpMessage.h"

namespace lb {

// Only A to Z are folded, by hand, so the result does not depend on the process locale.
bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

void HttpRequest::setTarget(const std::string& t) {
    target = t;
    size_t q = t.find('?');
    // The first '?' splits. "/a?b=1" gives "/a" and "b=1"; without one, `q` is npos and substr
    // takes the whole target. Nothing is percent-decoded.
    path = t.substr(0, q);
    query = q == std::string::npos ? std::string() : t.substr(q + 1);
}

// An absent header and one with an empty value both give ""; hasHeader tells them apart.
std::string HttpRequest::header(const std::string& name) const {
    for (const auto& h : headers)
        if (equalsIgnoreCase(h.first, name))
            return h.second;
    return {};
}

bool HttpRequest::hasHeader(const std::string& name) const {
    for (const auto& h : headers)
        if (equalsIgnoreCase(h.first, name))
            return true;
    return false;
}

void HttpResponse::setHeader(const std::string& name, const std::string& value) {
    for (auto& h : headers)
        if (equalsIgnoreCase(h.first, name)) {
            // Replaces the first match in place and keeps the spelling of its name, so repeated
            // calls do not add a second line.
            h.second = value;
            return;
        }
    headers.emplace_back(name, value);
}

std::string HttpResponse::header(const std::string& name) const {
    for (const auto& h : headers)
        if (equalsIgnoreCase(h.first, name))
            return h.second;
    return {};
}

HttpResponse jsonResponse(int status, const nlohmann::json& body) {
    HttpResponse res;
    res.status = status;
    res.contentType = "application/json";
    // An indent of -1 gives the one-line form. The default error handler would throw on invalid
    // UTF-8.
    res.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return res;
}

HttpResponse jsonError(int status, const std::string& message) {
    return jsonResponse(status, nlohmann::json{{"error", message}});
}

// Returns string literals, so the pointer stays valid and nobody frees it.
const char* statusReason(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    }
    return "Unknown";
}

} // namespace lb
