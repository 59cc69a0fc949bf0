// The host-side set-up of the leaderboard client: the host installs a transport and the
// client polls it once a frame from the director's scheduler, so every completion runs on
// the frame-loop thread. It also keeps the controllers the game creates and hands each
// completion to the right one, dropping those of released controllers.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "LeaderboardTransport.h"
#include "ScoreloopObjects.h"

class ScoreloopClient {
  public:
    // Replaces any earlier client; its pending completions are dropped.
    static void initialize(std::shared_ptr<LeaderboardTransport> transport);
    static void shutdown();
    static bool isInitialized();
    // Runs the transport once and delivers ready completions; the scheduler calls it every
    // frame, hosts without a director may call it themselves.
    static void pollOnce();

    // The running client, or null. Used by the Scoreloop functions.
    static ScoreloopClient* current();

    Scoreloop::ScoreControllerObj* createScoreController(Scoreloop::CompletionHandler handler);
    Scoreloop::ScoresControllerObj* createScoresController(Scoreloop::CompletionHandler handler);
    // The live object behind a handle, or null for a null, released or foreign one.
    Scoreloop::ScoreControllerObj* findScoreController(const void* handle) const;
    Scoreloop::ScoresControllerObj* findScoresController(const void* handle) const;
    void submit(Scoreloop::ScoreControllerObj* controller, double result, unsigned int mode);
    void loadRange(Scoreloop::ScoresControllerObj* controller, unsigned int rank, unsigned int count);
    void release(Scoreloop::ScoresControllerObj* controller);
    // The run behind a board entry (see LeaderboardTransport::loadRace). done runs on the
    // frame loop in a later poll, never inside this call; it is dropped if the client goes.
    void loadRace(unsigned int mode, unsigned int rank, LeaderboardTransport::RaceDone done);
    bool servesRaces() const { return transport_ && transport_->servesRaces(); }

    ~ScoreloopClient();

  private:
    explicit ScoreloopClient(std::shared_ptr<LeaderboardTransport> transport);
    void deliverReady();
    void ensurePolled();

    std::shared_ptr<LeaderboardTransport> transport_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Scoreloop::ScoreControllerObj>> scoreControllers_;
    std::map<std::uint64_t, std::unique_ptr<Scoreloop::ScoresControllerObj>> scoresControllers_;
    std::map<const void*, std::uint64_t> handles_;
    // Completions the transport has reported, run at the end of the next poll so that none
    // ever runs inside the call that started its request.
    std::vector<std::function<void()>> ready_;
    std::uint64_t nextRequest_ = 1;
};
