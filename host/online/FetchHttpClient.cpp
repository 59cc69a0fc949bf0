/*
 * Runs HTTP requests through the browser's fetch and holds finished answers until the next poll().
 * start() puts all that a request needs into a heap-allocated InFlight, whose address travels as
 * userData; the success and error callbacks both end in completed(), which queues the answer and
 * frees it. poll() then runs the queued replies.
 */
#include "FetchHttpClient.h"

#include <emscripten/fetch.h>

#include <cstring>

namespace {

// What a request in flight owns until the browser completes it.
struct InFlight {
    // Weak, so that a request finishing after the client is gone finds no queue and drops its
    // reply.
    std::weak_ptr<FetchHttpClient::Queue> queue;
    HttpClient::Reply reply;
    size_t maxResponseBytes;
    std::string body;
    std::vector<std::string> headerParts; // name, value, name, value...
    // Points into the strings of headerParts, so that vector must not change once these are
    // filled.
    std::vector<const char*> headerPointers;
};

void completed(emscripten_fetch_t* fetch, bool answered) {
    auto* flight = static_cast<InFlight*>(fetch->userData);
    long status = answered ? long(fetch->status) : 0;
    std::string body;
    // The size is checked after the download, and an answer over the limit is reported as status 0
    // with an empty body.
    if (fetch->numBytes > flight->maxResponseBytes)
        status = 0;
    else if (fetch->data && fetch->numBytes > 0)
        body.assign(fetch->data, size_t(fetch->numBytes));
    // Closing frees fetch->data, so the body has to be copied out before this.
    emscripten_fetch_close(fetch);
    if (auto queue = flight->queue.lock())
        queue->finished.push_back({status, std::move(body), std::move(flight->reply)});
    delete flight;
}

void succeeded(emscripten_fetch_t* fetch) {
    completed(fetch, true);
}

// Non-2xx answers land here too, with their status; a refused connection or a timeout
// has status 0.
void failed(emscripten_fetch_t* fetch) {
    // A 404 keeps its status and body.
    completed(fetch, fetch->status != 0);
}

} // namespace

std::unique_ptr<HttpClient> HttpClient::create() {
    return std::make_unique<FetchHttpClient>();
}

FetchHttpClient::FetchHttpClient() : queue_(std::make_shared<Queue>()) {}

FetchHttpClient::~FetchHttpClient() = default;

void FetchHttpClient::start(const Request& request, Reply reply) {
    auto* flight = new InFlight{queue_, std::move(reply), request.maxResponseBytes, request.body, {}, {}};
    for (const std::string& header : request.headers) {
        const size_t colon = header.find(':');
        if (colon == std::string::npos)
            continue;
        size_t valueStart = colon + 1;
        while (valueStart < header.size() && header[valueStart] == ' ')
            ++valueStart;
        // "Accept: application/json" becomes "Accept" and "application/json"; a header without a
        // colon has been skipped above.
        flight->headerParts.push_back(header.substr(0, colon));
        flight->headerParts.push_back(header.substr(valueStart));
    }
    // A separate loop, because growing headerParts could move its strings and leave earlier
    // pointers dangling. The list ends with a null pointer.
    for (const std::string& part : flight->headerParts)
        flight->headerPointers.push_back(part.c_str());
    flight->headerPointers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    // Copying one byte less than the array holds keeps the terminating zero set by attr_init.
    std::strncpy(attr.requestMethod, request.method.c_str(), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.onsuccess = succeeded;
    attr.onerror = failed;
    attr.userData = flight;
    // A negative timeout would wrap to a huge unsigned value, so it becomes 0. The connect timeout
    // is not used here.
    attr.timeoutMSecs = unsigned(request.totalTimeoutMs > 0 ? request.totalTimeoutMs : 0);
    attr.requestHeaders = flight->headerPointers.data();
    if (request.method != "GET") {
        // The request data is not copied by fetch, so it points at the body kept in flight.
        attr.requestData = flight->body.data();
        attr.requestDataSize = flight->body.size();
    }
    if (!emscripten_fetch(&attr, request.url.c_str())) {
        // Reported at the next poll like any other failure, never from inside this call.
        queue_->finished.push_back({0, {}, std::move(flight->reply)});
        delete flight;
    }
}

void FetchHttpClient::poll() {
    // Replies may start new requests, which complete no sooner than the next frame.
    std::vector<Finished> finished;
    // Swapping empties the shared queue first, so a request that fails to start inside a reply is
    // queued for the next poll and does not disturb this loop.
    finished.swap(queue_->finished);
    for (Finished& f : finished)
        if (f.reply)
            f.reply(f.status, f.body);
}
