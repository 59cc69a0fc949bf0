// Plays a replay back: puts the application in the recorded state, starts the recorded
// race directly (no menus), seeds the random source as the recording did, and feeds each
// touch back before the frame it was recorded in.
#pragma once
#include <cstddef>

#include "Replay.h"
#include "TouchDriver.h"

class ReplayPlayer {
  public:
    explicit ReplayPlayer(Replay replay) : replay_(std::move(replay)) {}

    // Needs a launched game. Replaces whatever runs with the recorded race; the host then
    // runs one frame (the scene change) and calls raceShown().
    bool startRace();
    void raceShown();

    // Around each of the replay's frames: the touches of the frame before it runs...
    void deliver(TouchDriver& driver);
    // ...and the count after it.
    void frameEnded() { ++frame_; }
    bool finished() const { return frame_ >= replay_.frames; }
    long frame() const { return frame_; }
    const Replay& replay() const { return replay_; }

  private:
    void pauseRace();
    void resumeRace();

    Replay replay_;
    long frame_ = 0;
    size_t next_ = 0;
};
