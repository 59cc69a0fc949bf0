// The offline leaderboard: an SQLite board in the player's data directory
// ("leaderboard.sqlite"), the default so the scores board works without a network. Work
// and completions wait for the next poll, as they would over the network.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LeaderboardTransport.h"
#include "PlayerIdentity.h"

namespace lb {
class SqliteStore;
}

class EmbeddedTransport : public LeaderboardTransport {
  public:
    static constexpr const char* kFileName = "leaderboard.sqlite";

    // A database that cannot be opened is logged; every request then fails with -1.
    explicit EmbeddedTransport(const std::string& dataDir);
    // The identity in dataDir, the board in its own file (several local players on one
    // board, as in tests and benchmarks).
    EmbeddedTransport(const std::string& dataDir, const std::string& databasePath);
    ~EmbeddedTransport() override;

    bool isOpen() const { return store_ != nullptr; }
    PlayerIdentity& identity() { return identity_; }

    void submitScore(int mode, double result, SubmitDone done) override;
    void loadRange(int mode, int rank, int count, RangeDone done) override;
    // The offline board keeps scores only, never the runs behind them: always -1.
    void loadRace(int mode, int rank, RaceDone done) override;
    bool servesRaces() const override { return false; }
    void poll() override;

  private:
    int submitNow(int mode, double result);
    // The local player's id, registering or renaming them first if needed; empty on failure.
    std::string localPlayer();

    std::unique_ptr<lb::SqliteStore> store_;
    PlayerIdentity identity_;
    std::vector<std::function<void()>> pending_;
};
