// Records every race the host runs: the state that decides it when its scene starts, then
// each touch with its race frame, until the race ends (game over, a new race, or leaving
// it). The finished replay goes to the data directory as replay_last.txt, and also as
// replay_best_<mode>.txt when the race set a new best score.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "HostObserver.h"
#include "Replay.h"

class GameScene;

class ReplayRecorder : public HostObserver {
  public:
    enum class End { GameOver, NewRace, Left, Stopped };

    // dataDir empty: nothing is written, replays only reach the finished handler.
    explicit ReplayRecorder(std::string dataDir);
    ~ReplayRecorder() override;

    // The seed handed to the game's random source when a race starts; by default
    // 1, 2, 3... so that a headless run stays a pure function of its inputs.
    void setSeedSource(std::function<uint32_t()> source) { seedSource_ = std::move(source); }
    // The state written as the replay's end= line (the host's dump, without its frame).
    void setEndStateSource(std::function<std::string()> source) { endState_ = std::move(source); }
    void setFinishedHandler(std::function<void(const Replay&, End)> handler) {
        finished_ = std::move(handler);
    }

    void touchDelivered(Replay::Touch kind, float x, float y) override;
    void frameEnded() override;
    // Ends the race being recorded, as when the host quits.
    void stop();

    bool recording() const { return recording_; }
    // The recorded race behind a score the game submits: NotYet while that race is still
    // being recorded (the game submits inside the frame that ends it), Found with the race
    // when the last finished race ended at that score in that mode, None otherwise.
    enum class Lookup { NotYet, None, Found };
    Lookup raceFor(int mode, double score, Replay& out) const;
    long raceFrame() const { return raceFrame_; }
    const Replay& lastReplay() const { return last_; }
    const std::string& lastError() const { return error_; }

    static std::string lastFileName() { return "replay_last.txt"; }
    static std::string bestFileName(kGameMode mode);

  private:
    void begin(GameScene* race);
    void finish(End how);
    void write(const std::string& name);
    bool isContinuation(GameScene* race) const;

    std::string dataDir_;
    std::function<uint32_t()> seedSource_;
    std::function<std::string()> endState_;
    std::function<void(const Replay&, End)> finished_;
    uint32_t nextSeed_ = 1;

    bool recording_ = false;
    bool ownTouch_ = false;     // the held touch began during this race
    bool paused_ = false;       // the director was paused at the end of the last frame
    GameScene* race_ = nullptr; // compared only; never kept alive by the recorder
    long raceFrame_ = 0;
    int bestAtStart_ = 0;
    Replay replay_;
    Replay last_;
    std::string error_;
};
