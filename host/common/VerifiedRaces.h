// Hands the HTTP leaderboard the races behind the scores the game submits: each new best
// goes out with the race the recorder kept, so the service can verify it.
#pragma once
#include "HttpTransport.h"
#include "ReplayRecorder.h"

namespace VerifiedRaces {
// The recorder must outlive the transport's use of it (the host owns both).
void attach(HttpTransport& transport, const ReplayRecorder& recorder);
// The form a race travels in: the replay text, zlib-compressed.
std::string pack(const Replay& race);
} // namespace VerifiedRaces
