// The leaderboard kept in one SQLite file. Used by the service and, in the player's data
// directory, by the game's offline board. WAL with synchronous=FULL: a write is on disk,
// fsync'd, before it is acknowledged.
//
// Two ways to open it:
// - open(): one connection behind a mutex, each write its own transaction. Threads are
//   never started; this is the game's offline board (and an in-memory board).
// - openShared(): for the service. One connection writes, one transaction at a time, and
//   each transaction takes every write waiting at that moment (group commit: one fsync for
//   all of them, each answered only once the commit is on disk). The thread that finds the
//   writer free runs the commit for everyone queued, so a lone write is not handed to
//   another thread. Each write runs in a savepoint of its own, so one that fails is undone
//   alone. Reads go through a pool of read connections that WAL lets run beside the
//   writer, so no mutex is held while a query runs.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lb {

class SqliteStore : public Store {
  public:
    // Opens or creates the database; null with a message naming the file on failure.
    static std::unique_ptr<SqliteStore> open(const std::string& path, std::string& error);
    // The same with a group-committing writer thread and a pool of readers. A path with no
    // file behind it (":memory:") opens as open() does, since its connections cannot share.
    static std::unique_ptr<SqliteStore> openShared(const std::string& path, std::string& error);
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

    // Writes committed together so far, and the commits they took (for the benchmark).
    unsigned long long writesCommitted() const;
    unsigned long long commits() const;

    struct Connection; // one sqlite3 handle and its prepared statements
    struct Write;      // one queued write and its outcome

  private:
    SqliteStore() = default;
    StoreStatus write(Write& w);
    // One transaction for the batch; false (nothing kept) when it could not commit.
    bool commitBatch(const std::vector<Write*>& batch);
    std::unique_ptr<Connection> openConnection(bool writer, std::string& error);
    // A reader from the pool (or, without one, the single connection under the mutex).
    Connection* takeReader(std::unique_lock<std::mutex>& single);
    void giveReader(Connection* c);

    std::string path_;
    bool shared_ = false;

    // open(): the single connection.
    std::mutex singleMutex_;
    std::unique_ptr<Connection> single_;

    // openShared(): the writer and its queue, and the readers.
    std::unique_ptr<Connection> writer_;
    std::mutex queueMutex_;
    std::condition_variable committed_;
    std::deque<Write*> queue_;
    bool writerBusy_ = false;
    unsigned long long writesCommitted_ = 0, commits_ = 0;

    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> readers_; // owned; the idle ones are in idle_
    std::vector<Connection*> idle_;
};

} // namespace lb
