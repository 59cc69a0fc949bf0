/*
 * Runs the single leaderboard client: requests go to the transport at once, and answers reach the
 * game from a scheduled poll. A transport completion does not call the game's handler; it queues a
 * closure in ready_, which pollOnce runs once the transport's poll has returned. Controllers are
 * owned here by id, while the game holds bare addresses that handles_ turns back into ids.
 * Closures for controllers carry the id, so an answer for one that is gone finds nothing.
 */
#include "ScoreloopClient.h"

#include "engine/Director.h"
#include "engine/Log.h"

namespace {

const char* kPollKey = "scoreloop";

// Held by shared pointer so a poll in progress keeps its client alive even when a
// completion handler shuts the client down.
std::shared_ptr<ScoreloopClient>& running() {
    static std::shared_ptr<ScoreloopClient> client;
    return client;
}

} // namespace

void ScoreloopClient::initialize(std::shared_ptr<LeaderboardTransport> transport) {
    if (!transport) {
        engine::log("ScoreloopClient :: initialize without a transport; leaderboard off");
        shutdown();
        return;
    }
    // Replaces any client already running; its controllers and unanswered requests go with it, and
    // their handlers are not called.
    running() = std::shared_ptr<ScoreloopClient>(new ScoreloopClient(std::move(transport)));
    running()->ensurePolled();
}

void ScoreloopClient::shutdown() {
    if (!running())
        return;
    engine::Director::getInstance()->getScheduler()->unscheduleGlobal(kPollKey);
    running().reset();
}

bool ScoreloopClient::isInitialized() {
    return running() != nullptr;
}

ScoreloopClient* ScoreloopClient::current() {
    return running().get();
}

void ScoreloopClient::pollOnce() {
    std::shared_ptr<ScoreloopClient> client = running();
    if (!client)
        return;
    // Answers queued by this poll are delivered in the same frame, but only after the transport is
    // done, so a handler may start a new request without running inside the transport's poll.
    client->transport_->poll();
    client->deliverReady();
}

ScoreloopClient::ScoreloopClient(std::shared_ptr<LeaderboardTransport> transport)
    : transport_(std::move(transport)) {}

ScoreloopClient::~ScoreloopClient() = default;

void ScoreloopClient::ensurePolled() {
    // Asked again with every request: a director reset drops global schedules, and the
    // scheduler treats a repeated key as the same schedule.
    engine::Director::getInstance()->getScheduler()->scheduleGlobal(
        kPollKey, [](float) { ScoreloopClient::pollOnce(); });
}

void ScoreloopClient::deliverReady() {
    std::vector<std::function<void()>> batch;
    // Swapping empties ready_ first: anything queued while handlers run waits for the next poll,
    // and the loop never walks a vector that is growing.
    batch.swap(ready_);
    for (auto& completion : batch) {
        if (running().get() != this)
            return; // shut down by an earlier handler
        completion();
    }
}

Scoreloop::ScoreControllerObj* ScoreloopClient::createScoreController(Scoreloop::CompletionHandler handler) {
    auto obj = std::make_unique<Scoreloop::ScoreControllerObj>();
    obj->id = nextId_++;
    obj->handler = handler;
    Scoreloop::ScoreControllerObj* raw = obj.get();
    handles_[raw] = raw->id;
    scoreControllers_[raw->id] = std::move(obj);
    return raw;
}

Scoreloop::ScoresControllerObj*
ScoreloopClient::createScoresController(Scoreloop::CompletionHandler handler) {
    auto obj = std::make_unique<Scoreloop::ScoresControllerObj>();
    obj->id = nextId_++;
    obj->handler = handler;
    Scoreloop::ScoresControllerObj* raw = obj.get();
    handles_[raw] = raw->id;
    scoresControllers_[raw->id] = std::move(obj);
    return raw;
}

// handles_ holds both kinds of controller, with ids from one counter. A scores controller's handle
// with id 5 is found there, but id 5 is missing from scoreControllers_, so the answer is null.
Scoreloop::ScoreControllerObj* ScoreloopClient::findScoreController(const void* handle) const {
    auto h = handles_.find(handle);
    if (h == handles_.end())
        return nullptr;
    auto it = scoreControllers_.find(h->second);
    return it == scoreControllers_.end() ? nullptr : it->second.get();
}

Scoreloop::ScoresControllerObj* ScoreloopClient::findScoresController(const void* handle) const {
    auto h = handles_.find(handle);
    if (h == handles_.end())
        return nullptr;
    auto it = scoresControllers_.find(h->second);
    return it == scoresControllers_.end() ? nullptr : it->second.get();
}

void ScoreloopClient::submit(Scoreloop::ScoreControllerObj* controller, double result, unsigned int mode) {
    // One submission per controller: its completion destroys the controller, so a second would
    // have nothing left to report to.
    if (controller->submitted) {
        engine::log("ScoreloopClient :: SubmitScore called twice on one controller; ignored");
        return;
    }
    controller->submitted = true;
    ensurePolled();
    std::weak_ptr<ScoreloopClient> weak = running();
    std::uint64_t id = controller->id;
    transport_->submitScore(static_cast<int>(mode), result, [weak, id](int status) {
        std::shared_ptr<ScoreloopClient> self = weak.lock();
        if (!self)
            return;
        ScoreloopClient* client = self.get();
        // A raw pointer is enough, and a shared one would make the queue own its client. The
        // closure runs from deliverReady, while pollOnce holds the client.
        client->ready_.push_back([client, id, status] {
            auto it = client->scoreControllers_.find(id);
            if (it == client->scoreControllers_.end())
                return;
            // Copied out first, because the erase below destroys the controller. The handler runs
            // last, so it may shut the client down without anything here using it afterwards.
            Scoreloop::CompletionHandler handler = it->second->handler;
            client->handles_.erase(it->second.get());
            client->scoreControllers_.erase(it);
            if (handler)
                handler(status);
        });
    });
}

void ScoreloopClient::loadRange(Scoreloop::ScoresControllerObj* controller, unsigned int rank,
                                unsigned int count) {
    ensurePolled();
    std::weak_ptr<ScoreloopClient> weak = running();
    std::uint64_t id = controller->id;
    std::uint64_t request = nextRequest_++;
    controller->lastRequest = request;
    auto done = [weak, id, request](int status, std::vector<LeaderboardEntry> entries) {
        std::shared_ptr<ScoreloopClient> self = weak.lock();
        if (!self)
            return;
        ScoreloopClient* client = self.get();
        client->ready_.push_back([client, id, request, status, entries = std::move(entries)] {
            auto it = client->scoresControllers_.find(id);
            if (it == client->scoresControllers_.end())
                return; // released: discard
            Scoreloop::ScoresControllerObj& c = *it->second;
            // Answers may arrive out of order. If request 8 is applied before 7 arrives, 7 > 8
            // fails and the newer list stays. A failed load also keeps the old list; either way
            // the handler is still called.
            if (status == 0 && request > c.lastApplied) {
                c.lastApplied = request;
                c.list.scores.clear();
                for (const LeaderboardEntry& e : entries)
                    c.list.scores.push_back({e.result, e.mode, {e.name}});
            }
            // Last use of c: the handler may release this controller, which destroys it.
            if (c.handler)
                c.handler(status);
        });
    };
    // Ranks and counts beyond int are not a board anyone can show; clamp rather than wrap.
    int safeRank = rank > 0x7fffffffu ? 0x7fffffff : static_cast<int>(rank);
    int safeCount = count > 0x7fffffffu ? 0x7fffffff : static_cast<int>(count);
    transport_->loadRange(static_cast<int>(controller->mode), safeRank, safeCount, done);
}

// No controller stands behind this request, so it cannot be withdrawn on its own; if the client
// goes first, done is not called.
void ScoreloopClient::loadRace(unsigned int mode, unsigned int rank, LeaderboardTransport::RaceDone done) {
    ensurePolled();
    std::weak_ptr<ScoreloopClient> weak = running();
    auto arrived = [weak, done = std::move(done)](int status, std::string race) {
        std::shared_ptr<ScoreloopClient> self = weak.lock();
        if (!self)
            return;
        self->ready_.push_back([done, status, race = std::move(race)] {
            if (done)
                done(status, race);
        });
    };
    int safeRank = rank > 0x7fffffffu ? 0x7fffffff : static_cast<int>(rank);
    transport_->loadRace(static_cast<int>(mode), safeRank, arrived);
}

// The controller is destroyed here, so the caller's pointer is dead on return.
void ScoreloopClient::release(Scoreloop::ScoresControllerObj* controller) {
    handles_.erase(controller);
    scoresControllers_.erase(controller->id);
}
