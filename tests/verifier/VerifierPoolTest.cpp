// Verifier workers end to end with the real verifier executable: a real race enters its
// board with exactly its score, forged and hostile races are rejected with their reasons
// and leave the board alone, a verifier killed mid-race has its race verified again, and
// on Redis a separate verifier process takes the queue's work, including races a dead
// worker left behind.
#include <engine/Log.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "ChildProcess.h"
#include "LoopbackServers.h"
#include "RaceBoard.h"
#include "RaceInput.h"
#include "ReplayCodec.h"
#include "SqliteStore.h"
#include "TempDataDir.h"
#include "TempDir.h"
#include "ToolRuns.h"
#include "VerifierPool.h"

namespace {

const Replay& realRace() {
    static const Replay race = [] {
        const engine::LogSink previous = engine::setLogSink(nullptr);
        TempDataDir dir;
        ToolRuns::BotSettings settings;
        ToolRuns::BotResult result = ToolRuns::playBot(settings, dir.path());
        engine::setLogSink(previous);
        return result.replays.empty() ? Replay() : result.replays.front();
    }();
    return race;
}

lb::RaceSubmission submissionOf(const Replay& race, const std::string& player = "alice") {
    lb::RaceSubmission s;
    s.id = lb::newSubmissionId();
    s.playerId = player;
    s.mode = static_cast<int>(race.mode);
    s.build = race.build;
    s.claimed = race.score;
    s.race = RaceInput::compress(ReplayCodec::write(race));
    return s;
}

lb::SubmissionState waitForVerdict(lb::RaceBoard& board, const std::string& id, int timeoutMs = 30000) {
    lb::SubmissionState st;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (board.status(id, st) == lb::StoreStatus::Ok && st.status != lb::SubmissionState::Status::Pending)
            return st;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return st;
}

class Pool : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        store_ = lb::SqliteStore::open(dir_.file("lb.sqlite"), error);
        ASSERT_TRUE(store_) << error;
        board_ = lb::openRaceBoard("sqlite:" + dir_.file("lb.sqlite"), error);
        ASSERT_TRUE(board_) << error;
    }
    lb::VerifierPool::Options options() {
        lb::VerifierPool::Options o;
        o.verifier = MORVASSO_VERIFIER_BIN;
        o.workers = 2;
        o.claimWaitMs = 100;
        return o;
    }
    TempDir dir_;
    std::unique_ptr<lb::SqliteStore> store_;
    std::unique_ptr<lb::RaceBoard> board_;
};

TEST_F(Pool, ARealRaceEntersItsBoardAndForgedOnesAreRejected) {
    lb::VerifierPool::Options o = options();
    o.cpuSeconds = 3; // plenty for the real race, even under the sanitizers; not for the idle one
    o.maxFrames = 2000000;
    lb::VerifierPool pool(*board_, o);
    std::string error;
    ASSERT_TRUE(pool.start(error)) << error;
    ASSERT_EQ(pool.build(), realRace().build);

    const lb::RaceSubmission real = submissionOf(realRace());
    Replay carried = realRace();
    carried.tmpScore = 99999000;
    carried.score += 99999000;
    Replay idle; // nine hours of frames with the car never touched
    static_cast<RaceStart&>(idle) = realRace();
    idle.version = realRace().version;
    idle.build = realRace().build;
    idle.frames = 2000000;
    idle.score = 10;
    lb::RaceSubmission garbage = submissionOf(realRace(), "mallory");
    garbage.race = "not a race at all";
    lb::RaceSubmission otherBuild = submissionOf(realRace(), "mallory");
    otherBuild.build = "0123456789abcdef0123456789abcdef";

    const struct {
        const char* name;
        lb::RaceSubmission submission;
        const char* reason; // empty: accepted
    } cases[] = {
        {"the real race", real, ""},
        {"a carried score with its checksum recomputed", submissionOf(carried, "mallory"), "carries a score"},
        {"nine hours of standing still", submissionOf(idle, "mallory"), "more than 3 s of CPU"},
        {"bytes that are no race", garbage, "damaged compressed race"},
        {"another physics build", otherBuild, "no verifier for this physics build"},
    };
    for (const auto& c : cases)
        ASSERT_EQ(board_->enqueue(c.submission), lb::StoreStatus::Ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const lb::SubmissionState st = waitForVerdict(*board_, c.submission.id);
        if (*c.reason == '\0') {
            ASSERT_EQ(st.status, lb::SubmissionState::Status::Accepted) << st.reason;
            EXPECT_EQ(st.score, realRace().score);
            EXPECT_EQ(st.rank, 1);
        } else {
            ASSERT_EQ(st.status, lb::SubmissionState::Status::Rejected);
            EXPECT_NE(st.reason.find(c.reason), std::string::npos) << st.reason;
        }
    }
    std::vector<lb::VerifiedEntry> rows;
    ASSERT_EQ(board_->range(realRace().build, 0, 1, 10, rows), lb::StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 1u); // only the real race
    EXPECT_EQ(rows[0].result, realRace().score);
    std::string race;
    ASSERT_EQ(board_->raceAt(realRace().build, 0, 1, race), lb::StoreStatus::Ok);
    EXPECT_EQ(race, real.race);
}

// Each physics build's races go to that build's own verifier, run from its argument vector
// with a limit on its data segment (the browser build's verifier runs under node); a race
// of a build that no verifier runs is rejected without starting one.
TEST_F(Pool, EachBuildGoesToItsOwnVerifier) {
    lb::VerifierPool::Options o = options();
    const std::string other = "00112233445566778899aabbccddeeff";
    // Stands in for the other build's verifier: names its build and answers with what it
    // was given (the arguments after the vector's, its data segment limit in KiB).
    o.others.push_back({{"/bin/sh", "-c",
                         "if [ \"$1\" = --build-id ]; then echo " + other +
                             "; else printf '{\"status\":\"rejected\",\"reason\":\"%s data %s\"}\\n' "
                             "\"$*\" \"$(ulimit -d)\"; fi",
                         "other-verifier"},
                        192});
    lb::VerifierPool pool(*board_, o);
    std::string error;
    ASSERT_TRUE(pool.start(error)) << error;
    ASSERT_EQ(pool.builds(), (std::vector<std::string>{realRace().build, other}));

    lb::RaceSubmission ofOther = submissionOf(realRace(), "bob");
    ofOther.build = other;
    lb::RaceSubmission ofNone = submissionOf(realRace(), "mallory");
    ofNone.build = "ffeeddccbbaa99887766554433221100";
    const struct {
        const char* name;
        lb::RaceSubmission submission;
        std::string reason;
    } cases[] = {
        {"the other build's race", ofOther,
         "--race - --mode " + std::to_string(ofOther.mode) + " --claimed " + std::to_string(ofOther.claimed) +
             " --build " + other},
        {"the other build's limit", ofOther, "data 196608"},
        {"a build without a verifier", ofNone, "no verifier for this physics build"},
    };
    for (const lb::RaceSubmission& s : {ofOther, ofNone})
        ASSERT_EQ(board_->enqueue(s), lb::StoreStatus::Ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const lb::SubmissionState st = waitForVerdict(*board_, c.submission.id);
        ASSERT_EQ(st.status, lb::SubmissionState::Status::Rejected);
        EXPECT_NE(st.reason.find(c.reason), std::string::npos) << st.reason;
    }
}

TEST_F(Pool, AVerifierKilledMidRaceHasItsRaceVerifiedAgain) {
    lb::VerifierPool::Options o = options();
    o.workers = 1;
    lb::VerifierPool pool(*board_, o);
    std::string error;
    ASSERT_TRUE(pool.start(error)) << error;
    const lb::RaceSubmission s = submissionOf(realRace());
    ASSERT_EQ(board_->enqueue(s), lb::StoreStatus::Ok);
    bool killed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!killed && std::chrono::steady_clock::now() < until) {
        for (pid_t pid : pool.running())
            killed = kill(pid, SIGKILL) == 0 || killed;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(killed);
    const lb::SubmissionState st = waitForVerdict(*board_, s.id);
    ASSERT_EQ(st.status, lb::SubmissionState::Status::Accepted) << st.reason;
    EXPECT_EQ(st.score, realRace().score);
}

TEST_F(Pool, ARaceWhoseWorkersKeepDyingIsRejectedInTheEnd) {
    // Three workers took it and died before a verdict (their leases ran out at once).
    const lb::RaceSubmission s = submissionOf(realRace());
    ASSERT_EQ(board_->enqueue(s), lb::StoreStatus::Ok);
    for (int i = 0; i < 3; ++i) {
        lb::RaceSubmission taken;
        bool got = false;
        ASSERT_EQ(board_->claim("died", 1000, 1, taken, got), lb::StoreStatus::Ok);
        ASSERT_TRUE(got);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    lb::VerifierPool pool(*board_, options());
    std::string error;
    ASSERT_TRUE(pool.start(error)) << error;
    const lb::SubmissionState st = waitForVerdict(*board_, s.id);
    ASSERT_EQ(st.status, lb::SubmissionState::Status::Rejected);
    EXPECT_NE(st.reason.find("started 3 times without a verdict"), std::string::npos) << st.reason;
}

TEST(RedisVerifier, AVerifierProcessTakesTheQueueIncludingWhatADeadWorkerLeft) {
    if (findRedisServer().empty())
        GTEST_SKIP() << "redis-server is not installed";
    TempDir dir;
    RedisProcess redis;
    std::string error;
    ASSERT_TRUE(redis.start(dir.path(), error)) << error;
    std::unique_ptr<lb::RaceBoard> board = lb::openRaceBoard(redis.storeAddress(), error);
    ASSERT_TRUE(board) << error;

    // A worker that took a race and died without a verdict.
    const lb::RaceSubmission left = submissionOf(realRace(), "alice");
    ASSERT_EQ(board->enqueue(left), lb::StoreStatus::Ok);
    lb::RaceSubmission taken;
    bool got = false;
    ASSERT_EQ(board->claim("died", 1000, 1000, taken, got), lb::StoreStatus::Ok);
    ASSERT_TRUE(got);
    // The same race again, so from the same player: another player's copy is refused.
    const lb::RaceSubmission fresh = submissionOf(realRace(), "alice");
    ASSERT_EQ(board->enqueue(fresh), lb::StoreStatus::Ok);

    // The lease is how long a claim may sit unsettled before another worker takes it: short,
    // so the dead worker's race comes back soon, but longer than one replay takes on a loaded
    // machine, or a live worker's race is taken from it too and counted a third time.
    ChildProcess verifier;
    ASSERT_TRUE(verifier.start(
        {MORVASSO_VERIFIER_BIN, "--redis", redis.storeAddress(), "--workers", "2", "--lease-seconds", "5"},
        error))
        << error;
    std::string line;
    ASSERT_TRUE(verifier.waitForLine("workers on", 10000, line));
    for (const std::string& id : {fresh.id, left.id}) {
        const lb::SubmissionState st = waitForVerdict(*board, id);
        ASSERT_EQ(st.status, lb::SubmissionState::Status::Accepted) << st.reason;
        EXPECT_EQ(st.score, realRace().score);
    }
    lb::SubmissionState st;
    ASSERT_EQ(board->status(left.id, st), lb::StoreStatus::Ok);
    EXPECT_EQ(st.attempts, 2);
    // SIGTERM: the worker stops cleanly.
    EXPECT_EQ(verifier.stop(SIGTERM), 0);
}

} // namespace
