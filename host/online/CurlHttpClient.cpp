/*
 * Runs HTTP requests on a libcurl multi handle without blocking the caller. start() fills a
 * Transfer, adds its easy handle to the multi handle and keeps it in transfers_; poll() lets curl
 * do what it can, takes out the transfers that ended and then runs their replies. Requests that
 * start() cannot set up leave their reply in notStarted_ and get status 0.
 */
#include "CurlHttpClient.h"

#include <mutex>

std::unique_ptr<HttpClient> HttpClient::create() {
    return std::make_unique<CurlHttpClient>();
}

struct CurlHttpClient::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string requestBody;
    std::string responseBody;
    size_t maxResponseBytes = kMaxResponseBytes;
    Reply reply;

    static size_t collectBody(char* data, size_t size, size_t count, void* target) {
        auto* transfer = static_cast<Transfer*>(target);
        size_t n = size * count;
        // Returning a count other than n makes curl end the transfer with an error, which poll()
        // turns into status 0. With a limit of 1000 and 990 bytes held, a chunk of 10 still fits
        // and one of 11 aborts.
        if (transfer->responseBody.size() + n > transfer->maxResponseBytes)
            return 0; // aborts the transfer
        transfer->responseBody.append(data, n);
        return n;
    }
    ~Transfer() {
        if (headers)
            curl_slist_free_all(headers);
        if (easy)
            curl_easy_cleanup(easy);
    }
};

CurlHttpClient::CurlHttpClient() {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
    // Easy handles must leave the multi handle before ~Transfer cleans them up, and the multi
    // handle goes last. Replies of transfers dropped here are not run.
    for (auto& entry : transfers_)
        curl_multi_remove_handle(multi_, entry.first);
    transfers_.clear();
    if (multi_)
        curl_multi_cleanup(multi_);
}

void CurlHttpClient::start(const Request& request, Reply reply) {
    auto transfer = std::make_unique<Transfer>();
    transfer->easy = curl_easy_init();
    transfer->reply = std::move(reply);
    transfer->requestBody = request.body;
    transfer->maxResponseBytes = request.maxResponseBytes;
    CURL* easy = transfer->easy;
    if (!easy || !multi_) {
        // Reported at the next poll like any other failure, never from inside this call.
        notStarted_.push_back(std::move(transfer->reply));
        return;
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    for (const std::string& header : request.headers)
        transfer->headers = curl_slist_append(transfer->headers, header.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    if (request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // Curl does not copy POSTFIELDS, so it must point at the Transfer's own copy of the body,
        // not at the caller's request. The explicit size lets a body contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->requestBody.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->requestBody.size()));
    }
    curl_multi_add_handle(multi_, easy);
    // Moving the unique_ptr leaves the Transfer at the same address, so the pointers given to curl
    // above stay valid.
    transfers_[easy] = std::move(transfer);
}

void CurlHttpClient::poll() {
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
        // A failed transfer keeps status 0 even if a response code had arrived, as when a 200
        // answer grows too big. Read the result before removing the handle, which invalidates msg.
        if (msg->data.result == CURLE_OK)
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(multi_, msg->easy_handle);
        // The Transfer moves here so that its response body outlives the map entry until its reply
        // has run.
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
