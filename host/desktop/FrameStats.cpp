/*
 * Measures frames in CPU time of the calling thread, so time spent asleep or blocked does not
 * count. The cost of a frame is the difference of two threadSeconds() readings on one thread,
 * passed to add(), which files it by kind; summary() then draws the quantiles from the stored
 * samples.
 */
#include "FrameStats.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

double FrameStats::threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void FrameStats::add(bool race, bool drawn, double cpuSeconds) {
    const int kind = race ? 1 : 0;
    if (count_[kind] < kKept)
        seconds_[kind][count_[kind]] = float(cpuSeconds);
    ++count_[kind];
    if (drawn)
        ++drawn_;
}

double FrameStats::quantile(bool race, double q) const {
    const int kind = race ? 1 : 0;
    const size_t n = std::min(count_[kind], kKept);
    if (n == 0)
        return 0;
    std::vector<float> sorted(seconds_[kind], seconds_[kind] + n);
    // Rounds to the nearest rank: with n = 1200 and q = 0.99, 0.99 * 1199 + 0.5 is 1187.51, so
    // index 1187.
    const size_t at = std::min(n - 1, size_t(q * double(n - 1) + 0.5));
    std::nth_element(sorted.begin(), sorted.begin() + long(at), sorted.end());
    return sorted[at];
}

std::string FrameStats::summary() const {
    char text[256];
    std::snprintf(text, sizeof text,
                  "race frames %zu: p50 %.3f ms, p99 %.3f ms; other frames %zu: p50 %.3f ms, p99 %.3f ms; "
                  "drawn %zu of %zu",
                  count_[1], quantile(true, 0.5) * 1e3, quantile(true, 0.99) * 1e3, count_[0],
                  quantile(false, 0.5) * 1e3, quantile(false, 0.99) * 1e3, drawn_, count_[0] + count_[1]);
    return text;
}
