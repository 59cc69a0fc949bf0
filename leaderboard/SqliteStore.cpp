/*
 * Keeps players, token hashes and each player's best result per mode in an SQLite database. open()
 * puts everything on one connection behind one mutex; openShared() uses one writer connection and
 * a pool of readers that grows on demand. Reads borrow a connection through takeReader and return
 * it with giveReader, while changes are packed into a Write and go through write(), which runs
 * them in a transaction. In shared mode the threads queue their writes and one of them commits a
 * batch for the others. Prepared statements belong to their connection, so a connection must serve
 * one caller at a time.
 */
#include "SqliteStore.h"

#include <sqlite3.h>

#include "TokenCrypto.h"

namespace lb {

namespace {

// Every prepared statement is reset on every exit path, so a failed step never leaves a
// read transaction open.
struct StatementUse {
    explicit StatementUse(sqlite3_stmt* s) : stmt(s) {}
    // The reset also invalidates pointers from sqlite3_column_text, so methods copy column values
    // out before this object leaves scope. Bindings survive a reset and have to be cleared
    // separately.
    ~StatementUse() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    sqlite3_stmt* stmt;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call. The
// explicit length means the text is not cut at a NUL.
bool bindText(sqlite3_stmt* s, int index, const std::string& text) {
    return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

const char* kSchema = "CREATE TABLE IF NOT EXISTS players ("
                      "  id TEXT PRIMARY KEY,"
                      "  name TEXT NOT NULL,"
                      "  token_hash TEXT NOT NULL UNIQUE);"
                      // seq grows with every kept best, so equal results rank by who reached them first.
                      "CREATE TABLE IF NOT EXISTS scores ("
                      "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                      "  player_id TEXT NOT NULL REFERENCES players(id),"
                      "  mode INTEGER NOT NULL,"
                      "  result REAL NOT NULL,"
                      "  UNIQUE(player_id, mode));"
                      "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores(mode, result DESC, seq ASC);";

// Writes taken into one transaction at most; more wait for the next.
constexpr size_t kMaxBatch = 512;

} // namespace

// One database handle with its own full set of statements, used for the writer, the readers and
// the single connection alike. Its methods do no locking; the caller must already hold the
// connection exclusively.
struct SqliteStore::Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* insertPlayer = nullptr;
    sqlite3_stmt* findToken = nullptr;
    sqlite3_stmt* rename = nullptr;
    sqlite3_stmt* selectBest = nullptr;
    sqlite3_stmt* replaceBest = nullptr;
    sqlite3_stmt* selectRange = nullptr;
    sqlite3_stmt* ping = nullptr;

    ~Connection() {
        // Statements go before the handle, because sqlite3_close refuses to close while any are
        // left. Finalizing a null pointer does nothing, so a connection whose prepare() stopped
        // halfway is cleaned up too.
        for (sqlite3_stmt* s : {insertPlayer, findToken, rename, selectBest, replaceBest, selectRange, ping})
            sqlite3_finalize(s);
        if (db)
            sqlite3_close(db);
    }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // The tables must already exist, since SQLite resolves their names while preparing. Readers
    // prepare the writing statements as well; query_only stops such statements when they run, not
    // here.
    bool prepare(std::string& error) {
        struct Item {
            sqlite3_stmt** stmt;
            const char* sql;
        } items[] = {
            {&insertPlayer, "INSERT INTO players(id, name, token_hash) VALUES(?1, ?2, ?3)"},
            {&findToken, "SELECT id FROM players WHERE token_hash = ?1"},
            {&rename, "UPDATE players SET name = ?2 WHERE id = ?1"},
            {&selectBest, "SELECT result FROM scores WHERE player_id = ?1 AND mode = ?2"},
            {&replaceBest, "INSERT OR REPLACE INTO scores(player_id, mode, result) VALUES(?1, ?2, ?3)"},
            {&selectRange, "SELECT p.name, s.result FROM scores s JOIN players p ON p.id = s.player_id "
                           "WHERE s.mode = ?1 ORDER BY s.result DESC, s.seq ASC LIMIT ?2 OFFSET ?3"},
            {&ping, "SELECT count(*) FROM players WHERE rowid = 1"},
        };
        for (const Item& item : items) {
            if (sqlite3_prepare_v2(db, item.sql, -1, item.stmt, nullptr) != SQLITE_OK) {
                error = std::string("cannot prepare statement: ") + sqlite3_errmsg(db);
                return false;
            }
        }
        return true;
    }

    // Reads the stored best; NotFound means no score for this player and mode, and resultOut is
    // then untouched. Besides serving readers, it runs on the writing connection inside a Submit's
    // transaction, where it sees earlier writes of the same batch.
    StoreStatus best(const std::string& playerId, int mode, double& resultOut) {
        StatementUse use(selectBest);
        if (!bindText(selectBest, 1, playerId) || sqlite3_bind_int(selectBest, 2, mode) != SQLITE_OK)
            return StoreStatus::Unavailable;
        int rc = sqlite3_step(selectBest);
        if (rc == SQLITE_DONE)
            return StoreStatus::NotFound;
        if (rc != SQLITE_ROW)
            return StoreStatus::Unavailable;
        resultOut = sqlite3_column_double(selectBest, 0);
        return StoreStatus::Ok;
    }

    StoreStatus playerForToken(const std::string& hash, std::string& idOut) {
        StatementUse use(findToken);
        if (!bindText(findToken, 1, hash))
            return StoreStatus::Unavailable;
        int rc = sqlite3_step(findToken);
        if (rc == SQLITE_DONE)
            return StoreStatus::NotFound;
        if (rc != SQLITE_ROW)
            return StoreStatus::Unavailable;
        idOut = reinterpret_cast<const char*>(sqlite3_column_text(findToken, 0));
        return StoreStatus::Ok;
    }

    // Ranks start at 1 and become an offset: rank 11 with count 3 skips 10 rows and yields entries
    // 11, 12 and 13. A start past the last score gives an empty list and Ok.
    StoreStatus range(int mode, int rank, int count, std::vector<RankedEntry>& out) {
        StatementUse use(selectRange);
        if (sqlite3_bind_int(selectRange, 1, mode) != SQLITE_OK ||
            sqlite3_bind_int(selectRange, 2, count) != SQLITE_OK ||
            sqlite3_bind_int64(selectRange, 3, static_cast<sqlite3_int64>(rank) - 1) != SQLITE_OK)
            return StoreStatus::Unavailable;
        int rc;
        while ((rc = sqlite3_step(selectRange)) == SQLITE_ROW) {
            RankedEntry e;
            // Relies on out being empty at the start, which SqliteStore::range ensures: the first
            // row gets rank itself, the next rank + 1.
            e.rank = rank + static_cast<int>(out.size());
            // The text is fetched before its byte count, so the count refers to the UTF-8 form
            // just returned.
            const unsigned char* name = sqlite3_column_text(selectRange, 0);
            e.name.assign(reinterpret_cast<const char*>(name),
                          static_cast<size_t>(sqlite3_column_bytes(selectRange, 0)));
            e.result = sqlite3_column_double(selectRange, 1);
            e.mode = mode;
            out.push_back(std::move(e));
        }
        // The loop also ends on an error, so rows already gathered are dropped rather than passed
        // off as a complete answer.
        if (rc != SQLITE_DONE) {
            out.clear();
            return StoreStatus::Unavailable;
        }
        return StoreStatus::Ok;
    }

    // An aggregate without GROUP BY returns one row even when the table is empty, so a missing row
    // means the query itself failed, not that there are no players.
    StoreStatus health() {
        StatementUse use(ping);
        return sqlite3_step(ping) == SQLITE_ROW ? StoreStatus::Ok : StoreStatus::Unavailable;
    }
};

// One requested change together with its outcome. It lives on the calling thread's stack, and the
// queue holds only a pointer to it, so write() must not return before the change has been dealt
// with. The status starts as Unavailable, so a write that never ran counts as failed.
struct SqliteStore::Write {
    enum Kind { Register, Rename, Submit };
    explicit Write(Kind k) : kind(k) {}
    Kind kind;
    std::string id, name, tokenHash; // Register, Rename
    int mode = 0;                    // Submit
    double result = 0;
    // Outcome
    StoreStatus status = StoreStatus::Unavailable;
    bool improved = false;
    double best = 0;
    // Set and read under queueMutex_ in shared mode; the single-connection path does not use it.
    bool done = false;

    // Runs the write on the connection, inside a transaction the caller opened.
    void apply(Connection& c) {
        switch (kind) {
        case Register: {
            // A duplicate id or token hash breaks a uniqueness constraint, so the step does not
            // return SQLITE_DONE and the caller gets Unavailable.
            StatementUse use(c.insertPlayer);
            status = bindText(c.insertPlayer, 1, id) && bindText(c.insertPlayer, 2, name) &&
                             bindText(c.insertPlayer, 3, tokenHash) &&
                             sqlite3_step(c.insertPlayer) == SQLITE_DONE
                         ? StoreStatus::Ok
                         : StoreStatus::Unavailable;
            return;
        }
        case Rename: {
            StatementUse use(c.rename);
            if (!bindText(c.rename, 1, id) || !bindText(c.rename, 2, name) ||
                sqlite3_step(c.rename) != SQLITE_DONE)
                status = StoreStatus::Unavailable;
            else
                status = sqlite3_changes(c.db) == 0 ? StoreStatus::NotFound : StoreStatus::Ok;
            return;
        }
        case Submit: {
            improved = false;
            double current = 0;
            StoreStatus found = c.best(id, mode, current);
            if (found == StoreStatus::Unavailable) {
                status = found;
                return;
            }
            // A tie keeps the old row and with it the old seq, so repeating a result does not cost
            // the player their place among equals. With 50 stored, submitting 50 or 40 returns Ok,
            // improved false and best 50.
            if (found == StoreStatus::Ok && result <= current) {
                best = current;
                status = StoreStatus::Ok;
                return;
            }
            // The uniqueness of (player_id, mode) makes this delete the old row and insert one
            // with a new, higher seq, which places the new best behind equal results reached
            // earlier.
            StatementUse use(c.replaceBest);
            if (!bindText(c.replaceBest, 1, id) || sqlite3_bind_int(c.replaceBest, 2, mode) != SQLITE_OK ||
                sqlite3_bind_double(c.replaceBest, 3, result) != SQLITE_OK ||
                sqlite3_step(c.replaceBest) != SQLITE_DONE) {
                status = StoreStatus::Unavailable;
                return;
            }
            improved = true;
            best = result;
            status = StoreStatus::Ok;
            return;
        }
        }
    }
};

// Returns a ready connection or null with error filled; on failure the Connection destructor
// closes the handle, which SQLite may have created even when opening failed. Only the writer may
// create the file and schema, so it has to be opened before any reader. Shared connections skip
// SQLite's own mutex because the queue and the pool already give each one to a single thread at a
// time.
std::unique_ptr<SqliteStore::Connection> SqliteStore::openConnection(bool writer, std::string& error) {
    auto c = std::make_unique<Connection>();
    int flags = SQLITE_OPEN_READWRITE | (writer ? SQLITE_OPEN_CREATE : 0) |
                (shared_ ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
    int rc = sqlite3_open_v2(path_.c_str(), &c->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        error = path_ +
                ": cannot open leaderboard database: " + (c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc));
        return nullptr;
    }
    // Waits up to 5000 ms for a lock held by another connection; set first so that the setup
    // statements below wait as well.
    sqlite3_busy_timeout(c->db, 5000);
    // WAL lets readers go on while the writer commits. The schema must run before prepare().
    bool ok = writer ? c->exec("PRAGMA journal_mode=WAL;") && c->exec("PRAGMA synchronous=FULL;") &&
                           c->exec(kSchema)
                     : c->exec("PRAGMA query_only=1;");
    if (!ok) {
        error = path_ + ": cannot set up leaderboard database: " + sqlite3_errmsg(c->db);
        return nullptr;
    }
    if (!c->prepare(error)) {
        error = path_ + ": " + error;
        return nullptr;
    }
    return c;
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, std::string& error) {
    std::unique_ptr<SqliteStore> store(new SqliteStore());
    store->path_ = path;
    store->single_ = store->openConnection(true, error);
    if (!store->single_)
        return nullptr;
    return store;
}

std::unique_ptr<SqliteStore> SqliteStore::openShared(const std::string& path, std::string& error) {
    // An empty path or ":memory:" gives every connection a private database, so separate readers
    // would never see the writer's rows; these paths, and "file:" names, stay on one connection.
    if (path.empty() || path == ":memory:" || path.compare(0, 5, "file:") == 0)
        return open(path, error);
    std::unique_ptr<SqliteStore> store(new SqliteStore());
    store->path_ = path;
    store->shared_ = true;
    store->writer_ = store->openConnection(true, error);
    if (!store->writer_)
        return nullptr;
    // One reader now, so a file the service cannot read is refused at start.
    std::unique_ptr<Connection> reader = store->openConnection(false, error);
    if (!reader)
        return nullptr;
    // readers_ owns the connection; idle_ holds plain pointers to those not in use.
    store->idle_.push_back(reader.get());
    store->readers_.push_back(std::move(reader));
    return store;
}

// Defined here because destroying the connections needs the complete Connection type.
SqliteStore::~SqliteStore() = default;

unsigned long long SqliteStore::writesCommitted() const {
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(queueMutex_));
    return writesCommitted_;
}

unsigned long long SqliteStore::commits() const {
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(queueMutex_));
    return commits_;
}

// Returns once the change is committed or has failed. NotFound is a normal outcome that still
// commits; only Unavailable stands for a write that was not kept.
StoreStatus SqliteStore::write(Write& w) {
    if (!shared_) {
        std::lock_guard<std::mutex> lock(singleMutex_);
        Connection& c = *single_;
        // IMMEDIATE takes the write lock up front, so a read-compare-replace cannot
        // interleave with another process writing the same file.
        if (!c.exec("BEGIN IMMEDIATE;"))
            return StoreStatus::Unavailable;
        w.apply(c);
        if (w.status == StoreStatus::Unavailable || !c.exec("COMMIT;")) {
            c.exec("ROLLBACK;");
            w.improved = false;
            return StoreStatus::Unavailable;
        }
        return w.status;
    }
    // Group commit: the write joins the queue; whoever finds the writer connection free
    // takes everything queued (its own write and the others') into one transaction, while
    // the rest wait for that commit. So a lone write commits at once on its own thread, and
    // writes that arrive during a commit share the next one.
    std::unique_lock<std::mutex> lock(queueMutex_);
    // From here until done is set, another thread may run this write, so w must not be touched
    // without the lock.
    queue_.push_back(&w);
    while (!w.done) {
        // The wait releases queueMutex_, so more writes can queue up. After waking, the loop
        // checks again whether this write is done or the writer is free.
        if (writerBusy_) {
            committed_.wait(lock);
            continue;
        }
        writerBusy_ = true;
        std::vector<Write*> batch;
        // Taken from the front, so writes run in order of arrival. With 600 queued, the first
        // batch takes 512 and the next finds the other 88; a thread whose own write was left over
        // goes round the loop again.
        while (!queue_.empty() && batch.size() < kMaxBatch) {
            batch.push_back(queue_.front());
            queue_.pop_front();
        }
        // The lock is dropped during the disk work so that others can queue; writerBusy_ keeps
        // them off the writer connection meanwhile.
        lock.unlock();
        bool committed = commitBatch(batch);
        lock.lock();
        // A failed commit undoes the whole batch, so it overrides whatever status apply() gave
        // each write.
        for (Write* b : batch) {
            if (!committed) {
                b->status = StoreStatus::Unavailable;
                b->improved = false;
            }
            b->done = true;
        }
        if (committed) {
            writesCommitted_ += batch.size();
            ++commits_;
        }
        writerBusy_ = false;
        // Wakes every waiter: those in this batch return, and one of the rest takes the writer for
        // the next.
        committed_.notify_all();
    }
    return w.status;
}

// Called without queueMutex_, by the thread that set writerBusy_. A false result means nothing in
// the batch was kept. Submits of 50 and then 70 by one new player in a batch both count as
// improved, since the second is compared with the first.
bool SqliteStore::commitBatch(const std::vector<Write*>& batch) {
    Connection& c = *writer_;
    if (!c.exec("BEGIN IMMEDIATE;"))
        return false;
    for (Write* w : batch) {
        // Each write in a savepoint of its own: one that fails is undone alone.
        if (!c.exec("SAVEPOINT one;")) {
            w->status = StoreStatus::Unavailable;
            continue;
        }
        w->apply(c);
        if (w->status == StoreStatus::Unavailable)
            c.exec("ROLLBACK TO one;");
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so the release is needed
        // in both cases.
        c.exec("RELEASE one;");
    }
    // With synchronous=FULL the WAL is fsync'd before COMMIT returns: every write of the
    // batch is on disk before any of them is answered.
    if (c.exec("COMMIT;"))
        return true;
    c.exec("ROLLBACK;");
    return false;
}

// Lends a connection for one read, or returns null if a new one cannot be opened. In single mode
// the lock is handed out through the argument, and the caller must keep it until the read is over.
SqliteStore::Connection* SqliteStore::takeReader(std::unique_lock<std::mutex>& single) {
    if (!shared_) {
        single = std::unique_lock<std::mutex>(singleMutex_);
        return single_.get();
    }
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        if (!idle_.empty()) {
            Connection* c = idle_.back();
            idle_.pop_back();
            return c;
        }
    }
    std::string error;
    // Opened outside poolMutex_, so a slow open does not hold up threads borrowing or returning
    // readers.
    std::unique_ptr<Connection> fresh = openConnection(false, error);
    if (!fresh)
        return nullptr;
    std::lock_guard<std::mutex> lock(poolMutex_);
    // Not added to idle_, since the caller is about to use it; giveReader puts it there later. The
    // pool thus grows to the largest number of simultaneous reads and keeps its connections until
    // the store is destroyed.
    readers_.push_back(std::move(fresh));
    return readers_.back().get();
}

void SqliteStore::giveReader(Connection* c) {
    // In single mode there is nothing to return: the caller's unique_lock frees the connection
    // when it goes out of scope.
    if (!shared_ || !c)
        return;
    std::lock_guard<std::mutex> lock(poolMutex_);
    idle_.push_back(c);
}

// Only the token's hash is stored, so the token handed back here cannot be read from the database
// later. Both outputs are set only after the commit succeeded.
StoreStatus SqliteStore::registerPlayer(const std::string& name, std::string& idOut, std::string& tokenOut) {
    Write w(Write::Register);
    w.id = TokenCrypto::randomHex(16);
    std::string token = TokenCrypto::randomHex(32);
    w.tokenHash = TokenCrypto::sha256Hex(token);
    w.name = name;
    // An empty string from TokenCrypto is treated as failure, before anything is written.
    if (w.id.empty() || token.empty() || w.tokenHash.empty())
        return StoreStatus::Unavailable;
    StoreStatus status = write(w);
    if (status != StoreStatus::Ok)
        return status == StoreStatus::NotFound ? StoreStatus::Unavailable : status;
    idOut = w.id;
    tokenOut = token;
    return StoreStatus::Ok;
}

// Looks the player up by the token's hash, the only form the table holds. An empty token is
// answered with NotFound without a query.
StoreStatus SqliteStore::playerForToken(const std::string& token, std::string& idOut) {
    if (token.empty())
        return StoreStatus::NotFound;
    std::string hash = TokenCrypto::sha256Hex(token);
    std::unique_lock<std::mutex> single;
    Connection* c = takeReader(single);
    if (!c)
        return StoreStatus::Unavailable;
    StoreStatus status = c->playerForToken(hash, idOut);
    giveReader(c);
    return status;
}

StoreStatus SqliteStore::renamePlayer(const std::string& id, const std::string& name) {
    Write w(Write::Rename);
    w.id = id;
    w.name = name;
    return write(w);
}

StoreStatus SqliteStore::best(const std::string& playerId, int mode, double& resultOut) {
    std::unique_lock<std::mutex> single;
    Connection* c = takeReader(single);
    if (!c)
        return StoreStatus::Unavailable;
    StoreStatus status = c->best(playerId, mode, resultOut);
    giveReader(c);
    return status;
}

// Ok covers both a new best and a result that did not beat the old one; improved tells them apart,
// and bestOut holds the best after the call. On failure bestOut is left alone.
StoreStatus SqliteStore::submit(const std::string& playerId, int mode, double result, bool& improved,
                                double& bestOut) {
    Write w(Write::Submit);
    w.id = playerId;
    w.mode = mode;
    w.result = result;
    StoreStatus status = write(w);
    improved = status == StoreStatus::Ok && w.improved;
    if (status == StoreStatus::Ok)
        bestOut = w.best;
    return status;
}

StoreStatus SqliteStore::range(int mode, int rank, int count, std::vector<RankedEntry>& out) {
    out.clear();
    // SQLite reads a negative LIMIT as no limit, so a negative count must be stopped here. A count
    // of 0 is valid and gives an empty list.
    if (rank < 1 || count < 0)
        return StoreStatus::Invalid;
    std::unique_lock<std::mutex> single;
    Connection* c = takeReader(single);
    if (!c)
        return StoreStatus::Unavailable;
    StoreStatus status = c->range(mode, rank, count, out);
    giveReader(c);
    return status;
}

StoreStatus SqliteStore::health() {
    std::unique_lock<std::mutex> single;
    Connection* c = takeReader(single);
    if (!c)
        return StoreStatus::Unavailable;
    StoreStatus status = c->health();
    giveReader(c);
    return status;
}

} // namespace lb
