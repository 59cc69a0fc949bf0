// A fixed-step accumulator with a bounded catch-up.
#include "FrameClock.h"

#include <algorithm>

FrameClock::FrameClock(double intervalSeconds, int maxCatchUp)
    : interval_(intervalSeconds > 0 ? intervalSeconds : 1.0 / 60), maxCatchUp_(std::max(1, maxCatchUp)) {}

int FrameClock::advance(double elapsedSeconds) {
    if (elapsedSeconds > 0)
        owed_ += elapsedSeconds;
    // A tiny tolerance keeps a 60 Hz display from missing a frame to rounding.
    const double tolerance = interval_ * 1e-3;
    int frames = int((owed_ + tolerance) / interval_);
    if (frames > maxCatchUp_) {
        // A stall: run a few frames, forget the rest so the race does not lurch forward.
        owed_ = 0;
        return maxCatchUp_;
    }
    owed_ = std::max(0.0, owed_ - frames * interval_);
    return frames;
}

double FrameClock::untilNextFrame() const {
    return std::max(0.0, interval_ - owed_);
}
