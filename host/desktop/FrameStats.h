// What the window's frames cost the main thread: CPU time per frame (the game's frame and
// the buffer swap), kept apart for race frames and the rest, and how many frames were
// drawn rather than left as they were. Written to the log when the game ends, where the
// benchmarks read it. Fixed storage: counting costs no allocation.
#pragma once
#include <cstddef>
#include <string>

class FrameStats {
  public:
    static constexpr size_t kKept = 1 << 16; // per kind; later frames are counted, not kept

    // Thread CPU seconds now.
    static double threadSeconds();
    void add(bool race, bool drawn, double cpuSeconds);
    // "race frames 1200: p50 1.10 ms, p99 2.40 ms; other frames ...; drawn 1300 of 2000".
    std::string summary() const;

    size_t frames(bool race) const { return count_[race ? 1 : 0]; }
    size_t drawn() const { return drawn_; }
    // The q-quantile (0..1) of the kept frames of a kind, in seconds; 0 when there are none.
    double quantile(bool race, double q) const;

  private:
    float seconds_[2][kKept] = {};
    size_t count_[2] = {0, 0};
    size_t drawn_ = 0;
};
