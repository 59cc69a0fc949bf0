/*
 * Answers the leaderboard's HTTP routes: the constructor ties each route to a handler, which
 * checks the request step by step before it calls a store. Helpers that take res write the error
 * there before they return false, so the handler then just returns. Players and tokens stay in
 * store_ throughout, while verified_.board decides where scores live: when null they are kept in
 * store_, and after verifyWith() they are queued by submitRace() and read from the race board. The
 * rate limiters and verified_ are shared by all requests.
 */
#include "LeaderboardService.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

#include "InputRules.h"
#include "NameRules.h"

namespace lb {

using nlohmann::json;

namespace {

// Replaces the whole response, so a header set on res before this call is lost; extra headers go
// on afterwards.
void reply(HttpResponse& res, int status, const json& body) {
    res = jsonResponse(status, body);
}

void fail(HttpResponse& res, int status, const std::string& message) {
    res = jsonError(status, message);
}

// The header is set after fail() for that reason: fail() assigns a new response over res.
void tooMany(HttpResponse& res, int retryAfter, const std::string& what) {
    fail(res, 429, "too many " + what + "; try again later");
    res.setHeader("Retry-After", std::to_string(retryAfter));
}

// Answers 503/401/400 for a store failure; true when the status was Ok.
bool storeOk(StoreStatus status, HttpResponse& res) {
    // NotFound reads as 401 here, so callers for which it means something else test for it first:
    // authenticate() says "wrong token", while submissionStatus() and entryKept() answer 404.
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
bool parseObject(const HttpRequest& req, HttpResponse& res, json& out) {
    // The false argument turns exceptions off: malformed or empty text comes back as a discarded
    // value, which the next test catches.
    out = json::parse(req.body, nullptr, false);
    if (out.is_discarded()) {
        fail(res, 400, "body is not valid JSON");
        return false;
    }
    // Text such as [1] or 5 is valid JSON but has no fields for the handlers to look up.
    if (!out.is_object()) {
        fail(res, 400, "body must be a JSON object");
        return false;
    }
    return true;
}

// On success name holds the normalised text rather than what the client sent; that form goes to
// the store and is what renamePlayer() sends back.
bool nameField(const json& body, HttpResponse& res, std::string& name) {
    auto it = body.find("name");
    if (it == body.end() || !it->is_string()) {
        fail(res, 400, "name must be a string");
        return false;
    }
    std::string error;
    if (!NameRules::normalise(it->get<std::string>(), name, error)) {
        fail(res, 400, error);
        return false;
    }
    return true;
}

// Reads mode, rank and count from the raw query: each exactly once, as a plain integer.
// A looser parameter map would accept repeated keys and values holding '=', and let
// "mode=0&mode=7" or "mode=0 OR 1=1" through as something else.
bool rangeQuery(const HttpRequest& req, HttpResponse& res, long long& mode, long long& rank,
                long long& count) {
    std::map<std::string, std::string> seen;
    const std::string& query = req.query;
    size_t start = 0;
    // For "mode=0&rank=1" the first pass finds '&' at 6, takes "mode=0" and moves start to 7. The
    // last pass finds no '&', so end is the query's size and start steps past it, which ends the
    // loop.
    while (start <= query.size() && !query.empty()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t eq = pair.find('=');
        // Without '=' eq is npos and substr() takes the whole pair, so a bare "mode" is still
        // recognised as a key and refused below. Keys other than these three are skipped, which
        // leaves build= to optionalQuery().
        std::string key = pair.substr(0, eq);
        if (key == "mode" || key == "rank" || key == "count") {
            // "mode=0=1" fails on its second '=', and a second mode= fails through seen even when
            // it repeats the same value.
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
    // What was seen is unique by now; this loop settles that all three are present and are
    // integers. The outputs are filled one at a time, so after false some may already be set and
    // none should be used.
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

// One query parameter that may be left out but never repeated; "" when absent.
bool optionalQuery(const HttpRequest& req, HttpResponse& res, const std::string& key, std::string& out) {
    out.clear();
    bool seen = false;
    size_t start = 0;
    const std::string& query = req.query;
    while (!query.empty() && start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        // The comparison includes the '=', so "buildx=1" and a bare "build" are passed over.
        // "build=" counts as seen but leaves out empty, which callers treat like an absent
        // parameter.
        if (pair.compare(0, key.size() + 1, key + "=") == 0) {
            if (seen) {
                fail(res, 400, "query parameter " + key + " must appear at most once");
                return false;
            }
            seen = true;
            out = pair.substr(key.size() + 1);
        }
        start = end + 1;
    }
    return true;
}

// Accepts 1 to 64 lower-case letters, digits and hyphens. Submissions and board queries share this
// rule, so a build name that can be submitted can also be asked for.
bool isBuildName(const std::string& b) {
    return !b.empty() && b.size() <= 64 &&
           b.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz-") == std::string::npos;
}

// Standard base64 with padding; false for anything else.
bool decodeBase64(const std::string& text, std::string& out) {
    // Empty text passes this test and decodes to nothing, so submitRace() checks for an empty race
    // itself.
    if (text.size() % 4 != 0)
        return false;
    // EVP_DecodeBlock tolerates white space around the text; this test refuses it first.
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
        std::string::npos)
        return false;
    // Padding may only be the last one or two characters: "TQ==" passes, while "T===" fails
    // because its first '=' is at 1, before position 2. The subtraction cannot wrap, since a '='
    // that was found means at least four characters.
    const size_t eq = text.find('=');
    if (eq != std::string::npos &&
        (eq < text.size() - 2 || text.find_first_not_of('=', eq) != std::string::npos))
        return false;
    // EVP_DecodeBlock writes three bytes for every four characters, padding included, so the
    // buffer needs that full size.
    out.assign(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return false;
    // The decoder counts padding as zero bytes, which are cut off here: "TQ==" decodes to 3 bytes,
    // eq is 2, so 4 - 2 = 2 are dropped and the single byte "M" remains.
    out.resize(static_cast<size_t>(n) - (eq == std::string::npos ? 0 : text.size() - eq));
    return true;
}

} // namespace

// verified_ starts with a null board, so the service takes plain scores until verifyWith() is
// called.
LeaderboardService::LeaderboardService(Store& store, ServiceLimits limits)
    : store_(store), registrations_(limits.registrationsPerMinute, limits.registrationsPerMinute),
      submissions_(limits.submissionsPerMinute, limits.submissionsPerMinute) {
    // Wraps a member function in a callable the router can keep. It captures this, so the service
    // must stay at one address for as long as its routes can be called.
    auto bind = [this](void (LeaderboardService::*handler)(const HttpRequest&, HttpResponse&)) {
        return [this, handler](const HttpRequest& q, HttpResponse& r) { (this->*handler)(q, r); };
    };
    // Writes wait for the store's commit, so they run off the network threads; reads of
    // the board and the health check are short and run where the request arrived.
    const size_t body = InputRules::kMaxBodyBytes;
    router_.add(
        {"POST", "/v1/players", bind(&LeaderboardService::registerPlayer), RouteWork::Blocking, body});
    router_.add(
        {"PUT", "/v1/players/me", bind(&LeaderboardService::renamePlayer), RouteWork::Blocking, body});
    router_.add({"POST", "/v1/scores", bind(&LeaderboardService::submitScore), RouteWork::Blocking, body});
    router_.add({"GET", "/v1/scores", bind(&LeaderboardService::readRange), RouteWork::Quick, body});
    // The names in braces are the keys the handlers look up in req.params; entryKept() reads mode
    // and rank with at(), so a renamed placeholder must be renamed there too.
    router_.add({"GET", "/v1/scores/{mode}/{rank}/ghost", bind(&LeaderboardService::entryGhost),
                 RouteWork::Blocking, body});
    router_.add({"GET", "/v1/scores/{mode}/{rank}/race", bind(&LeaderboardService::entryRace),
                 RouteWork::Blocking, body});
    router_.add({"GET", "/v1/submissions/{id}", bind(&LeaderboardService::submissionStatus),
                 RouteWork::Blocking, body});
    router_.add({"GET", "/v1/health", bind(&LeaderboardService::health), RouteWork::Quick, body});
}

// The peer is the key that registrations are limited by, so calls that leave it empty all draw on
// the same allowance.
HttpResponse LeaderboardService::handle(const std::string& method, const std::string& target,
                                        const std::vector<std::pair<std::string, std::string>>& headers,
                                        const std::string& body, const std::string& peer) {
    HttpRequest req;
    req.method = method;
    req.setTarget(target);
    req.headers = headers;
    req.body = body;
    req.peer = peer;
    return router_.handle(req);
}

bool LeaderboardService::authenticate(const HttpRequest& req, HttpResponse& res, std::string& id) {
    const std::string prefix = "Bearer ";
    std::string header = req.header("Authorization");
    // The scheme is matched exactly, including case and the one space. A header shorter than the
    // prefix compares unequal, and the size test refuses "Bearer " with nothing after it, so
    // substr() below yields at least one character.
    if (header.compare(0, prefix.size(), prefix) != 0 || header.size() == prefix.size()) {
        fail(res, 401, "missing bearer token");
        return false;
    }
    StoreStatus status = store_.playerForToken(header.substr(prefix.size()), id);
    // Tested before storeOk(), which would answer "unknown player" for a token that matches
    // nobody.
    if (status == StoreStatus::NotFound) {
        fail(res, 401, "wrong token");
        return false;
    }
    return storeOk(status, res);
}

void LeaderboardService::registerPlayer(const HttpRequest& req, HttpResponse& res) {
    int retryAfter = 0;
    // Taken before the body is parsed, so malformed registrations use up the allowance as well.
    // The key is the client's address because no player id exists yet.
    if (!registrations_.take(req.peer, retryAfter))
        return tooMany(res, retryAfter, "registrations from this address");
    json body;
    std::string name;
    if (!parseObject(req, res, body) || !nameField(body, res, name))
        return;
    std::string id, token;
    if (!storeOk(store_.registerPlayer(name, id, token), res))
        return;
    // No other reply in this class carries the token, so the client has to keep it from here.
    reply(res, 201, json{{"id", id}, {"token", token}});
}

void LeaderboardService::renamePlayer(const HttpRequest& req, HttpResponse& res) {
    std::string id;
    // The player to rename comes from the token alone; an id in the body is not looked at.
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

void LeaderboardService::submitScore(const HttpRequest& req, HttpResponse& res) {
    std::string id;
    if (!authenticate(req, res, id))
        return;
    int retryAfter = 0;
    // The limit is per player, so it has to follow authenticate(), which supplies the id. A
    // submission refused further down has still used one.
    if (!submissions_.take(id, retryAfter))
        return tooMany(res, retryAfter, "submissions for this player");
    json body;
    if (!parseObject(req, res, body))
        return;
    // With a race board set, the plain path below is never reached: the client gets an id to poll
    // instead of an immediate result.
    if (verified_.board)
        return submitRace(id, body, res);
    auto mode = body.find("mode");
    auto result = body.find("result");
    if (mode == body.end() || !mode->is_number_integer()) {
        fail(res, 400, "mode must be an integer");
        return;
    }
    // Whole and fractional numbers both pass here, unlike in submitRace(), which takes whole ones
    // only.
    if (result == body.end() || !result->is_number()) {
        fail(res, 400, "result must be a number");
        return;
    }
    std::string error;
    // An unsigned value too large for long long is not 0 or 1 either.
    long long modeValue =
        mode->is_number_unsigned() && mode->get<unsigned long long>() > 1 ? -1 : mode->get<long long>();
    double resultValue = result->get<double>();
    // The mode is checked first and || stops at the first failure, so error describes that one.
    // Only after this is modeValue narrowed to int.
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

void LeaderboardService::readRange(const HttpRequest& req, HttpResponse& res) {
    long long mode = 0, rank = 0, count = 0;
    if (!rangeQuery(req, res, mode, rank, count))
        return;
    std::string error;
    if (!InputRules::validMode(mode, error)) {
        fail(res, 400, error);
        return;
    }
    // The upper bound also keeps the later cast to int within range.
    if (rank < 1 || rank > 1000000000) {
        fail(res, 400, "rank must be from 1 to 1000000000");
        return;
    }
    if (count < 1) {
        fail(res, 400, "count must be at least 1");
        return;
    }
    // Too large a count is cut down rather than refused, so a client may get fewer entries than it
    // asked for without an error.
    if (count > InputRules::kMaxCount)
        count = InputRules::kMaxCount;
    if (verified_.board)
        return readVerifiedRange(req, res, static_cast<int>(mode), static_cast<int>(rank),
                                 static_cast<int>(count));
    std::vector<RankedEntry> entries;
    if (!storeOk(
            store_.range(static_cast<int>(mode), static_cast<int>(rank), static_cast<int>(count), entries),
            res))
        return;
    // Made an array explicitly so that an empty range is sent as [] and not as null.
    json scores = json::array();
    for (const RankedEntry& e : entries)
        scores.push_back({{"rank", e.rank}, {"name", e.name}, {"result", e.result}, {"mode", e.mode}});
    reply(res, 200, json{{"scores", scores}});
}

// Copies the settings but not the board behind the pointer, which must outlive the service's use
// of it. Handlers read verified_ without a lock, so call this before requests are served.
void LeaderboardService::verifyWith(const VerifiedBoards& boards) {
    verified_ = boards;
    // A submission now carries its compressed race; the handler holds it to the race limit.
    router_.setBodyLimit("POST", "/v1/scores", VerifiedBoards::kMaxSubmissionBytes);
}

void LeaderboardService::submitRace(const std::string& playerId, const json& body, HttpResponse& res) {
    auto mode = body.find("mode");
    auto result = body.find("result");
    auto build = body.find("build");
    auto race = body.find("race");
    // Tested before the other fields, so a client that still sends bare scores learns what is
    // missing rather than hearing about its build.
    if (race == body.end()) {
        fail(res, 400, "a score needs its race: this board takes only scores it re-simulates");
        return;
    }
    // An unsigned value beyond long long turns negative in get<long long>(), for example
    // 18446744073709551615 becomes -1, so the lower bound refuses it as well.
    if (mode == body.end() || !mode->is_number_integer() || mode->get<long long>() < 0 ||
        mode->get<long long>() > 1) {
        fail(res, 400, "mode must be 0 or 1");
        return;
    }
    // 12.0 is refused, since the JSON library holds it as a floating-point number. The upper limit
    // lets the value fit a 32-bit long when it is stored in claimed.
    if (result == body.end() || !result->is_number_integer() || result->get<long long>() < 0 ||
        result->get<long long>() > 2147483647LL) {
        fail(res, 400, "result must be a whole number from 0 to 2147483647");
        return;
    }
    if (build == body.end() || !build->is_string() || !isBuildName(build->get<std::string>())) {
        fail(res, 400, "build must name the physics build the race was run on");
        return;
    }
    if (!race->is_string()) {
        fail(res, 400, "race must be the compressed race in base64");
        return;
    }
    // Works out the size from the text's length, so an oversized race is refused before anything
    // is decoded: 2796200 characters stand for 2097150 bytes, just inside the default 2097152.
    if (race->get_ref<const std::string&>().size() / 4 * 3 > verified_.maxRaceBytes) {
        fail(res, 413, "race larger than " + std::to_string(verified_.maxRaceBytes >> 10) + " KiB");
        return;
    }
    RaceSubmission s;
    if (!decodeBase64(race->get<std::string>(), s.race) || s.race.empty()) {
        fail(res, 400, "race must be the compressed race in base64");
        return;
    }
    s.id = newSubmissionId();
    s.playerId = playerId;
    s.mode = static_cast<int>(mode->get<long long>());
    s.build = build->get<std::string>();
    s.claimed = static_cast<long>(result->get<long long>());
    // An empty id could not be polled for, so the race is refused before it is queued.
    if (s.id.empty())
        return fail(res, 503, "no randomness for a submission id");
    const StoreStatus queued = verified_.board->enqueue(s);
    // From enqueue(), Invalid is answered as a duplicate race with 409; storeOk() would turn it
    // into a plain 400.
    if (queued == StoreStatus::Invalid)
        return fail(res, 409, "this race is already on the board");
    if (!storeOk(queued, res))
        return;
    reply(res, 202, json{{"id", s.id}, {"status", "pending"}});
    // Set after reply(), which replaces the response. The path is the one submissionStatus()
    // serves, where the client polls for the outcome.
    res.setHeader("Location", "/v1/submissions/" + s.id);
}

void LeaderboardService::readVerifiedRange(const HttpRequest& req, HttpResponse& res, int mode, int rank,
                                           int count) {
    std::string build;
    if (!optionalQuery(req, res, "build", build))
        return;
    // With no build given, the board shown is that of the build set through verifyWith(). The
    // fallback passes the same name check as a client's value.
    if (build.empty())
        build = verified_.build;
    if (!isBuildName(build))
        return fail(res, 400, "build must be a physics build name");
    std::vector<VerifiedEntry> entries;
    if (!storeOk(verified_.board->range(build, mode, rank, count, entries), res))
        return;
    json scores = json::array();
    // The profile joins width and height, so 1280 and 720 give "1280x720". The stats are kept as
    // JSON text and parsed here so that they nest in the answer instead of appearing as one quoted
    // string.
    for (const VerifiedEntry& e : entries)
        scores.push_back({{"rank", e.rank},
                          {"name", e.name},
                          {"result", e.result},
                          {"mode", e.mode},
                          {"engine", e.engine},
                          {"tires", e.tires},
                          {"profile", std::to_string(e.width) + "x" + std::to_string(e.height)},
                          {"stats", json::parse(e.stats, nullptr, false)}});
    reply(res, 200, json{{"scores", scores}, {"build", build}});
}

void LeaderboardService::submissionStatus(const HttpRequest& req, HttpResponse& res) {
    std::string player;
    if (!authenticate(req, res, player))
        return;
    if (!verified_.board)
        return fail(res, 404, "this board does not verify races");
    const std::string id = req.params.count("id") ? req.params.at("id") : "";
    SubmissionState st;
    // Anything but 32 lower-case hex digits is answered as not found without asking the board, so
    // ids from newSubmissionId() must have that form to be found here.
    const StoreStatus s = id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos
                              ? verified_.board->status(id, st)
                              : StoreStatus::NotFound;
    // Another player's submission is as unknown as one that never was.
    if (s == StoreStatus::NotFound || (s == StoreStatus::Ok && st.playerId != player))
        return fail(res, 404, "no such submission");
    if (!storeOk(s, res))
        return;
    json out = {{"id", id}, {"mode", st.mode}, {"build", st.build}};
    // The fields depend on the state: score, rank and best come only with an accepted race, reason
    // only with a rejected one, and a pending one has just the common fields.
    switch (st.status) {
    case SubmissionState::Status::Pending:
        out["status"] = "pending";
        break;
    case SubmissionState::Status::Accepted:
        out["status"] = "accepted";
        out["score"] = st.score;
        out["rank"] = st.rank;
        out["best"] = st.best;
        break;
    case SubmissionState::Status::Rejected:
        out["status"] = "rejected";
        out["reason"] = st.reason;
        break;
    }
    reply(res, 200, out);
}

void LeaderboardService::entryRace(const HttpRequest& req, HttpResponse& res) {
    entryKept(req, res, false);
}

void LeaderboardService::entryGhost(const HttpRequest& req, HttpResponse& res) {
    entryKept(req, res, true);
}

// Shared by the race and ghost routes; ghost picks the board call, the 404 message and the content
// type. It needs no bearer token, unlike submissionStatus().
void LeaderboardService::entryKept(const HttpRequest& req, HttpResponse& res, bool ghost) {
    if (!verified_.board)
        return fail(res, 404, "this board does not verify races");
    long long mode = -1, rank = 0;
    // The text is parsed before the range is tested, so "1x" and "2" get the same answer. The
    // limits also make the casts to int below lossless.
    if (!InputRules::parseInteger(req.params.at("mode"), mode) || mode < 0 || mode > 1)
        return fail(res, 400, "mode must be 0 or 1");
    if (!InputRules::parseInteger(req.params.at("rank"), rank) || rank < 1 || rank > 1000000000)
        return fail(res, 400, "rank must be from 1 to 1000000000");
    std::string build;
    if (!optionalQuery(req, res, "build", build))
        return;
    if (build.empty())
        build = verified_.build;
    if (!isBuildName(build))
        return fail(res, 400, "build must be a physics build name");
    std::string kept;
    const StoreStatus s =
        ghost ? verified_.board->ghostAt(build, static_cast<int>(mode), static_cast<int>(rank), kept)
              : verified_.board->raceAt(build, static_cast<int>(mode), static_cast<int>(rank), kept);
    // An empty rank is a missing resource, so it is answered 404 before storeOk() can call it an
    // unknown player.
    if (s == StoreStatus::NotFound)
        return fail(res, 404,
                    ghost ? "no verified entry with a ghost at that rank" : "no verified entry at that rank");
    if (!storeOk(s, res))
        return;
    // The body is raw bytes, so the response is built by hand instead of through reply(), starting
    // from a fresh one.
    res = HttpResponse();
    res.status = 200;
    // The race: the replay text, zlib-compressed, as it was submitted. The ghost: the car's
    // track as the verifier drove it, in the game's ghost file (compressed, checksummed).
    res.contentType = ghost ? "application/octet-stream" : "application/zlib";
    res.body = kept;
}

void LeaderboardService::health(const HttpRequest&, HttpResponse& res) {
    // Asks only store_, in both modes; the race board's state does not affect this answer.
    if (store_.health() != StoreStatus::Ok)
        return fail(res, 503, "leaderboard store unavailable");
    reply(res, 200, json{{"status", "ok"}});
}

} // namespace lb
