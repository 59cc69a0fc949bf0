/*
 * Two handlers append each completion's status and thread to a global record, and two runners step
 * the director by hand so that pending requests can complete. Tests clear the records, start their
 * requests, then run frames until the statuses they wait for appear.
 */
#include "FrameLoop.h"

#include <chrono>

#include "engine/Director.h"

CompletionRecord gSubmits;
CompletionRecord gRanges;
bool gInStartingCall = false;

namespace {
void record(CompletionRecord& r, int status) {
    r.statuses.push_back(status);
    r.threads.push_back(std::this_thread::get_id());
    if (gInStartingCall)
        ++r.insideStartingCall;
}
} // namespace

void recordSubmit(int status) {
    record(gSubmits, status);
}
void recordRange(int status) {
    record(gRanges, status);
}

bool runFramesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        engine::Director::getInstance()->mainLoop(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, because the last frame may have completed the request just as the deadline
    // passed.
    return done();
}

void runFrames(int count) {
    for (int i = 0; i < count; ++i)
        engine::Director::getInstance()->mainLoop(1.0f / 60);
}
