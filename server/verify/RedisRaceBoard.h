// The verified boards and the waiting races in Redis. Waiting races are entries of one
// stream read through one consumer group, so any number of verifier processes, on any
// machine, share the work; an entry a worker took but never settled is claimed again by
// another once it has been idle longer than the lease. Each submission is a hash, each
// board a sorted set ranked as the plain boards are (equal results: first reached first),
// and each entry a hash that keeps its race. A verdict is settled in one script, so an
// entry and its submission never disagree. Connections come from a small pool: a worker
// waiting on the stream holds one, requests use others.
#pragma once
#include <mutex>
#include <vector>

#include "RaceBoard.h"

struct redisContext;
struct redisReply;

namespace lb {

class RedisRaceBoard : public RaceBoard {
  public:
    static constexpr const char* kStream = "morvasso:races";
    static constexpr const char* kGroup = "verifiers";
    // How long a decided submission stays readable.
    static constexpr long kDecidedSeconds = 7L * 24 * 3600;

    static std::unique_ptr<RedisRaceBoard> open(const std::string& host, int port, std::string& error);
    ~RedisRaceBoard() override;

    StoreStatus enqueue(const RaceSubmission& submission) override;
    StoreStatus claim(const std::string& worker, int waitMs, long leaseMs, RaceSubmission& out,
                      bool& got) override;
    StoreStatus accept(const RaceSubmission& submission, const VerifiedRace& race) override;
    StoreStatus reject(const RaceSubmission& submission, const std::string& reason) override;
    StoreStatus status(const std::string& id, SubmissionState& out) override;
    StoreStatus range(const std::string& build, int mode, int rank, int count,
                      std::vector<VerifiedEntry>& out) override;
    StoreStatus raceAt(const std::string& build, int mode, int rank, std::string& race) override;
    StoreStatus ghostAt(const std::string& build, int mode, int rank, std::string& ghost) override;

  private:
    StoreStatus entryFieldAt(const std::string& build, int mode, int rank, const char* field,
                             std::string& value);
    RedisRaceBoard(std::string host, int port) : host_(std::move(host)), port_(port) {}
    class Connection;
    redisContext* take(std::string& error);
    void give(redisContext* ctx);
    // One command on a pooled connection; null on an I/O failure. The caller frees it.
    redisReply* command(const std::vector<std::string>& args);
    StoreStatus takeEntry(redisContext* ctx, redisReply* entries, RaceSubmission& out, bool& got);

    std::string host_;
    int port_;
    std::mutex mutex_;
    std::vector<redisContext*> idle_;
};

} // namespace lb
