// The leaderboard in Redis, for a service that outgrows one SQLite file, and for several
// service processes sharing one board. Each mode is a sorted set; the member carries an
// inverted sequence number so that, among equal results, whoever got there first comes
// first. Submissions and range reads are Lua scripts (run by their SHA1, loaded again
// should Redis have forgotten them), so a compare-and-replace is atomic.
//
// Connections come from a pool: each request thread takes one, uses it alone and gives it
// back; a connection that failed is dropped and the next use opens a new one. Commands
// that do not depend on each other go out pipelined, in one round trip.
//
// Durability: with appendfsync always, Redis writes and fsyncs its append-only file before
// it answers, so an acknowledged score survives a Redis restart. open() checks that the
// server is set up so (appendonly yes, appendfsync always) and refuses it otherwise,
// unless durability is relaxed.
#pragma once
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

    // Sends the commands in one pipeline on one pooled connection and reads their replies
    // in order. Empty when the connection failed (it is dropped).
    std::vector<Reply> pipeline(const std::vector<std::vector<std::string>>& commands);

  private:
    RedisStore(std::string host, int port) : host_(std::move(host)), port_(port) {}
    redisContext* connect(std::string& error);
    redisContext* acquire(std::string& error);
    void release(redisContext* ctx);
    Reply command(const std::vector<std::string>& args);
    // EVALSHA of a loaded script, or EVAL when Redis no longer has it.
    Reply script(const std::string& body, const std::string& sha,
                 const std::vector<std::string>& keysAndArgs);

    std::string host_;
    int port_;
    std::mutex mutex_;
    std::vector<redisContext*> idle_;
    std::string submitSha_, rangeSha_;
};

} // namespace lb
