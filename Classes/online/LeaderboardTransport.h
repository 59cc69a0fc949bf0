// How the leaderboard client reaches a board: the embedded store or the HTTP service.
// The host installs one through ScoreloopClient::initialize. A transport calls its
// completions only from inside poll(), which the client runs once a frame.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct LeaderboardEntry {
    int rank = 0;
    std::string name;
    double result = 0;
    int mode = 0;
};

class LeaderboardTransport {
  public:
    using SubmitDone = std::function<void(int status)>;
    using RangeDone = std::function<void(int status, std::vector<LeaderboardEntry> entries)>;
    using RaceDone = std::function<void(int status, std::string race)>;

    virtual ~LeaderboardTransport() = default;
    virtual void submitScore(int mode, double result, SubmitDone done) = 0;
    virtual void loadRange(int mode, int rank, int count, RangeDone done) = 0;
    // The run behind the entry at that rank of a mode's board, as a ghost file (the car's
    // track as the board's verifier drove it, compressed): what the scores board offers to
    // race against. A board that keeps no runs, or an entry without one, completes with -1.
    virtual void loadRace(int mode, int rank, RaceDone done) = 0;
    // Whether this board keeps the runs behind its entries at all.
    virtual bool servesRaces() const = 0;
    // Moves pending requests on and calls the completions that are ready.
    virtual void poll() = 0;
};
