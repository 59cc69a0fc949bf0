/*
 * Talks to the leaderboard service over HTTP: it registers the player, submits scores and loads
 * ranges and recorded races. Submissions pass through withAccount(), which registers or renames
 * the player first, and are then posted with the account's token. Without a race source a score is
 * posted directly; with one it waits in awaitingRace_ for its recording, is posted with it, and
 * then sits in verdicts_ until the service accepts or rejects it or time runs out. poll() drives
 * all of this, and replies run from the client's own poll.
 */
#include "HttpTransport.h"

#ifndef __EMSCRIPTEN__
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/Log.h"

using nlohmann::json;

namespace {

bool success(long status) {
    // Status 0, the client's sign that no answer came, fails here too.
    return status >= 200 && status < 300;
}

// The JSON object of a 2xx answer; discarded for anything else.
json parseReply(long status, const std::string& body) {
    if (!success(status))
        return json(json::value_t::discarded);
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // either. Callers therefore need just one test, is_discarded(), for a bad status, bad JSON or
    // a JSON array.
    json doc = json::parse(body, nullptr, false);
    if (!doc.is_object())
        return json(json::value_t::discarded);
    return doc;
}

} // namespace

HttpTransport::HttpTransport(const Options& options, const std::string& dataDir,
                             std::unique_ptr<HttpClient> client)
    : options_(options), identity_(dataDir), client_(client ? std::move(client) : HttpClient::create()) {
    // The paths added later begin with a slash. The trimmed URL is also the key of the account in
    // identity_, so an address with and without a trailing slash shares one account.
    while (!options_.baseUrl.empty() && options_.baseUrl.back() == '/')
        options_.baseUrl.pop_back();
}

HttpTransport::~HttpTransport() = default;

void HttpTransport::start(const char* method, const std::string& path, const std::string& body,
                          bool withToken, Reply reply, size_t maxResponseBytes) {
    HttpClient::Request request;
    request.method = method;
    request.url = options_.baseUrl + path;
    request.body = body;
    request.connectTimeoutMs = options_.connectTimeoutMs;
    request.totalTimeoutMs = options_.totalTimeoutMs;
    // Zero means no limit of its own, and the client's default stays.
    if (maxResponseBytes)
        request.maxResponseBytes = maxResponseBytes;
    request.headers = {"Content-Type: application/json", "Accept: application/json"};
    // The account is looked up for each request, so a retry after registering again carries the
    // new token. If a token is wanted but there is no account, the request goes out without the
    // header.
    const PlayerIdentity::Account* account = identity_.account(options_.baseUrl);
    if (withToken && account)
        request.headers.push_back("Authorization: Bearer " + account->token);
    client_->start(request, std::move(reply));
}

void HttpTransport::poll() {
    // These two may start requests, so they come before the client's poll, which can then begin
    // moving them in the same frame.
    resolveRaces();
    askVerdicts();
    client_->poll();
}

// Calls next at once if the account exists under the current display name, otherwise after a
// registration or rename. Calls that come while one is under way join the queue and share its
// outcome, so several scores submitted together cause one registration.
void HttpTransport::withAccount(std::function<void(bool ok)> next) {
    const PlayerIdentity::Account* account = identity_.account(options_.baseUrl);
    const std::string& name = identity_.displayName();
    if (account && account->registeredName == name) {
        next(true);
        return;
    }
    waitingForAccount_.push_back(std::move(next));
    if (registering_)
        return;
    registering_ = true;
    std::string body = json{{"name", name}}.dump();
    if (!account) {
        // The lambda holds a copy of the name that was sent. If the display name changes
        // meanwhile, registeredName still records what the board knows, and the next withAccount()
        // sees the difference and renames.
        start("POST", "/v1/players", body, false, [this, name](long status, const std::string& text) {
            std::string id, token;
            bool ok = parseRegistration(status, text, id, token);
            if (ok)
                identity_.setAccount(options_.baseUrl, {id, token, name});
            else
                engine::logWarning("HttpTransport :: registration failed (HTTP %ld)", status);
            finishRegistration(ok);
        });
    } else {
        start("PUT", "/v1/players/me", body, true, [this, name](long status, const std::string& text) {
            json doc = parseReply(status, text);
            // Looked up again because the account may have been forgotten while the request was
            // under way. The rename also needs a JSON object in the answer; a 2xx with an empty
            // body counts as failed.
            const PlayerIdentity::Account* current = identity_.account(options_.baseUrl);
            bool ok = !doc.is_discarded() && current;
            if (ok) {
                PlayerIdentity::Account renamed = *current;
                renamed.registeredName = name;
                identity_.setAccount(options_.baseUrl, renamed);
            } else if (status == 401) {
                // The calls waiting now still fail, but the next withAccount() finds no account
                // and registers a new one.
                identity_.forgetAccount(options_.baseUrl); // the board no longer knows us
            }
            finishRegistration(ok);
        });
    }
}

void HttpTransport::finishRegistration(bool ok) {
    // The flag is cleared and the queue emptied before any callback runs. A callback may submit
    // again and re-enter withAccount(); with the flag still set, that call would wait for a
    // registration that had already ended.
    registering_ = false;
    std::vector<std::function<void(bool)>> waiting;
    waiting.swap(waitingForAccount_);
    for (auto& next : waiting)
        next(ok);
}

void HttpTransport::submitScore(int mode, double result, SubmitDone done) {
    if (raceSource_) {
        // The recorder finishes the race at the end of the frame that ended it, so the race
        // is looked for from the next poll on.
        awaitingRace_.push_back({mode, result, std::move(done)});
        return;
    }
    withAccount([this, mode, result, done = std::move(done)](bool ok) {
        if (!ok) {
            if (done)
                done(-1);
            return;
        }
        postScore(mode, result, true, done);
    });
}

// Posts a score without a race. The retry passes mayRetry as false, so the sequence 401, new
// registration, 401 ends with -1 instead of looping.
void HttpTransport::postScore(int mode, double result, bool mayRetry, SubmitDone done) {
    // JSON has no NaN or infinity; send null so the service refuses it cleanly.
    json value = std::isfinite(result) ? json(result) : json(nullptr);
    std::string body = json{{"mode", mode}, {"result", value}}.dump();
    start("POST", "/v1/scores", body, true,
          [this, mode, result, mayRetry, done](long status, const std::string& text) {
              if (status == 401 && mayRetry) {
                  // The board lost our account (a reset service): register again, once.
                  identity_.forgetAccount(options_.baseUrl);
                  withAccount([this, mode, result, done](bool ok) {
                      if (ok)
                          postScore(mode, result, false, done);
                      else if (done)
                          done(-1);
                  });
                  return;
              }
              if (done)
                  done(parseSubmission(status, text) ? 0 : -1);
          });
}

void HttpTransport::resolveRaces() {
    // A race still being finished gets about two seconds of frames.
    constexpr int kMaxPolls = 120;
    std::vector<AwaitingRace> waiting;
    // The completions called below may submit another score, which appends to awaitingRace_, so
    // the loop walks over a list of its own.
    waiting.swap(awaitingRace_);
    for (AwaitingRace& a : waiting) {
        const RecordedRace race = raceSource_(a.mode, a.result);
        // Only a NotYet answer raises the counter. The one that brings it to 120 is no longer put
        // back and is handled like a race that was not found.
        if (race.state == RecordedRace::State::NotYet && ++a.polls < kMaxPolls) {
            awaitingRace_.push_back(std::move(a));
            continue;
        }
        if (race.state != RecordedRace::State::Found) {
            engine::log(
                "HttpTransport :: no recorded race for the score %.0f; only verified races reach the board",
                a.result);
            if (a.done)
                a.done(-1);
            continue;
        }
        SubmitDone done = std::move(a.done);
        // The score is sent as a whole number, and the cast drops any fraction: 1500.7 becomes
        // 1500.
        submitRace(a.mode, static_cast<long>(a.result), race.build, race.bytes, [done](const Verdict& v) {
            if (v.kind == Verdict::Kind::Accepted)
                engine::log("HttpTransport :: score %ld verified, rank %d", v.score, v.rank);
            else
                engine::log("HttpTransport :: score not published: %s", v.reason.c_str());
            // The caller sees -1 for a rejected race as well as for a failed request; the reason
            // goes to the log only.
            if (done)
                done(v.kind == Verdict::Kind::Accepted ? 0 : -1);
        });
    }
}

void HttpTransport::submitRace(int mode, long result, const std::string& build, const std::string& raceBytes,
                               VerdictDone done) {
    // Counts races from here until the board has answered the post, including the wait for an
    // account and a retry. Every way out must lower it exactly once, and does so before calling
    // done. The wait for a verdict is not counted here but shows in verdicts_.
    ++inFlight_;
    withAccount([this, mode, result, build, raceBytes, done = std::move(done)](bool ok) {
        if (!ok) {
            --inFlight_;
            if (done)
                done(Verdict{Verdict::Kind::Failed, 0, 0, "cannot register with the board"});
            return;
        }
        postRace(mode, result, build, raceBytes, true, done);
    });
}

void HttpTransport::postRace(int mode, long result, const std::string& build, const std::string& raceBytes,
                             bool mayRetry, VerdictDone done) {
    const std::string body =
        json{{"mode", mode}, {"result", result}, {"build", build}, {"race", base64(raceBytes)}}.dump();
    start("POST", "/v1/scores", body, true,
          [this, mode, result, build, raceBytes, mayRetry, done](long status, const std::string& text) {
              if (status == 401 && mayRetry) {
                  identity_.forgetAccount(options_.baseUrl);
                  withAccount([this, mode, result, build, raceBytes, done](bool ok) {
                      if (ok) {
                          postRace(mode, result, build, raceBytes, false, done);
                      } else {
                          --inFlight_;
                          if (done)
                              done(Verdict{Verdict::Kind::Failed, 0, 0, "cannot register with the board"});
                      }
                  });
                  // inFlight_ stays raised, since the second post or the failed registration
                  // lowers it.
                  return;
              }
              --inFlight_;
              // Parsed directly rather than with parseReply(), which would throw away the body of
              // an error answer and with it the board's reason.
              json doc = json::parse(text, nullptr, false);
              // Only a 202 with a string id counts as taken; any other status, even 200, ends the
              // submission. A 422 with {"error": "old build"} gives the reason "old build", and
              // without such a field the reason names the status.
              if (status != 202 || !doc.is_object() || !doc.contains("id") || !doc["id"].is_string()) {
                  Verdict v;
                  v.reason = doc.is_object() && doc.contains("error") && doc["error"].is_string()
                                 ? doc["error"].get<std::string>()
                                 : "the board did not take the race (HTTP " + std::to_string(status) + ")";
                  if (done)
                      done(v);
                  return;
              }
              // Shared between verdicts_ and the reply of a running question, so it survives being
              // erased from the list.
              auto pending = std::make_shared<PendingVerdict>();
              pending->id = doc["id"].get<std::string>();
              pending->done = done;
              const auto now = std::chrono::steady_clock::now();
              // Both times count from the moment the board took the race, so the first question
              // comes one interval later.
              pending->next = now + std::chrono::milliseconds(options_.pollIntervalMs);
              pending->deadline = now + std::chrono::milliseconds(options_.verdictTimeoutMs);
              verdicts_.push_back(pending);
          });
}

// Asks for each verdict that is due, one question at a time per submission. With an interval of
// 1000 ms, a timeout of 3000 ms and answers taking 200 ms, questions go out at about 1000 and 2200
// ms; the next would be due at 3400, so the first poll from 3000 on gives up.
void HttpTransport::askVerdicts() {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < verdicts_.size();) {
        std::shared_ptr<PendingVerdict> p = verdicts_[i];
        // A question already under way may finish past the deadline, and its verdict still counts.
        // If the answer is "pending", the next poll gives up.
        if (!p->asking && now >= p->deadline) {
            // The index stays put, because the following entry moves into this place. The local p
            // keeps the submission alive for the call to done.
            verdicts_.erase(verdicts_.begin() + static_cast<long>(i));
            if (p->done)
                p->done(Verdict{Verdict::Kind::Failed, 0, 0, "no verdict in time"});
            continue;
        }
        ++i;
        if (p->asking || now < p->next)
            continue;
        p->asking = true;
        start("GET", "/v1/submissions/" + p->id, {}, true, [this, p](long status, const std::string& text) {
            p->asking = false;
            Verdict v;
            // False with an empty reason means ask again, which covers server errors and lost
            // connections as well as a pending verdict. False with a reason, as for a 404, is
            // final.
            if (!parseVerdict(status, text, v) && v.reason.empty()) {
                p->next =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.pollIntervalMs);
                return; // pending, or the board could not answer this time
            }
            // Removed by value, since entries may have been erased and shifted since the question
            // was sent.
            verdicts_.erase(std::remove(verdicts_.begin(), verdicts_.end(), p), verdicts_.end());
            if (p->done)
                p->done(v);
        });
    }
}

// Returns true for a final verdict. An "accepted" answer without an integer score and rank is
// treated as still pending, so it is asked for again until the deadline.
bool HttpTransport::parseVerdict(long status, const std::string& body, Verdict& out) {
    out = Verdict();
    if (status == 404) {
        out.reason = "the board does not know this submission";
        return false;
    }
    json doc = parseReply(status, body);
    if (doc.is_discarded() || !doc.contains("status") || !doc["status"].is_string())
        return false;
    const std::string state = doc["status"].get<std::string>();
    if (state == "accepted" && doc.contains("score") && doc["score"].is_number_integer() &&
        doc.contains("rank") && doc["rank"].is_number_integer()) {
        out.kind = Verdict::Kind::Accepted;
        out.score = doc["score"].get<long>();
        out.rank = doc["rank"].get<int>();
        return true;
    }
    if (state == "rejected") {
        out.kind = Verdict::Kind::Rejected;
        out.reason = doc.contains("reason") && doc["reason"].is_string() ? doc["reason"].get<std::string>()
                                                                         : "rejected";
        return true;
    }
    return false;
}

std::string HttpTransport::base64(const std::string& bytes) {
#ifdef __EMSCRIPTEN__
    // The browser build has no OpenSSL: the same standard alphabet with padding, no breaks.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        unsigned long chunk = 0;
        for (size_t k = 0; k < 3; ++k)
            chunk = (chunk << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k)
            out.push_back(k <= n ? alphabet[(chunk >> (18 - 6 * k)) & 0x3f] : '=');
    }
    return out;
#else
    // EVP_EncodeBlock also writes a terminating zero, hence one byte more, which the resize
    // removes. Five input bytes need 9 here and leave 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
#endif
}

void HttpTransport::loadRange(int mode, int rank, int count, RangeDone done) {
    std::string path = "/v1/scores?mode=" + std::to_string(mode) + "&rank=" + std::to_string(rank) +
                       "&count=" + std::to_string(count);
    // An empty build leaves the parameter out, and the choice of board to the service.
    if (!options_.build.empty())
        path += "&build=" + options_.build; // the board of this game's own physics build
    start("GET", path, {}, false, [done](long status, const std::string& text) {
        std::vector<LeaderboardEntry> entries;
        bool ok = parseRange(status, text, entries);
        if (done)
            done(ok ? 0 : -1, std::move(entries));
    });
}

void HttpTransport::loadRace(int mode, int rank, RaceDone done) {
    std::string path = "/v1/scores/" + std::to_string(mode) + "/" + std::to_string(rank) + "/ghost";
    if (!options_.build.empty())
        path += "?build=" + options_.build; // the runs of this game's own physics build
    start(
        "GET", path, {}, false,
        [done](long status, const std::string& body) {
            // The body is the raw recording, not JSON, so it is not parsed. A 2xx answer with
            // nothing in it counts as a failure.
            const bool ok = success(status) && !body.empty();
            if (done)
                done(ok ? 0 : -1, ok ? body : std::string());
        },
        kMaxRaceBytes);
}

// Both fields must be strings, and id and token are left untouched when it returns false.
bool HttpTransport::parseRegistration(long status, const std::string& body, std::string& id,
                                      std::string& token) {
    json doc = parseReply(status, body);
    if (doc.is_discarded() || !doc.contains("id") || !doc["id"].is_string() || !doc.contains("token") ||
        !doc["token"].is_string())
        return false;
    id = doc["id"].get<std::string>();
    token = doc["token"].get<std::string>();
    return true;
}

bool HttpTransport::parseSubmission(long status, const std::string& body) {
    json doc = parseReply(status, body);
    // The value of "improved" does not matter: a score below the player's best was still taken and
    // gives 0.
    return !doc.is_discarded() && doc.contains("improved") && doc["improved"].is_boolean() &&
           doc.contains("best") && doc["best"].is_number();
}

// All or nothing: one malformed row empties the list and fails the whole answer, so no partial
// board is shown. An empty "scores" array is a valid board without entries. A rank or mode written
// as 1.0 is refused, while a result may be any number.
bool HttpTransport::parseRange(long status, const std::string& body, std::vector<LeaderboardEntry>& entries) {
    entries.clear();
    json doc = parseReply(status, body);
    if (doc.is_discarded() || !doc.contains("scores") || !doc["scores"].is_array())
        return false;
    for (const json& row : doc["scores"]) {
        if (!row.is_object() || !row.contains("name") || !row["name"].is_string() ||
            !row.contains("result") || !row["result"].is_number() || !row.contains("rank") ||
            !row["rank"].is_number_integer() || !row.contains("mode") || !row["mode"].is_number_integer()) {
            entries.clear();
            return false;
        }
        entries.push_back({row["rank"].get<int>(), row["name"].get<std::string>(),
                           row["result"].get<double>(), row["mode"].get<int>()});
    }
    return true;
}
