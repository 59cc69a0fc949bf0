// Token buckets keyed by a string (a client address, a player): each key may spend `burst`
// requests at once and earns them back at `perMinute`. Thread-safe; the table is split
// into shards so threads rarely wait on each other, and full buckets are forgotten when a
// shard grows large, so a flood of distinct keys cannot grow it without bound.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lb {

class RateLimiter {
  public:
    // perMinute <= 0: no limit.
    RateLimiter(double perMinute, double burst);

    // Spends one request of the key. False when none is left, with the whole seconds to
    // wait before the next one is earned (at least 1).
    bool take(const std::string& key, int& retryAfterSeconds);
    bool take(const std::string& key, int& retryAfterSeconds, std::chrono::steady_clock::time_point now);

  private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    static constexpr size_t kShards = 16;
    static constexpr size_t kForgetAbove = 65536;

    double perSecond_;
    double burst_;
    Shard shards_[kShards];
};

} // namespace lb
