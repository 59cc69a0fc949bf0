// Runs arbitrary requests through every route of the leaderboard service, straight into
// its handler with a fresh in-memory SQLite store, no socket. An input is
//   METHOD TARGET\n  (Header: value\n)*  \n  body
// and "$TOKEN" in a header stands for the token of a player registered beforehand, so the
// authenticated routes are reached too. Every answer must be a 2xx or a 4xx with a JSON
// error (a HEAD answer only its length), never a 5xx, and the board must still answer a plain read
// afterwards.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "LeaderboardService.h"
#include "SqliteStore.h"

namespace {

struct Request {
    std::string method, target, body;
    std::vector<std::pair<std::string, std::string>> headers;
};

std::string takeLine(const std::string& text, size_t& pos) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
        end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end < text.size() ? end + 1 : end;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

Request split(const std::string& text, const std::string& token) {
    Request r;
    size_t pos = 0;
    std::string first = takeLine(text, pos);
    size_t space = first.find(' ');
    r.method = first.substr(0, space);
    r.target = space == std::string::npos ? "" : first.substr(space + 1);
    for (std::string line = takeLine(text, pos); !line.empty() && pos <= text.size();
         line = takeLine(text, pos)) {
        size_t colon = line.find(':');
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        for (size_t at = value.find("$TOKEN"); at != std::string::npos; at = value.find("$TOKEN"))
            value.replace(at, 6, token);
        r.headers.emplace_back(line.substr(0, colon), value);
        if (pos == text.size())
            break;
    }
    r.body = text.substr(pos);
    return r;
}

void checkAnswer(const std::string& method, const lb::HttpResponse& res) {
    if (res.status < 200 || res.status >= 500)
        std::abort();
    // A route's HEAD answer carries the length of the body its GET would have had, and no
    // body; a refusal before any route is the usual JSON error.
    if (method == "HEAD" && res.body.empty()) {
        if (res.headLength < 0)
            std::abort();
        return;
    }
    nlohmann::json doc = nlohmann::json::parse(res.body, nullptr, false);
    if (!doc.is_object())
        std::abort();
    if (res.status >= 400 && !(doc.contains("error") && doc["error"].is_string()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto store = lb::SqliteStore::open(":memory:", error);
    if (!store)
        std::abort();
    std::string id, token;
    if (store->registerPlayer("fuzzer", id, token) != lb::StoreStatus::Ok)
        std::abort();
    lb::LeaderboardService service(*store);

    const Request r = split(std::string(reinterpret_cast<const char*>(data), size), token);
    checkAnswer(r.method, service.handle(r.method, r.target, r.headers, r.body));

    lb::HttpResponse after = service.handle("GET", "/v1/scores?mode=0&rank=1&count=10", {}, "");
    if (after.status != 200)
        std::abort();
    checkAnswer("GET", after);
    return 0;
}
