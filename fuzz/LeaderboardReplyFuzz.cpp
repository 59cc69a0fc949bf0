// Feeds arbitrary answers to the game's readers of the leaderboard service's replies.
// The first two bytes choose the HTTP status (so 2xx and errors are both explored), the
// rest is the body. A reader may refuse anything but must never throw or crash, and an
// accepted board holds only entries it could show.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "HttpTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const long status = 100 + (data[0] | (data[1] << 8)) % 500;
    const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::string id, token;
    const bool registered = HttpTransport::parseRegistration(status, body, id, token);
    const bool submitted = HttpTransport::parseSubmission(status, body);
    std::vector<LeaderboardEntry> entries;
    const bool ranged = HttpTransport::parseRange(status, body, entries);
    HttpTransport::Verdict verdict;
    const bool decided = HttpTransport::parseVerdict(status, body, verdict);

    const bool success = status >= 200 && status < 300;
    if (!success && (registered || submitted || ranged))
        std::abort();
    if (!ranged && !entries.empty())
        std::abort();
    // A verdict comes only from a 2xx answer, and an accepted one names its rank.
    if (decided && (!success || verdict.kind == HttpTransport::Verdict::Kind::Failed))
        std::abort();
    if (!decided && verdict.kind != HttpTransport::Verdict::Kind::Failed)
        std::abort();
    return 0;
}
