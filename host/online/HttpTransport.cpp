#include "HttpTransport.h"

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Log.h"

using nlohmann::json;

namespace {

// Bigger answers than this are not a leaderboard; the transfer is cut off.
const size_t kMaxResponseBytes = 1 << 20;

size_t collectBody(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    size_t n = size * count;
    if (body->size() + n > kMaxResponseBytes)
        return 0; // aborts the transfer
    body->append(data, n);
    return n;
}

bool success(long status) {
    return status >= 200 && status < 300;
}

// The JSON object of a 2xx answer; discarded for anything else.
json parseReply(long status, const std::string& body) {
    if (!success(status))
        return json(json::value_t::discarded);
    json doc = json::parse(body, nullptr, false);
    if (!doc.is_object())
        return json(json::value_t::discarded);
    return doc;
}

} // namespace

struct HttpTransport::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string requestBody;
    std::string responseBody;
    Reply reply;
    ~Transfer() {
        if (headers)
            curl_slist_free_all(headers);
        if (easy)
            curl_easy_cleanup(easy);
    }
};

HttpTransport::HttpTransport(const Options& options, const std::string& dataDir)
    : options_(options), identity_(dataDir) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    while (!options_.baseUrl.empty() && options_.baseUrl.back() == '/')
        options_.baseUrl.pop_back();
    multi_ = curl_multi_init();
}

HttpTransport::~HttpTransport() {
    for (auto& entry : transfers_)
        curl_multi_remove_handle(multi_, entry.first);
    transfers_.clear();
    if (multi_)
        curl_multi_cleanup(multi_);
}

void HttpTransport::start(const char* method, const std::string& path, const std::string& body,
                          bool withToken, Reply reply) {
    auto transfer = std::make_unique<Transfer>();
    transfer->easy = curl_easy_init();
    transfer->reply = std::move(reply);
    transfer->requestBody = body;
    CURL* easy = transfer->easy;
    if (!easy || !multi_) {
        // Reported at the next poll like any other failure, never from inside this call.
        notStarted_.push_back(std::move(transfer->reply));
        return;
    }
    std::string url = options_.baseUrl + path;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options_.totalTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->responseBody);
    transfer->headers = curl_slist_append(transfer->headers, "Content-Type: application/json");
    transfer->headers = curl_slist_append(transfer->headers, "Accept: application/json");
    const PlayerIdentity::Account* account = identity_.account(options_.baseUrl);
    if (withToken && account) {
        std::string auth = "Authorization: Bearer " + account->token;
        transfer->headers = curl_slist_append(transfer->headers, auth.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    std::string verb = method;
    if (verb != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->requestBody.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->requestBody.size()));
    }
    curl_multi_add_handle(multi_, easy);
    transfers_[easy] = std::move(transfer);
}

void HttpTransport::poll() {
    std::vector<Reply> lost;
    lost.swap(notStarted_);
    int running = 0;
    if (multi_)
        curl_multi_perform(multi_, &running);
    std::vector<std::pair<std::unique_ptr<Transfer>, long>> finished;
    int queued = 0;
    while (CURLMsg* msg = multi_ ? curl_multi_info_read(multi_, &queued) : nullptr) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        auto it = transfers_.find(msg->easy_handle);
        if (it == transfers_.end())
            continue;
        long status = 0;
        if (msg->data.result == CURLE_OK)
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(multi_, msg->easy_handle);
        finished.emplace_back(std::move(it->second), status);
        transfers_.erase(it);
    }
    // Replies may start new transfers, so they run only after the message queue is drained.
    for (Reply& reply : lost)
        if (reply)
            reply(0, {});
    for (auto& [transfer, status] : finished)
        if (transfer->reply)
            transfer->reply(status, transfer->responseBody);
}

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
            const PlayerIdentity::Account* current = identity_.account(options_.baseUrl);
            bool ok = !doc.is_discarded() && current;
            if (ok) {
                PlayerIdentity::Account renamed = *current;
                renamed.registeredName = name;
                identity_.setAccount(options_.baseUrl, renamed);
            } else if (status == 401) {
                identity_.forgetAccount(options_.baseUrl); // the board no longer knows us
            }
            finishRegistration(ok);
        });
    }
}

void HttpTransport::finishRegistration(bool ok) {
    registering_ = false;
    std::vector<std::function<void(bool)>> waiting;
    waiting.swap(waitingForAccount_);
    for (auto& next : waiting)
        next(ok);
}

void HttpTransport::submitScore(int mode, double result, SubmitDone done) {
    withAccount([this, mode, result, done = std::move(done)](bool ok) {
        if (!ok) {
            if (done)
                done(-1);
            return;
        }
        postScore(mode, result, true, done);
    });
}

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

void HttpTransport::loadRange(int mode, int rank, int count, RangeDone done) {
    std::string path = "/v1/scores?mode=" + std::to_string(mode) + "&rank=" + std::to_string(rank) +
                       "&count=" + std::to_string(count);
    start("GET", path, {}, false, [done](long status, const std::string& text) {
        std::vector<LeaderboardEntry> entries;
        bool ok = parseRange(status, text, entries);
        if (done)
            done(ok ? 0 : -1, std::move(entries));
    });
}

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
    return !doc.is_discarded() && doc.contains("improved") && doc["improved"].is_boolean() &&
           doc.contains("best") && doc["best"].is_number();
}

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
