// The same expectations for both stores: ordering, ties, bests that only rise, modes
// apart, tokens that only open their own account.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "LoopbackServers.h"
#include "RedisStore.h"
#include "SqliteStore.h"
#include "TempDir.h"

using lb::StoreStatus;

// Holds the SQLite and Redis stores to one set of expectations through the common lb::Store
// interface, then checks what is particular to each. The parameter decides which store the fixture
// opens, and the same test bodies run on each of them, starting from an empty board. The fixture's
// helpers check the returned status themselves, so a test reads as a series of registrations,
// submissions and board reads. The standalone tests at the end open a store directly to look at
// commit counts, the database file, a failed open and a lost Redis.
enum class Kind { Sqlite, SqliteShared, Redis };

class StoreContract : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        std::string error;
        if (GetParam() == Kind::Sqlite) {
            store_ = lb::SqliteStore::open(dir_.file("board.sqlite"), error);
        } else if (GetParam() == Kind::SqliteShared) {
            // Opened the way the group commit test below uses it from many threads; here it must
            // give the same results as the plain open.
            store_ = lb::SqliteStore::openShared(dir_.file("board.sqlite"), error);
        } else {
            // Skipping or failing in SetUp keeps the test body from running, so no test meets a
            // null store_.
            if (findRedisServer().empty())
                GTEST_SKIP() << "redis-server is not installed";
            ASSERT_TRUE(redis_.start(dir_.path(), error)) << error;
            store_ = lb::RedisStore::open("127.0.0.1", redis_.port(), error);
        }
        ASSERT_TRUE(store_) << error;
    }

    // Uses EXPECT because ASSERT returns nothing and cannot be used in a function with a return
    // value. A failed registration is reported, but the test carries on with whatever id came
    // back.
    std::string player(const std::string& name, std::string* token = nullptr) {
        std::string id, t;
        EXPECT_EQ(store_->registerPlayer(name, id, t), StoreStatus::Ok);
        if (token)
            *token = t;
        return id;
    }

    // improved starts as the opposite of what is expected, so a store that never sets it fails.
    // The ASSERT leaves only this helper, not the test that called it.
    void submit(const std::string& id, int mode, double result, bool expectImproved) {
        bool improved = !expectImproved;
        double best = -1;
        ASSERT_EQ(store_->submit(id, mode, result, improved, best), StoreStatus::Ok);
        EXPECT_EQ(improved, expectImproved) << result;
    }

    std::vector<lb::RankedEntry> top(int mode, int rank = 1, int count = 10) {
        std::vector<lb::RankedEntry> out;
        EXPECT_EQ(store_->range(mode, rank, count, out), StoreStatus::Ok);
        return out;
    }

    // Members are destroyed in reverse order: the store closes first, then Redis stops, and the
    // folder both may use goes last.
    TempDir dir_;
    RedisProcess redis_;
    std::unique_ptr<lb::Store> store_;
};

TEST_P(StoreContract, RanksByResultThenByWhoGotThereFirst) {
    std::string a = player("Ana"), b = player("Bea"), c = player("Cid"), d = player("Dan");
    submit(b, 0, 300, true);
    submit(a, 0, 500, true);
    submit(d, 0, 300, true); // ties with Bea but later
    submit(c, 0, 100, true);
    auto rows = top(0);
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> names;
    for (const auto& r : rows)
        names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Ana", "Bea", "Dan", "Cid"}));
    EXPECT_EQ(rows[0].rank, 1);
    EXPECT_EQ(rows[3].rank, 4);
    EXPECT_DOUBLE_EQ(rows[1].result, 300);

    // A page that starts at rank 2 must number its rows by their place on the whole board, not
    // from 1 again.
    auto tail = top(0, 2, 2);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].name, "Bea");
    EXPECT_EQ(tail[0].rank, 2);
    EXPECT_EQ(tail[1].name, "Dan");
}

TEST_P(StoreContract, ABestOnlyRisesAndARaisedTieGoesBehindEarlierOnes) {
    std::string a = player("Ana"), b = player("Bea");
    submit(a, 0, 500, true);
    submit(a, 0, 400, false);
    // Equalling the best is not an improvement; only a higher result is.
    submit(a, 0, 500, false);
    double best = 0;
    bool improved = true;
    // After a lower result, best must report the standing 500 and not the 10 just sent.
    ASSERT_EQ(store_->submit(a, 0, 10, improved, best), StoreStatus::Ok);
    EXPECT_DOUBLE_EQ(best, 500);
    submit(b, 0, 200, true);
    submit(b, 0, 500, true); // reaches 500 after Ana did
    auto rows = top(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Ana");
    EXPECT_EQ(rows[1].name, "Bea");
    EXPECT_DOUBLE_EQ(rows[1].result, 500);
}

TEST_P(StoreContract, ModesAreSeparateBoards) {
    std::string a = player("Ana"), b = player("Bea");
    // Ana's 900 would put her ahead of Bea in mode 1 if the boards leaked into each other; there
    // she must rank by her 10.
    submit(a, 0, 900, true);
    submit(b, 1, 50, true);
    submit(a, 1, 10, true);
    auto juice = top(0), trial = top(1);
    ASSERT_EQ(juice.size(), 1u);
    EXPECT_EQ(juice[0].name, "Ana");
    ASSERT_EQ(trial.size(), 2u);
    EXPECT_EQ(trial[0].name, "Bea");
    EXPECT_EQ(trial[1].mode, 1);
}

TEST_P(StoreContract, TokenFindsItsOwnPlayerOnly) {
    std::string tokenA, tokenB;
    std::string a = player("Ana", &tokenA), b = player("Bea", &tokenB);
    EXPECT_NE(tokenA, tokenB);
    EXPECT_GE(tokenA.size(), 32u);
    std::string found;
    ASSERT_EQ(store_->playerForToken(tokenA, found), StoreStatus::Ok);
    EXPECT_EQ(found, a);
    ASSERT_EQ(store_->playerForToken(tokenB, found), StoreStatus::Ok);
    EXPECT_EQ(found, b);
    // One character too many catches a lookup that matches on a prefix or cuts the token short.
    EXPECT_EQ(store_->playerForToken(tokenA + "x", found), StoreStatus::NotFound);
    EXPECT_EQ(store_->playerForToken("", found), StoreStatus::NotFound);
}

TEST_P(StoreContract, RenameShowsOnTheBoardAndNamesComeBackByteForByte) {
    // The quote and the SQL text must be kept as plain data; the second name does the same for
    // bytes outside ASCII.
    const std::string odd = "Robert'); DROP TABLE players;--";
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac Zo\xc3\xab";
    std::string a = player(odd), b = player("Bea");
    submit(a, 0, 5, true);
    submit(b, 0, 4, true);
    EXPECT_EQ(top(0)[0].name, odd);
    // Renamed after the score was stored, so the board has to show the current name and not the
    // one in use at submission.
    ASSERT_EQ(store_->renamePlayer(b, utf8), StoreStatus::Ok);
    auto rows = top(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, utf8);
    EXPECT_EQ(store_->renamePlayer("no-such-player", "X"), StoreStatus::NotFound);
}

TEST_P(StoreContract, RangesPastTheEndAreEmpty) {
    std::string a = player("Ana");
    submit(a, 0, 5, true);
    // Starting past the last row is a normal request: top still expects Ok, just with no rows.
    EXPECT_TRUE(top(0, 2, 10).empty());
    EXPECT_TRUE(top(1).empty());
    std::vector<lb::RankedEntry> out;
    // Ranks start at 1, so 0 is a bad argument and not an empty page.
    EXPECT_EQ(store_->range(0, 0, 10, out), StoreStatus::Invalid);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract,
                         ::testing::Values(Kind::Sqlite, Kind::SqliteShared, Kind::Redis),
                         [](const auto& info) {
                             return info.param == Kind::Sqlite         ? "Sqlite"
                                    : info.param == Kind::SqliteShared ? "SqliteShared"
                                                                       : "Redis";
                         });

// Many threads writing at once: every write is acknowledged with its own outcome, all of
// them are on the board, and the writer took them in fewer transactions than writes.
TEST(SqliteGroupCommit, ConcurrentWritesShareCommitsAndEachGetsItsOwnOutcome) {
    TempDir dir;
    std::string error;
    auto store = lb::SqliteStore::openShared(dir.file("board.sqlite"), error);
    ASSERT_TRUE(store) << error;
    const int kThreads = 32, kEach = 20;
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed around either vector.
    std::vector<std::string> ids(kThreads);
    std::vector<int> wrongOutcomes(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string token;
            if (store->registerPlayer("P" + std::to_string(t), ids[t], token) != StoreStatus::Ok) {
                ++wrongOutcomes[t];
                return;
            }
            for (int i = 0; i < kEach; ++i) {
                // Alternately a new best and a lower result, so both outcomes come back.
                double result = i % 2 == 0 ? 1000.0 * (t + 1) + i : 0.5;
                bool improved = false;
                double best = -1;
                // An odd round sends 0.5 and must report the best of the round before. For t = 3
                // and i = 5 that is 4004, set at i = 4.
                if (store->submit(ids[t], t % 2, result, improved, best) != StoreStatus::Ok ||
                    improved != (i % 2 == 0) || best != 1000.0 * (t + 1) + (i % 2 == 0 ? i : i - 1))
                    ++wrongOutcomes[t];
            }
        });
    }
    // The results are read only after every writer has finished.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrongOutcomes[t], 0) << "thread " << t;
    std::map<std::string, double> board;
    // Even threads play mode 0 and odd ones mode 1, so each board holds 16 players, well within
    // the 100 asked for, and the names do not collide when merged.
    for (int mode = 0; mode < 2; ++mode) {
        std::vector<lb::RankedEntry> rows;
        ASSERT_EQ(store->range(mode, 1, 100, rows), StoreStatus::Ok);
        for (const auto& r : rows)
            board[r.name] = r.result;
    }
    ASSERT_EQ(board.size(), static_cast<size_t>(kThreads));
    // The last even round is 18, so thread 0 must end at 1018 and thread 31 at 32018.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(board["P" + std::to_string(t)], 1000.0 * (t + 1) + kEach - 2);
    // One registration and 20 submissions for each of 32 threads make 672 writes. Submissions that
    // did not raise a best count too.
    EXPECT_EQ(store->writesCommitted(), static_cast<unsigned long long>(kThreads * (kEach + 1)));
    // Strictly fewer commits than writes means that at least one transaction carried several
    // writes.
    EXPECT_LT(store->commits(), store->writesCommitted());
}

TEST(SqliteStoreFile, KeepsOnlyTheHashOfATokenAndSurvivesReopening) {
    TempDir dir;
    std::string error, id, token;
    {
        // The inner block closes the store before its file is read and opened again below.
        auto store = lb::SqliteStore::open(dir.file("board.sqlite"), error);
        ASSERT_TRUE(store) << error;
        ASSERT_EQ(store->registerPlayer("Ana", id, token), StoreStatus::Ok);
        bool improved = false;
        double best = 0;
        ASSERT_EQ(store->submit(id, 0, 77, improved, best), StoreStatus::Ok);
    }
    std::string bytes;
    // Recent writes may still sit in the write-ahead log, so both files are searched. A log that
    // is not there adds nothing.
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(dir.file(std::string("board.sqlite") + suffix), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes += s.str();
    }
    // Finding the name proves that the bytes read do hold the player's record; without that, a
    // missing token would prove nothing.
    EXPECT_NE(bytes.find("Ana"), std::string::npos);
    EXPECT_EQ(bytes.find(token), std::string::npos);

    auto store = lb::SqliteStore::open(dir.file("board.sqlite"), error);
    ASSERT_TRUE(store) << error;
    std::string found;
    // The token given out before closing must still open the account, though the file does not
    // contain it.
    ASSERT_EQ(store->playerForToken(token, found), StoreStatus::Ok);
    EXPECT_EQ(found, id);
    std::vector<lb::RankedEntry> rows;
    ASSERT_EQ(store->range(0, 1, 10, rows), StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].result, 77);
}

TEST(SqliteStoreFile, UnopenableFileIsAnErrorNamingIt) {
    TempDir dir;
    std::string error;
    // SQLite does not create missing folders, so this open has to fail.
    auto store = lb::SqliteStore::open(dir.file("missing-dir/board.sqlite"), error);
    EXPECT_FALSE(store);
    EXPECT_NE(error.find("missing-dir/board.sqlite"), std::string::npos) << error;
}

TEST(RedisStoreDown, ReportsUnavailableOnceRedisIsGone) {
    if (findRedisServer().empty())
        GTEST_SKIP() << "redis-server is not installed";
    TempDir dir;
    RedisProcess redis;
    std::string error;
    ASSERT_TRUE(redis.start(dir.path(), error)) << error;
    auto store = lb::RedisStore::open("127.0.0.1", redis.port(), error);
    ASSERT_TRUE(store) << error;
    std::string id, token;
    // A registration that works first shows that the later errors come from losing Redis and not
    // from a bad setup.
    ASSERT_EQ(store->registerPlayer("Ana", id, token), StoreStatus::Ok);
    redis.kill();
    bool improved = false;
    double best = 0;
    EXPECT_EQ(store->submit(id, 0, 5, improved, best), StoreStatus::Unavailable);
    std::vector<lb::RankedEntry> rows;
    EXPECT_EQ(store->range(0, 1, 10, rows), StoreStatus::Unavailable);
    std::string found;
    // Must be Unavailable and not NotFound: an outage says nothing about whether the token is
    // valid.
    EXPECT_EQ(store->playerForToken(token, found), StoreStatus::Unavailable);
}
