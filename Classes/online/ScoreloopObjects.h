// What the Scoreloop handles point at. Only the client's own sources include this; the
// game sees the handles as opaque.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Scoreloop.h"

namespace Scoreloop {

struct UserObj {
    std::string name;
};

struct ScoreObj {
    double result = 0;
    int mode = 0;
    UserObj user;
};

struct ScoreListObj {
    std::vector<ScoreObj> scores;
};

struct ScoreControllerObj {
    std::uint64_t id = 0;
    CompletionHandler handler = nullptr;
    bool submitted = false;
};

struct ScoresControllerObj {
    std::uint64_t id = 0;
    CompletionHandler handler = nullptr;
    unsigned int mode = 0;
    ScoreListObj list;
    // Responses may come back out of order over HTTP; an older one never replaces the
    // list a newer one has already filled.
    std::uint64_t lastRequest = 0;
    std::uint64_t lastApplied = 0;
};

} // namespace Scoreloop
