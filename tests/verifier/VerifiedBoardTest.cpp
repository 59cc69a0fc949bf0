// The verified boards and their queue, the same contract on SQLite and on Redis: verdicts
// settle entries per physics build, a claim left unsettled is taken again after its lease,
// and each entry keeps its race.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LoopbackServers.h"
#include "RaceBoard.h"
#include "SqliteStore.h"
#include "TempDir.h"

namespace {

const std::string kBuild = "0123456789abcdef0123456789abcdef";
const std::string kOtherBuild = "fedcba9876543210fedcba9876543210";

struct Backend {
    const char* name;
};

class VerifiedBoard : public ::testing::TestWithParam<Backend> {
  protected:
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

    lb::RaceSubmission submission(const std::string& player, long claimed, const std::string& build = kBuild,
                                  int mode = 0) {
        lb::RaceSubmission s;
        s.id = lb::newSubmissionId();
        s.playerId = player;
        s.mode = mode;
        s.build = build;
        s.claimed = claimed;
        s.race =
            std::string("race of ") + player + " " + std::to_string(claimed) + std::string(1, '\0') + "\xff";
        return s;
    }

    // What a verifier hands back as the race's ghost (binary, like the real one).
    static std::string ghostOf(const std::string& player, long score) {
        return std::string("ghost of ") + player + " " + std::to_string(score) + std::string(1, '\0') +
               "\x80";
    }

    // Queues, claims and settles one race as a worker would.
    std::string verified(const std::string& player, long score, const std::string& build = kBuild,
                         bool withGhost = true) {
        lb::RaceSubmission s = submission(player, score, build);
        EXPECT_EQ(board_->enqueue(s), lb::StoreStatus::Ok);
        lb::RaceSubmission taken;
        bool got = false;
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

    TempDir dir_;
    RedisProcess redis_;
    std::string address_;
    std::unique_ptr<lb::SqliteStore> players_;
    std::unique_ptr<lb::RaceBoard> board_;
};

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
    EXPECT_EQ(st.score, 300);
    EXPECT_EQ(st.best, 700); // the lower race changed nothing
    EXPECT_EQ(st.rank, 1);

    std::string race;
    ASSERT_EQ(board_->raceAt(kBuild, 0, 1, race), lb::StoreStatus::Ok);
    EXPECT_EQ(race, submission("bob", 700).race);
    EXPECT_EQ(board_->raceAt(kBuild, 0, 4, race), lb::StoreStatus::NotFound);
    EXPECT_EQ(board_->raceAt(kBuild, 1, 1, race), lb::StoreStatus::NotFound);

    // Two builds never share a board.
    ASSERT_EQ(board_->range(kOtherBuild, 0, 1, 10, rows), lb::StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, 9999);
}

TEST_P(VerifiedBoard, ARejectedRaceLeavesTheBoardAsItWas) {
    verified("alice", 500);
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
    EXPECT_EQ(board_->status(lb::newSubmissionId(), st), lb::StoreStatus::NotFound);
}

TEST_P(VerifiedBoard, AClaimLeftUnsettledIsTakenAgainAfterItsLease) {
    lb::RaceSubmission s = submission("alice", 500);
    ASSERT_EQ(board_->enqueue(s), lb::StoreStatus::Ok);
    lb::RaceSubmission first, again;
    bool got = false;
    ASSERT_EQ(board_->claim("dies", 2000, 300, first, got), lb::StoreStatus::Ok);
    ASSERT_TRUE(got);
    // Within the lease nobody else takes it...
    ASSERT_EQ(board_->claim("other", 50, 300, again, got), lb::StoreStatus::Ok);
    EXPECT_FALSE(got);
    // ...after it, the next worker does, and settles it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(board_->claim("other", 2000, 300, again, got), lb::StoreStatus::Ok);
    ASSERT_TRUE(got);
    EXPECT_EQ(again.id, s.id);
    EXPECT_EQ(again.race, s.race);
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
    EXPECT_EQ(board_->ghostAt(kBuild, 0, 3, ghost), lb::StoreStatus::NotFound);
    EXPECT_EQ(board_->ghostAt(kBuild, 0, 4, ghost), lb::StoreStatus::NotFound);
    EXPECT_EQ(board_->ghostAt(kOtherBuild, 0, 1, ghost), lb::StoreStatus::NotFound);

    verified("bob", 800); // a new best brings its own ghost, and the board's order with it
    ASSERT_EQ(board_->ghostAt(kBuild, 0, 1, ghost), lb::StoreStatus::Ok);
    EXPECT_EQ(ghost, ghostOf("bob", 800));
    ASSERT_EQ(board_->ghostAt(kBuild, 0, 2, ghost), lb::StoreStatus::Ok);
    EXPECT_EQ(ghost, ghostOf("alice", 500));
}

INSTANTIATE_TEST_SUITE_P(Stores, VerifiedBoard, ::testing::Values(Backend{"sqlite"}, Backend{"redis"}),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
