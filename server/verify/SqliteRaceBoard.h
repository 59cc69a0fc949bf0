// The verified boards and the waiting races in the service's SQLite file, beside its
// players. Its own connection; WAL lets it share the file with the store. Claims take
// the oldest waiting submission in one immediate transaction, so two workers never take
// the same one.
#pragma once
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>

#include "RaceBoard.h"

namespace lb {

class SqliteRaceBoard : public RaceBoard {
  public:
    static std::unique_ptr<SqliteRaceBoard> open(const std::string& path, std::string& error);
    ~SqliteRaceBoard() override;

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
    SqliteRaceBoard() = default;
    bool exec(const char* sql);
    StoreStatus claimOnce(long leaseMs, RaceSubmission& out, bool& got);
    StoreStatus rankOf(const std::string& playerId, int mode, const std::string& build, int& rank,
                       long& best);

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::condition_variable arrived_; // an enqueue through this object wakes its claims
};

} // namespace lb
