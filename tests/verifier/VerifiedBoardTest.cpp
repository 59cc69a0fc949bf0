// The verified boards and their queue, the same contract on SQLite and on Redis: verdicts
// settle entries per physics build, a claim left unsettled is taken again after its lease,
// and each entry keeps its race.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "LoopbackServers.h"
#include "RaceBoard.h"
#include "SqliteStore.h"
#include "TempDir.h"

namespace {

// Two build ids of the same form. Entries filed under one must never show up on the other's board,
// which several tests below check.
const std::string kBuild = "0123456789abcdef0123456789abcdef";
const std::string kOtherBuild = "fedcba9876543210fedcba9876543210";

// A race file as the game writes it; version, score and checksum vary with who wrote it
// and when, the start and the inputs are the race.
std::string raceFile(const std::string& version, const std::string& lastInput, const std::string& checksum) {
    // The checksum is written as passed, not computed from the text. Two files with the same last
    // input are therefore the same race even if version and checksum differ, while "t 400" against
    // "t 401" makes two races.
    return "MORVASSO-REPLAY 1\nversion=" + version + "\nbuild=" + kBuild +
           "\nmode=0\nwidth=480\nheight=320\nengine=1\ntires=2\nframes=5000\nscore=8083\n"
           "t 10 touch 120 200\nt 95 release 120 200\n" +
           lastInput + "\nchecksum " + checksum + "\n";
}

std::string deflated(const std::string& text, int level) {
    // compressBound gives the largest size the output can need, so the buffer is big enough at
    // every level.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), level);
    // compress2 has replaced size with the length it really wrote. Without the cut the string
    // would keep trailing zero bytes that are no part of the stream.
    out.resize(size);
    return out;
}

// The name both picks the store in SetUp and ends the test's name.
struct Backend {
    const char* name;
};

class VerifiedBoard : public ::testing::TestWithParam<Backend> {
  protected:
    // Gives every test an empty store in its own directory. A skip or a failed assertion leaves
    // this method early, and GoogleTest then doesn't run the test body, so the tests can use
    // board_ without checking it.
    void SetUp() override {
        std::string error;
        if (std::string(GetParam().name) == "redis") {
            if (findRedisServer().empty())
                GTEST_SKIP() << "redis-server is not installed";
            ASSERT_TRUE(redis_.start(dir_.path(), error)) << error;
            address_ = redis_.storeAddress();
        } else {
            address_ = "sqlite:" + dir_.file("board.sqlite");
            // The players live in the store's tables of the same file.
            players_ = lb::SqliteStore::open(dir_.file("board.sqlite"), error);
            ASSERT_TRUE(players_) << error;
        }
        board_ = lb::openRaceBoard(address_, error);
        ASSERT_TRUE(board_) << error;
    }

    // Each call draws a new id, while the race bytes depend on player and claimed score alone. A
    // test can thus call it again to rebuild the bytes it expects, as the check of bob's 700 does.
    lb::RaceSubmission submission(const std::string& player, long claimed, const std::string& build = kBuild,
                                  int mode = 0) {
        lb::RaceSubmission s;
        s.id = lb::newSubmissionId();
        s.playerId = player;
        s.mode = mode;
        s.build = build;
        s.claimed = claimed;
        // The zero byte and the 0xff make the race binary. A store that treated it as a C string
        // or as UTF-8 text would not hand the same bytes back.
        s.race =
            std::string("race of ") + player + " " + std::to_string(claimed) + std::string(1, '\0') + "\xff";
        return s;
    }

    // What a verifier hands back as the race's ghost (binary, like the real one).
    static std::string ghostOf(const std::string& player, long score) {
        // The score is part of the bytes, so the ghosts of two races by one player can be told
        // apart.
        return std::string("ghost of ") + player + " " + std::to_string(score) + std::string(1, '\0') +
               "\x80";
    }

    // Queues, claims and settles one race as a worker would.
    std::string verified(const std::string& player, long score, const std::string& build = kBuild,
                         bool withGhost = true) {
        // The queue must be empty when this is called, because the claim is expected to return the
        // race queued here. The checks are EXPECT and not ASSERT, since GoogleTest's ASSERT macros
        // can't be used in a function that returns a value.
        lb::RaceSubmission s = submission(player, score, build);
        EXPECT_EQ(board_->enqueue(s), lb::StoreStatus::Ok);
        lb::RaceSubmission taken;
        bool got = false;
        // The lease of 60000 ms is far longer than a test needs, so the claim can't lapse before
        // the verdict is in.
        EXPECT_EQ(board_->claim("w", 2000, 60000, taken, got), lb::StoreStatus::Ok);
        EXPECT_TRUE(got);
        EXPECT_EQ(taken.id, s.id);
        EXPECT_EQ(taken.race, s.race);
        lb::VerifiedRace r;
        r.score = score;
        r.width = 480;
        r.height = 320;
        r.engine = 1;
        r.tires = 2;
        r.stats = R"({"touchesPerSecond":1.5})";
        if (withGhost)
            r.ghost = ghostOf(player, score);
        EXPECT_EQ(board_->accept(taken, r), lb::StoreStatus::Ok);
        return s.id;
    }

    // Members are destroyed in reverse order, so the directory, declared first, goes last. The
    // board, the player store and the Redis process are gone before the files they work on.
    TempDir dir_;
    RedisProcess redis_;
    std::string address_;
    // Stays null on Redis, where SetUp opens no player store.
    std::unique_ptr<lb::SqliteStore> players_;
    std::unique_ptr<lb::RaceBoard> board_;
};

// Five races become three rows on the main board. Bob's 300 is below his 700 and adds no row, and
// dave's 9999 belongs to the other build, which leaves bob 700, alice 500 and carol 500.
TEST_P(VerifiedBoard, VerdictsSettleEntriesPerBuildWithTheirRaces) {
    const std::string a = verified("alice", 500);
    verified("bob", 700);
    verified("carol", 500); // equal to alice's, reached later
    const std::string lower = verified("bob", 300);
    verified("dave", 9999, kOtherBuild);

    std::vector<lb::VerifiedEntry> rows;
    ASSERT_EQ(board_->range(kBuild, 0, 1, 10, rows), lb::StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].result, 700);
    EXPECT_EQ(rows[1].result, 500);
    EXPECT_EQ(rows[2].result, 500);
    EXPECT_EQ(rows[0].rank, 1);
    // Equal results do not share a rank: the two races of 500 take ranks 2 and 3 in the order they
    // were reached.
    EXPECT_EQ(rows[2].rank, 3);
    EXPECT_EQ(rows[0].engine, 1);
    EXPECT_EQ(rows[0].tires, 2);
    EXPECT_EQ(rows[0].width, 480);
    EXPECT_EQ(rows[0].stats, R"({"touchesPerSecond":1.5})");

    lb::SubmissionState st;
    ASSERT_EQ(board_->status(a, st), lb::StoreStatus::Ok);
    EXPECT_EQ(st.status, lb::SubmissionState::Status::Accepted);
    EXPECT_EQ(st.score, 500);
    EXPECT_EQ(st.rank, 2); // first to 500
    EXPECT_EQ(st.attempts, 1);
    ASSERT_EQ(board_->status(lower, st), lb::StoreStatus::Ok);
    // The state of a submission keeps that race's own score apart from the player's best, and the
    // rank belongs to the best.
    EXPECT_EQ(st.score, 300);
    EXPECT_EQ(st.best, 700); // the lower race changed nothing
    EXPECT_EQ(st.rank, 1);

    std::string race;
    ASSERT_EQ(board_->raceAt(kBuild, 0, 1, race), lb::StoreStatus::Ok);
    // Calling submission again rebuilds the same race bytes; the new id that comes with them plays
    // no part in the comparison.
    EXPECT_EQ(race, submission("bob", 700).race);
    // Rank 4 is one past the three entries, and the next check asks for the other mode, where
    // nothing was ever queued. Both are reported as NotFound, not as an empty race.
    EXPECT_EQ(board_->raceAt(kBuild, 0, 4, race), lb::StoreStatus::NotFound);
    EXPECT_EQ(board_->raceAt(kBuild, 1, 1, race), lb::StoreStatus::NotFound);

    // Two builds never share a board.
    ASSERT_EQ(board_->range(kOtherBuild, 0, 1, 10, rows), lb::StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, 9999);
}

TEST_P(VerifiedBoard, ARejectedRaceLeavesTheBoardAsItWas) {
    verified("alice", 500);
    // The claimed score would lead the board if it counted. It must not show there at any stage,
    // neither while waiting nor after the rejection.
    lb::RaceSubmission s = submission("mallory", 99999999);
    ASSERT_EQ(board_->enqueue(s), lb::StoreStatus::Ok);
    lb::SubmissionState st;
    ASSERT_EQ(board_->status(s.id, st), lb::StoreStatus::Ok);
    EXPECT_EQ(st.status, lb::SubmissionState::Status::Pending);
    lb::RaceSubmission taken;
    bool got = false;
    ASSERT_EQ(board_->claim("w", 2000, 60000, taken, got), lb::StoreStatus::Ok);
    ASSERT_TRUE(got);
    ASSERT_EQ(board_->reject(taken, "the race scores 12, not the claimed 99999999"), lb::StoreStatus::Ok);
    ASSERT_EQ(board_->status(s.id, st), lb::StoreStatus::Ok);
    EXPECT_EQ(st.status, lb::SubmissionState::Status::Rejected);
    EXPECT_EQ(st.reason, "the race scores 12, not the claimed 99999999");
    std::vector<lb::VerifiedEntry> rows;
    ASSERT_EQ(board_->range(kBuild, 0, 1, 10, rows), lb::StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, 500);
    // An id that was never queued must be told apart from a rejected one, which keeps its status
    // and reason.
    EXPECT_EQ(board_->status(lb::newSubmissionId(), st), lb::StoreStatus::NotFound);
}

// The lease is 300 ms and the sleeps are 400 ms, so a claim has surely run out after a sleep. The
// second claim comes at once, while the first lease should still be running.
TEST_P(VerifiedBoard, AClaimLeftUnsettledIsTakenAgainAfterItsLease) {
    lb::RaceSubmission s = submission("alice", 500);
    ASSERT_EQ(board_->enqueue(s), lb::StoreStatus::Ok);
    lb::RaceSubmission first, again;
    bool got = false;
    ASSERT_EQ(board_->claim("dies", 2000, 300, first, got), lb::StoreStatus::Ok);
    ASSERT_TRUE(got);
    // Within the lease nobody else takes it...
    ASSERT_EQ(board_->claim("other", 50, 300, again, got), lb::StoreStatus::Ok);
    // got was true after the first claim, so claim has to write false itself. Finding nothing to
    // take is still Ok, so the status alone doesn't tell a worker whether it holds a race.
    EXPECT_FALSE(got);
    // ...after it, the next worker does, and settles it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(board_->claim("other", 2000, 300, again, got), lb::StoreStatus::Ok);
    ASSERT_TRUE(got);
    EXPECT_EQ(again.id, s.id);
    EXPECT_EQ(again.race, s.race);
    // Every claim counts as an attempt, including the one whose worker never came back.
    EXPECT_EQ(again.attempts, 2);
    lb::VerifiedRace r;
    r.score = 500;
    r.stats = "{}";
    ASSERT_EQ(board_->accept(again, r), lb::StoreStatus::Ok);
    // Settled: no worker sees it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(board_->claim("late", 50, 300, again, got), lb::StoreStatus::Ok);
    EXPECT_FALSE(got);
}

// With bests of 500, 400 and 100, the ranks are alice, bob and erin. Every ghost carries its
// race's score, so the check on rank 1 would notice if alice's 300 had replaced the ghost of her
// 500.
TEST_P(VerifiedBoard, EachEntryKeepsTheGhostOfItsBestRace) {
    verified("alice", 500);
    verified("alice", 300); // not a best: the ghost stays the one of 500
    verified("bob", 400);
    verified("erin", 100, kBuild, false); // an entry whose verifier recorded no ghost
    std::string ghost;
    ASSERT_EQ(board_->ghostAt(kBuild, 0, 1, ghost), lb::StoreStatus::Ok);
    EXPECT_EQ(ghost, ghostOf("alice", 500));
    ASSERT_EQ(board_->ghostAt(kBuild, 0, 2, ghost), lb::StoreStatus::Ok);
    EXPECT_EQ(ghost, ghostOf("bob", 400));
    // Rank 3 is an entry without a ghost and rank 4 is no entry at all. The caller gets the same
    // NotFound for both.
    EXPECT_EQ(board_->ghostAt(kBuild, 0, 3, ghost), lb::StoreStatus::NotFound);
    EXPECT_EQ(board_->ghostAt(kBuild, 0, 4, ghost), lb::StoreStatus::NotFound);
    EXPECT_EQ(board_->ghostAt(kOtherBuild, 0, 1, ghost), lb::StoreStatus::NotFound);

    verified("bob", 800); // a new best brings its own ghost, and the board's order with it
    // Bob's 800 passes alice's 500, so the two ghosts change places, and his ghost of 400 is gone
    // from both ranks.
    ASSERT_EQ(board_->ghostAt(kBuild, 0, 1, ghost), lb::StoreStatus::Ok);
    EXPECT_EQ(ghost, ghostOf("bob", 800));
    ASSERT_EQ(board_->ghostAt(kBuild, 0, 2, ghost), lb::StoreStatus::Ok);
    EXPECT_EQ(ghost, ghostOf("alice", 500));
}

TEST_P(VerifiedBoard, ARaceOnTheBoardOrWaitingIsNobodyElsesToSubmit) {
    const std::string race = raceFile("1.4.0", "t 400 touch 300 100", "0badc0de");
    lb::RaceSubmission original = submission("alice", 8083);
    // Stored at the best compression so that the cases below can send the same race in other
    // bytes: at another level, and not compressed at all.
    original.race = deflated(race, Z_BEST_COMPRESSION);
    ASSERT_EQ(board_->enqueue(original), lb::StoreStatus::Ok);
    lb::RaceSubmission taken;
    bool got = false;
    ASSERT_EQ(board_->claim("w", 2000, 60000, taken, got), lb::StoreStatus::Ok);
    ASSERT_TRUE(got);
    lb::VerifiedRace verdict;
    verdict.score = 8083;
    verdict.stats = "{}";
    ASSERT_EQ(board_->accept(taken, verdict), lb::StoreStatus::Ok);
    // A race still waiting for its verdict is held as well.
    lb::RaceSubmission waiting = submission("carol", 4000);
    // Differs from alice's race in its last input, so the two don't clash and carol's can be
    // queued.
    waiting.race = deflated(raceFile("1.4.0", "t 400 touch 10 10", "00000000"), 6);
    ASSERT_EQ(board_->enqueue(waiting), lb::StoreStatus::Ok);

    std::string handedOut;
    ASSERT_EQ(board_->raceAt(kBuild, 0, 1, handedOut), lb::StoreStatus::Ok);
    // The hold covers one build and one mode, and applies to other players. Alice and carol may
    // send their own races again, and bob may send alice's race to another build or mode, but not
    // to the board it is on or in another wrapping.
    const struct {
        const char* what;
        std::string player;
        std::string race;
        std::string build;
        int mode;
        lb::StoreStatus expected;
    } cases[] = {
        {"the race as the board hands it out", "bob", handedOut, kBuild, 0, lb::StoreStatus::Invalid},
        {"compressed otherwise", "bob", deflated(race, Z_BEST_SPEED), kBuild, 0, lb::StoreStatus::Invalid},
        {"sent uncompressed", "bob", race, kBuild, 0, lb::StoreStatus::Invalid},
        {"with another version, score line and checksum", "bob",
         deflated(raceFile("1.5.0", "t 400 touch 300 100", "12345678"), 9), kBuild, 0,
         lb::StoreStatus::Invalid},
        {"another player's waiting race", "dave", waiting.race, kBuild, 0, lb::StoreStatus::Invalid},
        {"its own player again", "alice", handedOut, kBuild, 0, lb::StoreStatus::Ok},
        {"its own waiting player again", "carol", waiting.race, kBuild, 0, lb::StoreStatus::Ok},
        {"a race with one input moved", "bob",
         deflated(raceFile("1.4.0", "t 401 touch 300 100", "0badc0de"), 9), kBuild, 0, lb::StoreStatus::Ok},
        {"on another build's board", "bob", handedOut, kOtherBuild, 0, lb::StoreStatus::Ok},
        {"on the other mode's board", "bob", handedOut, kBuild, 1, lb::StoreStatus::Ok},
    };
    for (const auto& c : cases) {
        // The claimed score is 8083 in every case, including carol's second submission, whose
        // first one claimed 4000.
        lb::RaceSubmission s = submission(c.player, 8083, c.build, c.mode);
        s.race = c.race;
        EXPECT_EQ(board_->enqueue(s), c.expected) << c.what;
    }

    // Verdicts for everything queued: the copies never reached the queue, the resubmission
    // of alice's own race changes nothing, and the copy's name never appears.
    while (board_->claim("w", 200, 60000, taken, got) == lb::StoreStatus::Ok && got) {
        // Every claim is confirmed as it stands. Six races come through: carol's waiting one and
        // the five cases expected to be Ok. The loop ends when a claim finds nothing, which also
        // leaves the queue empty for the rejection below.
        verdict.score = taken.claimed;
        ASSERT_EQ(board_->accept(taken, verdict), lb::StoreStatus::Ok);
    }
    std::vector<lb::VerifiedEntry> rows;
    ASSERT_EQ(board_->range(kBuild, 0, 1, 10, rows), lb::StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 3u); // alice's 8083, bob's different race, carol's race
    std::string first;
    ASSERT_EQ(board_->raceAt(kBuild, 0, 1, first), lb::StoreStatus::Ok);
    // Alice, bob and carol all end on 8083 here. Alice's verdict came first, so she keeps rank 1,
    // and her second submission, with an equal score, leaves her entry's race as it was.
    EXPECT_EQ(first, original.race);

    // Once carol's race is on the board it stays hers; a rejected race holds nothing.
    lb::RaceSubmission copy = submission("dave", 4000);
    copy.race = waiting.race;
    EXPECT_EQ(board_->enqueue(copy), lb::StoreStatus::Invalid);
    lb::RaceSubmission refused = submission("erin", 10);
    refused.race = deflated(raceFile("1.4.0", "t 7 touch 1 1", "00000000"), 9);
    ASSERT_EQ(board_->enqueue(refused), lb::StoreStatus::Ok);
    // The copy above was refused and the queue was drained before, so the one race to claim is
    // erin's.
    ASSERT_EQ(board_->claim("w", 2000, 60000, taken, got), lb::StoreStatus::Ok);
    ASSERT_TRUE(got);
    ASSERT_EQ(board_->reject(taken, "score differs"), lb::StoreStatus::Ok);
    lb::RaceSubmission after = submission("frank", 10);
    after.race = refused.race;
    // The same bytes under another player are accepted once the rejection has released them.
    EXPECT_EQ(board_->enqueue(after), lb::StoreStatus::Ok);
}

// A board file from before entries kept their race's digest (or their ghost): it opens,
// its entries get their digests, and a copy of one of their races is refused.
TEST(VerifiedBoardFile, EntriesKeptBeforeDigestsAreHeldToo) {
    TempDir dir;
    const std::string path = dir.file("old.sqlite");
    const std::string race = deflated(raceFile("1.3.0", "t 400 touch 300 100", "0badc0de"), 9);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Creates the tables by hand in their older form, with no column for a digest or a ghost,
        // so that opening the board has to bring real old rows up to date.
        const char* old =
            "CREATE TABLE race_submissions (id TEXT PRIMARY KEY, player_id TEXT NOT NULL, mode INTEGER NOT "
            "NULL,"
            " build TEXT NOT NULL, claimed INTEGER NOT NULL, race BLOB NOT NULL, status TEXT NOT NULL "
            "DEFAULT "
            "'waiting', attempts INTEGER NOT NULL DEFAULT 0, lease_until INTEGER NOT NULL DEFAULT 0, reason "
            "TEXT,"
            " score INTEGER, created INTEGER NOT NULL);"
            "CREATE TABLE verified_scores (seq INTEGER PRIMARY KEY AUTOINCREMENT, player_id TEXT NOT NULL,"
            " mode INTEGER NOT NULL, build TEXT NOT NULL, result INTEGER NOT NULL, width INTEGER NOT NULL,"
            " height INTEGER NOT NULL, engine INTEGER NOT NULL, tires INTEGER NOT NULL, stats TEXT NOT NULL,"
            " race BLOB NOT NULL, UNIQUE(player_id, mode, build));";
        ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_stmt* put = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(db,
                               "INSERT INTO verified_scores (player_id, mode, build, result, width, height,"
                               " engine, tires, stats, race) VALUES ('alice', 0, ?, 8083, 480, 320, 1, 2,"
                               " '{}', ?)",
                               -1, &put, nullptr),
            SQLITE_OK);
        // SQLite counts parameters from 1. The build is text ending in a zero byte, so -1 lets
        // SQLite measure it; the race is compressed data that may contain zero bytes and needs its
        // length given.
        sqlite3_bind_text(put, 1, kBuild.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(put, 2, race.data(), static_cast<int>(race.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(put), SQLITE_DONE);
        // The statement has to be finalized first: sqlite3_close refuses with SQLITE_BUSY while
        // one is open, and the file would then still be held when the board opens it.
        sqlite3_finalize(put);
        sqlite3_close(db);
    }
    std::string error;
    auto board = lb::openRaceBoard("sqlite:" + path, error);
    ASSERT_TRUE(board) << error;
    std::string kept;
    ASSERT_EQ(board->raceAt(kBuild, 0, 1, kept), lb::StoreStatus::Ok);
    // Bringing the file up to date must not touch the stored race: the bytes come back exactly as
    // inserted.
    EXPECT_EQ(kept, race);
    lb::RaceSubmission s;
    s.id = lb::newSubmissionId();
    s.build = kBuild;
    s.claimed = 8083;
    s.race = kept;
    s.playerId = "bob";
    // Bob is refused although the old row was written without a digest, which shows that one was
    // worked out from its race when the board opened.
    EXPECT_EQ(board->enqueue(s), lb::StoreStatus::Invalid);
    s.id = lb::newSubmissionId();
    s.playerId = "alice";
    // The owner is exempt for old entries too, just as for new ones.
    EXPECT_EQ(board->enqueue(s), lb::StoreStatus::Ok);
    // Opening it again finds everything in place.
    board.reset();
    board = lb::openRaceBoard("sqlite:" + path, error);
    ASSERT_TRUE(board) << error;
    s.id = lb::newSubmissionId();
    s.playerId = "carol";
    // A third player is refused after the second opening, so the digest is in place for a file
    // that has already been brought up to date.
    EXPECT_EQ(board->enqueue(s), lb::StoreStatus::Invalid);
}

INSTANTIATE_TEST_SUITE_P(Stores, VerifiedBoard, ::testing::Values(Backend{"sqlite"}, Backend{"redis"}),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             // The backend's name ends the test name, so a failure shows at once
                             // whether it came from SQLite or from Redis.
                             return std::string(info.param.name);
                         });

} // namespace
