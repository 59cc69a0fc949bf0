// Verified boards and waiting races in SQLite.
#include "SqliteRaceBoard.h"

#include <chrono>

namespace lb {

namespace {

// The two tables are the two ends of a race's way. A submission enters race_submissions as
// waiting, a claim marks it claimed with a lease, and a verdict makes it accepted or rejected.
// Accepting also writes verified_scores, which holds at most one row per player, mode and build.
// Every statement is IF NOT EXISTS, so an existing table keeps its old shape; a column added here
// must also be added by open for older files.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS race_submissions ("
    "  id TEXT PRIMARY KEY,"
    "  player_id TEXT NOT NULL,"
    "  mode INTEGER NOT NULL,"
    "  build TEXT NOT NULL,"
    "  claimed INTEGER NOT NULL,"
    "  race BLOB NOT NULL,"
    // waiting, claimed, accepted, rejected
    "  status TEXT NOT NULL DEFAULT 'waiting',"
    "  attempts INTEGER NOT NULL DEFAULT 0,"
    "  lease_until INTEGER NOT NULL DEFAULT 0,"
    "  reason TEXT,"
    "  score INTEGER,"
    "  created INTEGER NOT NULL,"
    "  digest TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS race_submissions_open ON race_submissions(status, created);"
    // seq grows with every kept best, so equal results rank by who reached them first.
    "CREATE TABLE IF NOT EXISTS verified_scores ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  player_id TEXT NOT NULL,"
    "  mode INTEGER NOT NULL,"
    "  build TEXT NOT NULL,"
    "  result INTEGER NOT NULL,"
    "  width INTEGER NOT NULL,"
    "  height INTEGER NOT NULL,"
    "  engine INTEGER NOT NULL,"
    "  tires INTEGER NOT NULL,"
    "  stats TEXT NOT NULL,"
    "  race BLOB NOT NULL,"
    "  ghost BLOB NOT NULL DEFAULT x'',"
    "  digest TEXT NOT NULL DEFAULT '',"
    "  UNIQUE(player_id, mode, build));"
    "CREATE INDEX IF NOT EXISTS verified_by_rank ON verified_scores(build, mode, result DESC, seq ASC);";

// Made after both tables may have gained their digest column.
const char* kDigestIndexes =
    "CREATE INDEX IF NOT EXISTS verified_by_digest ON verified_scores(build, mode, digest);"
    "CREATE INDEX IF NOT EXISTS race_submissions_by_digest ON race_submissions(build, mode, digest);";

// Wall-clock time, because created and lease_until are stored in the file and compared by other
// processes and after restarts, where a steady clock's origin means nothing. A step of the system
// clock therefore shortens or lengthens running leases.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A prepared statement that finalises itself.
class Statement {
  public:
    // A failed prepare leaves ok_ false; the binds then do nothing and step gives SQLITE_ERROR.
    // That is why callers chain binds unchecked and look only at the result of step.
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK;
    }
    // Finalising a null statement does nothing, so a failed prepare needs no special case. The
    // board's methods take the lock before they make a Statement, so it is finalised before the
    // mutex is released.
    ~Statement() { sqlite3_finalize(s_); }
    bool ok() const { return ok_; }
    sqlite3_stmt* get() { return s_; }
    // Parameters count from 1, while column and number count from 0. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, so a temporary such as the result of raceDigest may be passed.
    Statement& text(int i, const std::string& v) {
        ok_ = ok_ &&
              sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    // An empty string still has a non-null data pointer, so it is stored as a zero-length blob and
    // not as NULL, which the NOT NULL race and ghost columns would refuse.
    Statement& blob(int i, const std::string& v) {
        ok_ = ok_ &&
              sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement& integer(int i, long long v) {
        ok_ = ok_ && sqlite3_bind_int64(s_, i, v) == SQLITE_OK;
        return *this;
    }
    int step() { return ok_ ? sqlite3_step(s_) : SQLITE_ERROR; }
    // The bytes are copied because SQLite's pointer lasts only until the next step or finalise.
    // NULL and a zero-length blob both come back as an empty string.
    std::string column(int i) {
        const void* p = sqlite3_column_blob(s_, i);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s_, i)))
                 : std::string();
    }
    long long number(int i) { return sqlite3_column_int64(s_, i); }

  private:
    sqlite3_stmt* s_ = nullptr;
    bool ok_ = false;
};

} // namespace

// Sets up in a fixed order: tables, missing columns, missing digests, then the indexes over the
// digests. Any failure sets error and returns null, and the unique_ptr then closes the connection.
// No lock is taken, since nobody else has the board yet.
std::unique_ptr<SqliteRaceBoard> SqliteRaceBoard::open(const std::string& path, std::string& error) {
    std::unique_ptr<SqliteRaceBoard> board(new SqliteRaceBoard());
    // SQLite normally hands back a connection even when opening fails, so the message can be read
    // from it and the destructor has something to close. It is null only when memory ran out.
    if (sqlite3_open_v2(path.c_str(), &board->db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + (board->db_ ? sqlite3_errmsg(board->db_) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(board->db_, 5000);
    // With WAL, FULL syncs the log on every commit, so a submission reported as queued survives a
    // power cut; NORMAL could lose the latest commits.
    if (!board->exec("PRAGMA journal_mode=WAL;") || !board->exec("PRAGMA synchronous=FULL;") ||
        !board->exec(kSchema)) {
        error = "cannot set up the verified boards in " + path + ": " + sqlite3_errmsg(board->db_);
        return nullptr;
    }
    // Boards made before entries kept their ghost or their race's digest get the columns,
    // empty for the old rows (an empty digest matches nothing).
    auto hasColumn = [&board](const char* table, const char* name) {
        Statement columns(board->db_, (std::string("PRAGMA table_info(") + table + ")").c_str());
        bool found = false;
        while (columns.step() == SQLITE_ROW)
            found = found || columns.column(1) == name;
        return found;
    };
    // SQLite adds a NOT NULL column only with a non-null default, so each statement has one. A
    // fresh file already has these columns from kSchema and runs none of them.
    const struct {
        const char* table;
        const char* column;
        const char* add;
    } added[] = {
        {"verified_scores", "ghost",
         "ALTER TABLE verified_scores ADD COLUMN ghost BLOB NOT NULL DEFAULT x''"},
        {"verified_scores", "digest",
         "ALTER TABLE verified_scores ADD COLUMN digest TEXT NOT NULL DEFAULT ''"},
        {"race_submissions", "digest",
         "ALTER TABLE race_submissions ADD COLUMN digest TEXT NOT NULL DEFAULT ''"},
    };
    for (const auto& a : added)
        if (!hasColumn(a.table, a.column) && !board->exec(a.add)) {
            error = std::string("cannot add ") + a.column + " to " + a.table + " in " + path + ": " +
                    sqlite3_errmsg(board->db_);
            return nullptr;
        }
    // Entries kept before races had digests get theirs now, once, from the race they keep.
    if (!board->exec("BEGIN IMMEDIATE")) {
        error = "cannot fill in the races' digests in " + path + ": " + sqlite3_errmsg(board->db_);
        return nullptr;
    }
    bool filled = true;
    {
        // Only kept entries are filled in; submissions that just gained the column keep the empty
        // digest. The block around this finalises the SELECT before the transaction is ended.
        Statement old(board->db_, "SELECT seq, race FROM verified_scores WHERE digest = ''");
        int rc = 0;
        // A failed update ends the loop with filled false. A failed read ends it with filled still
        // true, so the check after the loop also wants SQLITE_DONE, which only a finished walk
        // gives.
        while (filled && (rc = old.step()) == SQLITE_ROW) {
            Statement put(board->db_, "UPDATE verified_scores SET digest = ? WHERE seq = ?");
            put.text(1, raceDigest(old.column(1))).integer(2, old.number(0));
            filled = put.step() == SQLITE_DONE;
        }
        filled = filled && rc == SQLITE_DONE;
    }
    if (!filled || !board->exec("COMMIT")) {
        // The message is taken before the ROLLBACK, which would replace the connection's last
        // error with its own result.
        error = "cannot fill in the races' digests in " + path + ": " + sqlite3_errmsg(board->db_);
        board->exec("ROLLBACK");
        return nullptr;
    }
    // These indexes name the digest column, so they cannot be part of kSchema: on an older file
    // the whole schema step would fail before the column could be added.
    if (!board->exec(kDigestIndexes)) {
        error = "cannot index the races' digests in " + path + ": " + sqlite3_errmsg(board->db_);
        return nullptr;
    }
    return board;
}

// Also reached from open's early returns, when db_ may be null; closing null does nothing.
SqliteRaceBoard::~SqliteRaceBoard() {
    sqlite3_close_v2(db_);
}

bool SqliteRaceBoard::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Refuses, as Invalid, a race another player already has on a board or in the queue of the same
// build and mode. If player A has a race waiting, B sending the same race is refused, while A may
// send it again under a new id. The check and the insert share one write transaction, so two
// processes cannot both pass the check with the same race.
StoreStatus SqliteRaceBoard::enqueue(const RaceSubmission& s) {
    // Worked out before the lock is taken, so a large race does not hold up the other calls on
    // this board.
    const std::string digest = s.digest.empty() ? raceDigest(s.race) : s.digest;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!exec("BEGIN IMMEDIATE"))
            return StoreStatus::Unavailable;
        // The connection is shared by all calls, so each way out must end the transaction; one
        // left open would make the next BEGIN fail.
        auto fail = [this](StoreStatus status) {
            exec("ROLLBACK");
            return status;
        };
        // The second half looks only at undecided submissions. A rejected race, or an accepted one
        // that was no best, does not block anyone.
        Statement seen(db_,
                       "SELECT 1 FROM verified_scores WHERE build = ? AND mode = ? AND digest = ? "
                       "AND player_id <> ? UNION ALL SELECT 1 FROM race_submissions WHERE build = ? "
                       "AND mode = ? AND digest = ? AND player_id <> ? AND status IN ('waiting', 'claimed') "
                       "LIMIT 1");
        seen.text(1, s.build).integer(2, s.mode).text(3, digest).text(4, s.playerId);
        seen.text(5, s.build).integer(6, s.mode).text(7, digest).text(8, s.playerId);
        const int rc = seen.step();
        if (rc == SQLITE_ROW)
            return fail(StoreStatus::Invalid);
        if (rc != SQLITE_DONE)
            return fail(StoreStatus::Unavailable);
        // status, attempts and lease_until come from the column defaults: waiting, 0 and 0. An id
        // already in the table breaks the primary key and comes back as Unavailable.
        Statement q(db_, "INSERT INTO race_submissions (id, player_id, mode, build, claimed, race, created, "
                         "digest) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        q.text(1, s.id).text(2, s.playerId).integer(3, s.mode).text(4, s.build).integer(5, s.claimed);
        q.blob(6, s.race).integer(7, nowMs()).text(8, digest);
        if (q.step() != SQLITE_DONE)
            return fail(StoreStatus::Unavailable);
        if (!exec("COMMIT"))
            return fail(StoreStatus::Unavailable);
    }
    // Called after the commit and outside the lock, so a woken claim can take the mutex at once
    // and finds the row.
    arrived_.notify_all();
    return StoreStatus::Ok;
}

// One try at taking a race; the caller must hold mutex_. BEGIN IMMEDIATE takes the file's write
// lock before the SELECT, so no other process can pick the same row before it is marked. out may
// be partly filled on failure, so it counts only when got is true.
StoreStatus SqliteRaceBoard::claimOnce(long leaseMs, RaceSubmission& out, bool& got) {
    got = false;
    if (!exec("BEGIN IMMEDIATE"))
        return StoreStatus::Unavailable;
    const long long now = nowMs();
    // An expired claim competes by its original created time, so it goes ahead of newer races.
    // With a 60000 ms lease taken at 1000000, lease_until is 1060000 and the race can be taken
    // again from 1060001.
    Statement q(db_, "SELECT id, player_id, mode, build, claimed, race, attempts FROM race_submissions "
                     "WHERE status = 'waiting' OR (status = 'claimed' AND lease_until < ?) "
                     "ORDER BY created LIMIT 1");
    q.integer(1, now);
    const int rc = q.step();
    if (rc == SQLITE_ROW) {
        out.id = q.column(0);
        out.playerId = q.column(1);
        out.mode = static_cast<int>(q.number(2));
        out.build = q.column(3);
        out.claimed = static_cast<long>(q.number(4));
        out.race = q.column(5);
        // Counts this claim too, matching the UPDATE below: the first worker to take a race sees
        // 1.
        out.attempts = static_cast<int>(q.number(6)) + 1;
        Statement u(db_, "UPDATE race_submissions SET status = 'claimed', attempts = attempts + 1, "
                         "lease_until = ? WHERE id = ?");
        u.integer(1, now + leaseMs).text(2, out.id);
        if (u.step() != SQLITE_DONE) {
            exec("ROLLBACK");
            return StoreStatus::Unavailable;
        }
        got = true;
    } else if (rc != SQLITE_DONE) {
        exec("ROLLBACK");
        return StoreStatus::Unavailable;
    }
    // An empty queue ends here as well: Ok with got false.
    return exec("COMMIT") ? StoreStatus::Ok : (exec("ROLLBACK"), StoreStatus::Unavailable);
}

// The worker's name is not used here; a claim is held by its lease alone. A waitMs of 0 still
// makes one try, and running out of time is Ok with got false.
StoreStatus SqliteRaceBoard::claim(const std::string&, int waitMs, long leaseMs, RaceSubmission& out,
                                   bool& got) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock<std::mutex> hold(mutex_);
    // wait_for releases the mutex while it sleeps, which lets enqueue in. The deadline is checked
    // only after a try, so a wait of 250 ms with nothing arriving tries at about 0, 100, 200 and
    // 300 ms and then returns. A spurious wake costs one more try.
    while (true) {
        const StoreStatus s = claimOnce(leaseMs, out, got);
        if (s != StoreStatus::Ok || got || std::chrono::steady_clock::now() >= until)
            return s;
        // Other processes may add to the file too, so the wait is also a poll.
        arrived_.wait_for(hold, std::chrono::milliseconds(100));
    }
}

// Stores the entry, if it is a new best, and the verdict in one transaction. status relies on
// this: it expects a board entry behind every accepted submission.
StoreStatus SqliteRaceBoard::accept(const RaceSubmission& s, const VerifiedRace& r) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!exec("BEGIN IMMEDIATE"))
        return StoreStatus::Unavailable;
    auto fail = [this] {
        exec("ROLLBACK");
        return StoreStatus::Unavailable;
    };
    Statement best(db_, "SELECT result FROM verified_scores WHERE player_id = ? AND mode = ? AND build = ?");
    best.text(1, s.playerId).integer(2, s.mode).text(3, s.build);
    const int rc = best.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return fail();
    // A tie keeps the old row and with it the earlier place: against a kept 5000, another 5000
    // changes nothing and 5001 replaces it. The REPLACE works through UNIQUE(player_id, mode,
    // build), which deletes the old row, and AUTOINCREMENT never hands out a used seq again.
    if (rc == SQLITE_DONE || best.number(0) < r.score) {
        // REPLACE gives the row a new seq: the new best was reached now.
        Statement put(
            db_, "INSERT OR REPLACE INTO verified_scores (player_id, mode, build, result, width, height, "
                 "engine, tires, stats, race, ghost, digest) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        put.text(1, s.playerId).integer(2, s.mode).text(3, s.build).integer(4, r.score).integer(5, r.width);
        put.integer(6, r.height).integer(7, r.engine).integer(8, r.tires).text(9, r.stats).blob(10, s.race);
        // The digest must go with the entry, since enqueue looks here for races that others have
        // already had accepted.
        put.blob(11, r.ghost).text(12, s.digest.empty() ? raceDigest(s.race) : s.digest);
        if (put.step() != SQLITE_DONE)
            return fail();
    }
    // The race now lives with its entry (or was not a best); the queue keeps only the verdict.
    Statement done(db_,
                   "UPDATE race_submissions SET status = 'accepted', score = ?, race = x'' WHERE id = ?");
    // This is the submission's own score, stored even when the player's best is higher.
    done.integer(1, r.score).text(2, s.id);
    if (done.step() != SQLITE_DONE)
        return fail();
    return exec("COMMIT") ? StoreStatus::Ok : fail();
}

// A single statement is its own transaction, so there is no BEGIN. The row stays for status to
// read, but its race is emptied.
StoreStatus SqliteRaceBoard::reject(const RaceSubmission& s, const std::string& reason) {
    std::lock_guard<std::mutex> hold(mutex_);
    Statement q(db_, "UPDATE race_submissions SET status = 'rejected', reason = ?, race = x'' WHERE id = ?");
    q.text(1, reason).text(2, s.id);
    return q.step() == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Unavailable;
}

// The rank is one more than the number of entries ahead, in the same order as range uses. With 900
// (seq 4), 800 (seq 2) and 800 (seq 7), the last has two ahead and ranks 3. The caller must hold
// mutex_.
StoreStatus SqliteRaceBoard::rankOf(const std::string& playerId, int mode, const std::string& build,
                                    int& rank, long& best) {
    Statement q(db_, "SELECT v.result, (SELECT COUNT(*) FROM verified_scores o WHERE o.build = v.build AND "
                     "o.mode = v.mode AND (o.result > v.result OR (o.result = v.result AND o.seq < v.seq))) "
                     "FROM verified_scores v WHERE v.player_id = ? AND v.mode = ? AND v.build = ?");
    q.text(1, playerId).integer(2, mode).text(3, build);
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return StoreStatus::NotFound;
    if (rc != SQLITE_ROW)
        return StoreStatus::Unavailable;
    best = static_cast<long>(q.number(0));
    rank = static_cast<int>(q.number(1)) + 1;
    return StoreStatus::Ok;
}

StoreStatus SqliteRaceBoard::status(const std::string& id, SubmissionState& out) {
    std::lock_guard<std::mutex> hold(mutex_);
    Statement q(
        db_,
        "SELECT player_id, mode, build, status, reason, score, attempts FROM race_submissions WHERE id = ?");
    q.text(1, id);
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return StoreStatus::NotFound;
    if (rc != SQLITE_ROW)
        return StoreStatus::Unavailable;
    // Clears what an earlier call left in out. Waiting and claimed submissions keep the default
    // status set here.
    out = SubmissionState();
    out.playerId = q.column(0);
    out.mode = static_cast<int>(q.number(1));
    out.build = q.column(2);
    out.attempts = static_cast<int>(q.number(6));
    const std::string state = q.column(3);
    if (state == "accepted") {
        out.status = SubmissionState::Status::Accepted;
        out.score = static_cast<long>(q.number(5));
        // rank and best describe the player's kept entry as it is now, not this submission: a
        // score of 700 may come back beside a best of 900.
        const StoreStatus s = rankOf(out.playerId, out.mode, out.build, out.rank, out.best);
        // A missing entry is turned into Unavailable, because NotFound would tell the caller that
        // the id is unknown.
        if (s != StoreStatus::Ok)
            return StoreStatus::Unavailable;
    } else if (state == "rejected") {
        out.status = SubmissionState::Status::Rejected;
        out.reason = q.column(4);
    }
    return StoreStatus::Ok;
}

StoreStatus SqliteRaceBoard::range(const std::string& build, int mode, int rank, int count,
                                   std::vector<VerifiedEntry>& out) {
    std::lock_guard<std::mutex> hold(mutex_);
    out.clear();
    // Ranks count from 1 and OFFSET from 0, so rank 11 with count 10 skips 10 rows and gives ranks
    // 11 to 20. The players table is not made by kSchema; the LEFT JOIN keeps an entry whose
    // player has no row there, with an empty name.
    Statement q(db_, "SELECT COALESCE(p.name, ''), v.result, v.width, v.height, v.engine, v.tires, v.stats "
                     "FROM verified_scores v LEFT JOIN players p ON p.id = v.player_id "
                     "WHERE v.build = ? AND v.mode = ? ORDER BY v.result DESC, v.seq ASC LIMIT ? OFFSET ?");
    q.text(1, build).integer(2, mode).integer(3, count).integer(4, rank - 1);
    int rc = 0;
    while ((rc = q.step()) == SQLITE_ROW) {
        VerifiedEntry e;
        e.rank = rank + static_cast<int>(out.size());
        e.name = q.column(0);
        e.result = static_cast<long>(q.number(1));
        e.mode = mode;
        e.width = static_cast<int>(q.number(2));
        e.height = static_cast<int>(q.number(3));
        e.engine = static_cast<int>(q.number(4));
        e.tires = static_cast<int>(q.number(5));
        e.stats = q.column(6);
        out.push_back(e);
    }
    // After a read error out may hold the first few rows, so callers should use it only on Ok.
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Unavailable;
}

StoreStatus SqliteRaceBoard::raceAt(const std::string& build, int mode, int rank, std::string& race) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The order must stay the same as in range and rankOf, or a rank shown on the board would
    // fetch another player's race.
    Statement q(db_, "SELECT race FROM verified_scores WHERE build = ? AND mode = ? "
                     "ORDER BY result DESC, seq ASC LIMIT 1 OFFSET ?");
    q.text(1, build).integer(2, mode).integer(3, rank - 1);
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return StoreStatus::NotFound;
    if (rc != SQLITE_ROW)
        return StoreStatus::Unavailable;
    race = q.column(0);
    return StoreStatus::Ok;
}

StoreStatus SqliteRaceBoard::ghostAt(const std::string& build, int mode, int rank, std::string& ghost) {
    std::lock_guard<std::mutex> hold(mutex_);
    Statement q(db_, "SELECT ghost FROM verified_scores WHERE build = ? AND mode = ? "
                     "ORDER BY result DESC, seq ASC LIMIT 1 OFFSET ?");
    q.text(1, build).integer(2, mode).integer(3, rank - 1);
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return StoreStatus::NotFound;
    if (rc != SQLITE_ROW)
        return StoreStatus::Unavailable;
    ghost = q.column(0);
    // Entries from before ghosts were kept have an empty one, reported like a missing rank.
    return ghost.empty() ? StoreStatus::NotFound : StoreStatus::Ok;
}

} // namespace lb
