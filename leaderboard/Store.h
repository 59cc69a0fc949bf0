// The leaderboard's storage: players with a secret token, and each player's best result
// per mode. The SQLite store (here) backs both the service and the game's offline board;
// the service's Redis store (server/store) is for scale. Every operation reports failure
// instead of throwing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lb {

struct RankedEntry {
    int rank = 0;     // 1 = best
    std::string name; // display name, UTF-8
    double result = 0;
    int mode = 0;
};

enum class StoreStatus {
    Ok,
    NotFound,    // unknown player / token
    Unavailable, // the store cannot be reached (the service answers 503)
    Invalid,     // rejected input
};

class Store {
  public:
    virtual ~Store() = default;
    // Creates a player with a fresh random id and token.
    virtual StoreStatus registerPlayer(const std::string& name, std::string& idOut,
                                       std::string& tokenOut) = 0;
    // Finds the player that owns the token.
    virtual StoreStatus playerForToken(const std::string& token, std::string& idOut) = 0;
    virtual StoreStatus renamePlayer(const std::string& id, const std::string& name) = 0;
    // Keeps the player's best of the mode; a lower or equal result changes nothing.
    // Equal results rank by who reached them first. improved tells whether it was kept;
    // bestOut is the player's best of the mode afterwards.
    virtual StoreStatus submit(const std::string& playerId, int mode, double result, bool& improved,
                               double& bestOut) = 0;
    // Entries of rank `rank` (1-based) onward, at most `count`.
    virtual StoreStatus range(int mode, int rank, int count, std::vector<RankedEntry>& out) = 0;
    // Ok when the store answers a read now.
    virtual StoreStatus health() = 0;
};

} // namespace lb
