// The leaderboard in Redis, for a service that outgrows one SQLite file. Each mode is a
// sorted set; the member carries an inverted sequence number so that, among equal results,
// whoever got there first comes first. Submissions and range reads are Lua scripts, so a
// compare-and-replace is atomic. One connection, serialised by a mutex, re-opened after a
// failure.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "Store.h"

struct redisContext;
struct redisReply;

namespace lb {

class RedisStore : public Store {
  public:
    // Connects at once; null with a message when Redis cannot be reached.
    static std::unique_ptr<RedisStore> open(const std::string& host, int port, std::string& error);
    ~RedisStore() override;

    StoreStatus registerPlayer(const std::string& name, std::string& idOut, std::string& tokenOut) override;
    StoreStatus playerForToken(const std::string& token, std::string& idOut) override;
    StoreStatus renamePlayer(const std::string& id, const std::string& name) override;
    StoreStatus submit(const std::string& playerId, int mode, double result, bool& improved,
                       double& bestOut) override;
    StoreStatus range(int mode, int rank, int count, std::vector<RankedEntry>& out) override;

  private:
    RedisStore(std::string host, int port) : host_(std::move(host)), port_(port) {}
    bool connectLocked(std::string& error);
    // Runs one command given as separate arguments; null (and a dropped connection) on an
    // I/O failure. The caller frees the reply.
    redisReply* command(const std::vector<std::string>& args);

    std::mutex mutex_;
    std::string host_;
    int port_;
    redisContext* ctx_ = nullptr;
};

} // namespace lb
