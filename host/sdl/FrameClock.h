// Turns wall-clock time into whole game frames: the game advances at its animation
// interval whatever the display's refresh rate, catches up a little after a short stall
// and drops the rest of a long one instead of jumping ahead.
#pragma once

class FrameClock {
  public:
    explicit FrameClock(double intervalSeconds, int maxCatchUp = 2);

    // Adds the time since the last call; returns how many frames to run now (0..maxCatchUp).
    int advance(double elapsedSeconds);
    // Seconds until the next frame is due (for sleeping), 0 when one is due already.
    double untilNextFrame() const;
    double interval() const { return interval_; }

  private:
    double interval_;
    int maxCatchUp_;
    double owed_ = 0; // simulated time not yet run
};
