/*
 * Serves the scores board from a local SQLite store behind the same asynchronous interface as a
 * network transport. Requests are stored as closures in pending_, and poll() runs them in order,
 * each doing its database work and then calling its completion. Submitting first settles who the
 * local player is, keeping the account in identity_ in step with the store.
 */
#include "EmbeddedTransport.h"

#include <algorithm>

#include "InputRules.h"
#include "SqliteStore.h"
#include "engine/Log.h"

namespace {
// Key under which the identity keeps this board's account, apart from accounts on other boards.
const char* kBoard = "embedded";
}

EmbeddedTransport::EmbeddedTransport(const std::string& dataDir)
    : EmbeddedTransport(dataDir, dataDir.empty() ? kFileName : dataDir + "/" + kFileName) {}

EmbeddedTransport::EmbeddedTransport(const std::string& dataDir, const std::string& path)
    : identity_(dataDir) {
    std::string error;
    store_ = lb::SqliteStore::open(path, error);
    if (!store_)
        engine::logWarning("EmbeddedTransport :: %s", error.c_str());
}

EmbeddedTransport::~EmbeddedTransport() = default;

void EmbeddedTransport::submitScore(int mode, double result, SubmitDone done) {
    pending_.push_back([this, mode, result, done = std::move(done)] {
        int status = submitNow(mode, result);
        if (done)
            done(status);
    });
}

void EmbeddedTransport::loadRange(int mode, int rank, int count, RangeDone done) {
    pending_.push_back([this, mode, rank, count, done = std::move(done)] {
        std::vector<LeaderboardEntry> entries;
        std::vector<lb::RankedEntry> rows;
        std::string error;
        int status = -1;
        // The checks run left to right, so the store is not touched when it is closed or the input
        // is invalid. A count above kMaxCount is cut down, not refused; every failure leaves
        // status -1 and no entries.
        if (store_ && lb::InputRules::validMode(mode, error) && rank >= 1 && count >= 1 &&
            store_->range(mode, rank, std::min(count, lb::InputRules::kMaxCount), rows) ==
                lb::StoreStatus::Ok) {
            for (const lb::RankedEntry& r : rows)
                entries.push_back({r.rank, r.name, r.result, r.mode});
            status = 0;
        }
        if (done)
            done(status, std::move(entries));
    });
}

void EmbeddedTransport::loadRace(int, int, RaceDone done) {
    pending_.push_back([done = std::move(done)] {
        if (done)
            done(-1, {});
    });
}

void EmbeddedTransport::poll() {
    // Only what was asked before this poll; requests made by completions wait a frame.
    std::vector<std::function<void()>> batch;
    batch.swap(pending_);
    for (auto& task : batch)
        task();
}

// Needs an open store, which submitNow() checks first. The stored token is looked up on each call,
// so a replaced database is noticed and the player registered again.
std::string EmbeddedTransport::localPlayer() {
    const PlayerIdentity::Account* account = identity_.account(kBoard);
    std::string id;
    if (account) {
        lb::StoreStatus found = store_->playerForToken(account->token, id);
        if (found == lb::StoreStatus::Unavailable)
            return {};
        if (found == lb::StoreStatus::NotFound)
            account = nullptr; // the database was replaced
    }
    if (!account) {
        PlayerIdentity::Account fresh;
        if (store_->registerPlayer(identity_.displayName(), fresh.id, fresh.token) != lb::StoreStatus::Ok)
            return {};
        fresh.registeredName = identity_.displayName();
        identity_.setAccount(kBoard, fresh);
        return fresh.id;
    }
    // The new name is recorded only once the store has taken it. After a failed rename the names
    // still differ, so the next submission tries again.
    if (account->registeredName != identity_.displayName()) {
        if (store_->renamePlayer(id, identity_.displayName()) != lb::StoreStatus::Ok)
            return {};
        PlayerIdentity::Account renamed = *account;
        renamed.registeredName = identity_.displayName();
        identity_.setAccount(kBoard, renamed);
    }
    return id;
}

int EmbeddedTransport::submitNow(int mode, double result) {
    std::string error;
    if (!store_)
        return -1;
    if (!lb::InputRules::validMode(mode, error) || !lb::InputRules::validResult(result, error)) {
        engine::logWarning("EmbeddedTransport :: score refused: %s", error.c_str());
        return -1;
    }
    std::string id = localPlayer();
    if (id.empty())
        return -1;
    bool improved = false;
    double best = 0;
    // The improved flag is not passed on: 0 says that the store took the call, not that the score
    // is a new best.
    return store_->submit(id, mode, result, improved, best) == lb::StoreStatus::Ok ? 0 : -1;
}
