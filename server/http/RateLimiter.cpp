/*
 * Keeps one token bucket per key and refills it from elapsed time when it is next looked at, so no
 * timer runs. A call picks a shard by hash and works under that shard's lock. It first prunes full
 * buckets if the shard is large, then spends a token or reports the wait.
 */
#include "RateLimiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace lb {

RateLimiter::RateLimiter(double perMinute, double burst)
    : perSecond_(perMinute / 60.0), burst_(std::max(1.0, burst)) {}

bool RateLimiter::take(const std::string& key, int& retryAfterSeconds) {
    return take(key, retryAfterSeconds, std::chrono::steady_clock::now());
}

bool RateLimiter::take(const std::string& key, int& retryAfterSeconds,
                       std::chrono::steady_clock::time_point now) {
    if (perSecond_ <= 0)
        return true;
    Shard& shard = shards_[std::hash<std::string>()(key) % kShards];
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto refill = [&](Bucket& b) {
        double elapsed = std::chrono::duration<double>(now - b.last).count();
        if (elapsed > 0) {
            b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
            b.last = now;
        }
    };
    if (shard.buckets.size() > kForgetAbove) {
        for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
            refill(it->second);
            // A full bucket behaves just like a newly created one, so erasing it loses nothing.
            it = it->second.tokens >= burst_ ? shard.buckets.erase(it) : std::next(it);
        }
    }
    auto it = shard.buckets.find(key);
    if (it == shard.buckets.end())
        it = shard.buckets.emplace(key, Bucket{burst_, now}).first;
    Bucket& b = it->second;
    refill(b);
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    // At 30 a minute (0.5 a second) with 0.25 tokens left, 0.75 / 0.5 = 1.5 rounds up to 2
    // seconds.
    retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / perSecond_)));
    return false;
}

} // namespace lb
