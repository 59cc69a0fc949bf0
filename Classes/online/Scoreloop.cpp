// The game-facing Scoreloop functions: each finds the running client and the live object
// behind its handle, and does nothing (or answers 0 / "" / null) when either is missing.
#include "Scoreloop.h"

#include "ScoreloopClient.h"
#include "ScoreloopObjects.h"

namespace Scoreloop {

namespace Client {
bool IsInitialized() {
    return ScoreloopClient::isInitialized();
}
} // namespace Client

namespace ScoreController {

// The handle is the address of an object the client owns; the caller must not delete it.
ScoreControllerRef Create(CompletionHandler handler) {
    ScoreloopClient* client = ScoreloopClient::current();
    return client ? client->createScoreController(handler) : nullptr;
}

// Only the result and the mode reach the board; the minor result and the level are dropped.
void SubmitScore(ScoreControllerRef controller, double result, double /*minorResult*/, unsigned int /*level*/,
                 unsigned int mode) {
    ScoreloopClient* client = ScoreloopClient::current();
    if (!client)
        return;
    // The handle is looked up as a key before anything is read through it, so one whose submission
    // has completed finds nothing.
    if (ScoreControllerObj* c = client->findScoreController(controller))
        client->submit(c, result, mode);
}

} // namespace ScoreController

namespace ScoresController {

ScoresControllerRef Create(CompletionHandler handler) {
    ScoreloopClient* client = ScoreloopClient::current();
    return client ? client->createScoresController(handler) : nullptr;
}

// The mode is only stored here and is read when LoadRangeAtRank is called, so set it first; a
// change made later does not affect a range already requested.
void SetGameMode(ScoresControllerRef controller, unsigned int mode) {
    ScoreloopClient* client = ScoreloopClient::current();
    if (!client)
        return;
    if (ScoresControllerObj* c = client->findScoresController(controller))
        c->mode = mode;
}

void LoadRangeAtRank(ScoresControllerRef controller, unsigned int rank, unsigned int count) {
    ScoreloopClient* client = ScoreloopClient::current();
    if (!client)
        return;
    if (ScoresControllerObj* c = client->findScoresController(controller))
        client->loadRange(c, rank, count);
}

ScoreListRef GetScores(ScoresControllerRef controller) {
    ScoreloopClient* client = ScoreloopClient::current();
    if (!client)
        return nullptr;
    ScoresControllerObj* c = client->findScoresController(controller);
    // The list lives inside the controller: the same reference shows each later load, and it dies
    // with Release.
    return c ? &c->list : nullptr;
}

void Release(ScoresControllerRef controller) {
    ScoreloopClient* client = ScoreloopClient::current();
    if (!client)
        return;
    if (ScoresControllerObj* c = client->findScoresController(controller))
        client->release(c);
}

} // namespace ScoresController

namespace ScoreList {

int GetScoresCount(ScoreListRef list) {
    return list ? static_cast<int>(list->scores.size()) : 0;
}

// With 10 scores, indexes 0 to 9 answer and 10 gives null.
ScoreRef GetScore(ScoreListRef list, unsigned int index) {
    if (!list || index >= list->scores.size())
        return nullptr;
    // Points into the list itself. The next load that is applied clears the list, so scores, users
    // and names taken from it must not be kept beyond that.
    return &list->scores[index];
}

} // namespace ScoreList

namespace Score {
double GetResult(ScoreRef score) {
    return score ? score->result : 0.0;
}
int GetMode(ScoreRef score) {
    return score ? score->mode : 0;
}
UserRef GetUser(ScoreRef score) {
    return score ? &score->user : nullptr;
}
} // namespace Score

namespace User {
// The text belongs to the user inside the score; copy it to keep it longer.
const char* GetIdentifier(UserRef user) {
    return user ? user->name.c_str() : "";
}
} // namespace User

} // namespace Scoreloop
