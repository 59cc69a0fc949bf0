#include "SqliteStore.h"

#include <sqlite3.h>

#include "TokenCrypto.h"

namespace lb {

namespace {

// Every prepared statement is reset on every exit path, so a failed step never leaves a
// read transaction open.
struct StatementUse {
    explicit StatementUse(sqlite3_stmt* s) : stmt(s) {}
    ~StatementUse() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    sqlite3_stmt* stmt;
};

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

} // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, std::string& error) {
    std::unique_ptr<SqliteStore> store(new SqliteStore());
    int rc = sqlite3_open_v2(path.c_str(), &store->db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = path + ": cannot open leaderboard database: " +
                (store->db_ ? sqlite3_errmsg(store->db_) : sqlite3_errstr(rc));
        return nullptr;
    }
    sqlite3_busy_timeout(store->db_, 5000);
    if (!store->exec("PRAGMA journal_mode=WAL;") || !store->exec("PRAGMA synchronous=FULL;") ||
        !store->exec(kSchema)) {
        error = path + ": cannot set up leaderboard database: " + sqlite3_errmsg(store->db_);
        return nullptr;
    }
    if (!store->prepareAll(error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return store;
}

SqliteStore::~SqliteStore() {
    for (sqlite3_stmt* s : {insertPlayer_, findToken_, rename_, selectBest_, replaceBest_, selectRange_})
        sqlite3_finalize(s);
    if (db_)
        sqlite3_close(db_);
}

bool SqliteStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteStore::prepareAll(std::string& error) {
    struct Item {
        sqlite3_stmt** stmt;
        const char* sql;
    } items[] = {
        {&insertPlayer_, "INSERT INTO players(id, name, token_hash) VALUES(?1, ?2, ?3)"},
        {&findToken_, "SELECT id FROM players WHERE token_hash = ?1"},
        {&rename_, "UPDATE players SET name = ?2 WHERE id = ?1"},
        {&selectBest_, "SELECT result FROM scores WHERE player_id = ?1 AND mode = ?2"},
        {&replaceBest_, "INSERT OR REPLACE INTO scores(player_id, mode, result) VALUES(?1, ?2, ?3)"},
        {&selectRange_, "SELECT p.name, s.result FROM scores s JOIN players p ON p.id = s.player_id "
                        "WHERE s.mode = ?1 ORDER BY s.result DESC, s.seq ASC LIMIT ?2 OFFSET ?3"},
    };
    for (const Item& item : items) {
        if (sqlite3_prepare_v2(db_, item.sql, -1, item.stmt, nullptr) != SQLITE_OK) {
            error = std::string("cannot prepare statement: ") + sqlite3_errmsg(db_);
            return false;
        }
    }
    return true;
}

StoreStatus SqliteStore::registerPlayer(const std::string& name, std::string& idOut, std::string& tokenOut) {
    std::string id = TokenCrypto::randomHex(16);
    std::string token = TokenCrypto::randomHex(32);
    std::string hash = TokenCrypto::sha256Hex(token);
    if (id.empty() || token.empty() || hash.empty())
        return StoreStatus::Unavailable;
    std::lock_guard<std::mutex> lock(mutex_);
    StatementUse use(insertPlayer_);
    if (!bindText(insertPlayer_, 1, id) || !bindText(insertPlayer_, 2, name) ||
        !bindText(insertPlayer_, 3, hash))
        return StoreStatus::Unavailable;
    if (sqlite3_step(insertPlayer_) != SQLITE_DONE)
        return StoreStatus::Unavailable;
    idOut = id;
    tokenOut = token;
    return StoreStatus::Ok;
}

StoreStatus SqliteStore::playerForToken(const std::string& token, std::string& idOut) {
    if (token.empty())
        return StoreStatus::NotFound;
    std::string hash = TokenCrypto::sha256Hex(token);
    std::lock_guard<std::mutex> lock(mutex_);
    StatementUse use(findToken_);
    if (!bindText(findToken_, 1, hash))
        return StoreStatus::Unavailable;
    int rc = sqlite3_step(findToken_);
    if (rc == SQLITE_DONE)
        return StoreStatus::NotFound;
    if (rc != SQLITE_ROW)
        return StoreStatus::Unavailable;
    idOut = reinterpret_cast<const char*>(sqlite3_column_text(findToken_, 0));
    return StoreStatus::Ok;
}

StoreStatus SqliteStore::renamePlayer(const std::string& id, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    StatementUse use(rename_);
    if (!bindText(rename_, 1, id) || !bindText(rename_, 2, name))
        return StoreStatus::Unavailable;
    if (sqlite3_step(rename_) != SQLITE_DONE)
        return StoreStatus::Unavailable;
    return sqlite3_changes(db_) == 0 ? StoreStatus::NotFound : StoreStatus::Ok;
}

StoreStatus SqliteStore::bestLocked(const std::string& playerId, int mode, double& resultOut) {
    StatementUse use(selectBest_);
    if (!bindText(selectBest_, 1, playerId) || sqlite3_bind_int(selectBest_, 2, mode) != SQLITE_OK)
        return StoreStatus::Unavailable;
    int rc = sqlite3_step(selectBest_);
    if (rc == SQLITE_DONE)
        return StoreStatus::NotFound;
    if (rc != SQLITE_ROW)
        return StoreStatus::Unavailable;
    resultOut = sqlite3_column_double(selectBest_, 0);
    return StoreStatus::Ok;
}

StoreStatus SqliteStore::best(const std::string& playerId, int mode, double& resultOut) {
    std::lock_guard<std::mutex> lock(mutex_);
    return bestLocked(playerId, mode, resultOut);
}

StoreStatus SqliteStore::submit(const std::string& playerId, int mode, double result, bool& improved,
                                double& bestOut) {
    std::lock_guard<std::mutex> lock(mutex_);
    improved = false;
    // IMMEDIATE takes the write lock up front, so the read-compare-replace below cannot
    // interleave with another process writing the same file.
    if (!exec("BEGIN IMMEDIATE;"))
        return StoreStatus::Unavailable;
    double current = 0;
    StoreStatus found = bestLocked(playerId, mode, current);
    if (found == StoreStatus::Unavailable || (found == StoreStatus::Ok && result <= current)) {
        exec("ROLLBACK;");
        bestOut = current;
        return found == StoreStatus::Unavailable ? found : StoreStatus::Ok;
    }
    {
        StatementUse use(replaceBest_);
        if (!bindText(replaceBest_, 1, playerId) || sqlite3_bind_int(replaceBest_, 2, mode) != SQLITE_OK ||
            sqlite3_bind_double(replaceBest_, 3, result) != SQLITE_OK ||
            sqlite3_step(replaceBest_) != SQLITE_DONE) {
            exec("ROLLBACK;");
            return StoreStatus::Unavailable;
        }
    }
    if (!exec("COMMIT;")) {
        exec("ROLLBACK;");
        return StoreStatus::Unavailable;
    }
    improved = true;
    bestOut = result;
    return StoreStatus::Ok;
}

StoreStatus SqliteStore::range(int mode, int rank, int count, std::vector<RankedEntry>& out) {
    out.clear();
    if (rank < 1 || count < 0)
        return StoreStatus::Invalid;
    std::lock_guard<std::mutex> lock(mutex_);
    StatementUse use(selectRange_);
    if (sqlite3_bind_int(selectRange_, 1, mode) != SQLITE_OK ||
        sqlite3_bind_int(selectRange_, 2, count) != SQLITE_OK ||
        sqlite3_bind_int64(selectRange_, 3, static_cast<sqlite3_int64>(rank) - 1) != SQLITE_OK)
        return StoreStatus::Unavailable;
    int rc;
    while ((rc = sqlite3_step(selectRange_)) == SQLITE_ROW) {
        RankedEntry e;
        e.rank = rank + static_cast<int>(out.size());
        const unsigned char* name = sqlite3_column_text(selectRange_, 0);
        e.name.assign(reinterpret_cast<const char*>(name),
                      static_cast<size_t>(sqlite3_column_bytes(selectRange_, 0)));
        e.result = sqlite3_column_double(selectRange_, 1);
        e.mode = mode;
        out.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) {
        out.clear();
        return StoreStatus::Unavailable;
    }
    return StoreStatus::Ok;
}

StoreStatus SqliteStore::health() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exec("SELECT 1;") ? StoreStatus::Ok : StoreStatus::Unavailable;
}

} // namespace lb
