// Drives the director's frame loop the way a host does, and records what the leaderboard
// completion handlers saw (they are plain function pointers, so the record is global).
#pragma once
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

struct CompletionRecord {
    std::vector<int> statuses;
    std::vector<std::thread::id> threads;
    int insideStartingCall = 0; // completions that ran while a starting call was on the stack
    void clear() { *this = CompletionRecord(); }
};

extern CompletionRecord gSubmits;
extern CompletionRecord gRanges;
// Set by tests around each call that starts a request.
extern bool gInStartingCall;

void recordSubmit(int status);
void recordRange(int status);

// Runs frames of 1/60 s (sleeping a millisecond between them for network transfers) until
// done() holds or `limit` of wall-clock time has gone; whether done() held. The limit is
// generous: on a loaded machine a request can take seconds, and a test waiting on one is
// checking what comes back, not how fast.
bool runFramesUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));
void runFrames(int count);
