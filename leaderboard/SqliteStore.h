// The leaderboard kept in one SQLite file. Used by the service and, in the player's data
// directory, by the game's offline board. WAL with synchronous=FULL: a submission is on
// disk before it is acknowledged. One connection, serialised by a mutex, so the service's
// worker threads may share it.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lb {

class SqliteStore : public Store {
  public:
    // Opens or creates the database; null with a message naming the file on failure.
    static std::unique_ptr<SqliteStore> open(const std::string& path, std::string& error);
    ~SqliteStore() override;

    StoreStatus registerPlayer(const std::string& name, std::string& idOut, std::string& tokenOut) override;
    StoreStatus playerForToken(const std::string& token, std::string& idOut) override;
    StoreStatus renamePlayer(const std::string& id, const std::string& name) override;
    StoreStatus submit(const std::string& playerId, int mode, double result, bool& improved,
                       double& bestOut) override;
    StoreStatus range(int mode, int rank, int count, std::vector<RankedEntry>& out) override;
    StoreStatus health() override;
    // The player's best of the mode; NotFound when they have none.
    StoreStatus best(const std::string& playerId, int mode, double& resultOut);

  private:
    SqliteStore() = default;
    bool prepareAll(std::string& error);
    StoreStatus bestLocked(const std::string& playerId, int mode, double& resultOut);
    bool exec(const char* sql);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insertPlayer_ = nullptr;
    sqlite3_stmt* findToken_ = nullptr;
    sqlite3_stmt* rename_ = nullptr;
    sqlite3_stmt* selectBest_ = nullptr;
    sqlite3_stmt* replaceBest_ = nullptr;
    sqlite3_stmt* selectRange_ = nullptr;
};

} // namespace lb
