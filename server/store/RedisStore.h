// The leaderboard in Redis, for a service that outgrows one SQLite file, and for several
// service processes sharing one board. Each mode is a sorted set; the member carries an
// inverted sequence number so that, among equal results, whoever got there first comes
// first. Submissions and range reads are Lua scripts (run by their SHA1, loaded again
// should Redis have forgotten them), so a compare-and-replace is atomic.
//
// Commands go out on a few connections ("lanes"), pipelined: a request's command joins a
// lane's queue, and whichever request finds the lane free sends everything queued there in
// one write and reads all the replies, so requests arriving together share one round trip
// (and Redis reads, runs and fsyncs them together). A connection that failed is dropped;
// the next batch on its lane opens a new one.
//
// Durability: with appendfsync always, Redis writes and fsyncs its append-only file before
// it answers, so an acknowledged score survives a Redis restart. open() checks that the
// server is set up so (appendonly yes, appendfsync always) and refuses it otherwise,
// unless durability is relaxed.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OpenStore.h"
#include "Store.h"

struct redisContext;
struct redisReply;

namespace lb {

class RedisStore : public Store {
  public:
    // Connects at once; null with a message when Redis cannot be reached or could lose
    // acknowledged writes.
    static std::unique_ptr<RedisStore> open(const std::string& host, int port, std::string& error);
    static std::unique_ptr<RedisStore> open(const std::string& host, int port,
                                            const StoreOpenOptions& options, std::string& error,
                                            StoreOpenFailure& failure);
    ~RedisStore() override;

    StoreStatus registerPlayer(const std::string& name, std::string& idOut, std::string& tokenOut) override;
    StoreStatus playerForToken(const std::string& token, std::string& idOut) override;
    StoreStatus renamePlayer(const std::string& id, const std::string& name) override;
    StoreStatus submit(const std::string& playerId, int mode, double result, bool& improved,
                       double& bestOut) override;
    StoreStatus range(int mode, int rank, int count, std::vector<RankedEntry>& out) override;
    StoreStatus health() override;

    struct ReplyDeleter {
        void operator()(redisReply* r) const;
    };
    using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

    struct Pending;
    struct Lane;

  private:
    RedisStore(std::string host, int port);
    redisContext* connect(std::string& error);
    // One command through a lane's pipeline; null when Redis could not be reached.
    Reply command(const std::vector<std::string>& args);
    void runBatch(Lane& lane, const std::vector<Pending*>& batch);
    // EVALSHA of a loaded script, or EVAL when Redis no longer has it.
    Reply script(const std::string& body, const std::string& sha,
                 const std::vector<std::string>& keysAndArgs);

    std::string host_;
    int port_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::atomic<unsigned> nextLane_{0};
    std::string submitSha_, rangeSha_;
};

} // namespace lb
