// What the client promises about handles and completions, whatever the board.
#include <gtest/gtest.h>

#include "EmbeddedTransport.h"
#include "FrameLoop.h"
#include "Scoreloop.h"
#include "ScoreloopClient.h"
#include "TempDir.h"
#include "engine/Director.h"

namespace {

// A transport whose answers the test hands out by hand; it completes only inside poll().
class ScriptedTransport : public LeaderboardTransport {
  public:
    // Keeps the callback instead of answering. Values and callback are stored at the same index,
    // which is the index answerSubmit takes.
    void submitScore(int mode, double result, SubmitDone done) override {
        submits.push_back({mode, result});
        submitDone.push_back(std::move(done));
    }
    // Rank and count are dropped; the tests look at the mode of each request alone.
    void loadRange(int mode, int, int, RangeDone done) override {
        rangeModes.push_back(mode);
        rangeDone.push_back(std::move(done));
    }
    void loadRace(int, int, RaceDone done) override { raceDone.push_back(std::move(done)); }
    bool servesRaces() const override { return false; }
    void poll() override {
        // Runs the queued answers in the order they were queued. A handler must not queue another
        // answer from inside this loop, since growing the vector would invalidate the iteration.
        for (auto& f : toRun)
            f();
        toRun.clear();
    }
    // Queues the answer of range request `index` for the next poll.
    void answerRange(size_t index, int status, std::vector<LeaderboardEntry> rows) {
        // The rows are copied into the closure, but the callback is looked up by index only when
        // the poll runs, without a bounds check, so the request must have been made by then.
        toRun.push_back([this, index, status, rows] { rangeDone[index](status, rows); });
    }
    void answerSubmit(size_t index, int status) {
        toRun.push_back([this, index, status] { submitDone[index](status); });
    }
    // Mode first, then result, in the order the transport receives them.
    std::vector<std::pair<int, double>> submits;
    std::vector<int> rangeModes;
    std::vector<SubmitDone> submitDone;
    std::vector<RangeDone> rangeDone;
    std::vector<RaceDone> raceDone;
    std::vector<std::function<void()>> toRun;
};

class ClientLifecycle : public ::testing::Test {
  protected:
    // The records are global and outlive a test, so they are emptied here. A fresh transport makes
    // request indexes start at 0 again.
    void SetUp() override {
        gSubmits.clear();
        gRanges.clear();
        transport_ = std::make_shared<ScriptedTransport>();
        ScoreloopClient::initialize(transport_);
    }
    void TearDown() override { ScoreloopClient::shutdown(); }
    // This second owner keeps the transport alive when a handler shuts the client down in the
    // middle of poll().
    std::shared_ptr<ScriptedTransport> transport_;
};

} // namespace

TEST_F(ClientLifecycle, SubmissionPassesTheGamesValuesAndItsStatusUnchanged) {
    for (int status : {0, -1, 7}) {
        auto c = Scoreloop::ScoreController::Create(recordSubmit);
        Scoreloop::ScoreController::SubmitScore(c, 1234.0, 0.0, 0, 1);
        // The request just made is the last one stored, hence size minus one: indexes 0, 1 and 2
        // over the three rounds.
        transport_->answerSubmit(transport_->submitDone.size() - 1, status);
    }
    // Answers are only queued so far; the single frame below delivers all three, in order.
    EXPECT_TRUE(gSubmits.statuses.empty());
    runFrames(1);
    EXPECT_EQ(gSubmits.statuses, (std::vector<int>{0, -1, 7}));
    ASSERT_EQ(transport_->submits.size(), 3u);
    // The mode is the last argument of SubmitScore and comes first in the pair, so 1234.0 with
    // mode 1 is recorded as {1, 1234.0}.
    EXPECT_EQ(transport_->submits[0], (std::pair<int, double>{1, 1234.0}));
}

// Three submits on one controller must yield one request and one completion. The second is ignored
// while the first is pending, and the third because the handle is no longer known after
// completion.
TEST_F(ClientLifecycle, AFinishedSubmissionControllerIsGoneAndCannotSubmitAgain) {
    auto c = Scoreloop::ScoreController::Create(recordSubmit);
    Scoreloop::ScoreController::SubmitScore(c, 5, 0, 0, 0);
    Scoreloop::ScoreController::SubmitScore(c, 6, 0, 0, 0); // twice before completion
    transport_->answerSubmit(0, 0);
    runFrames(2);
    Scoreloop::ScoreController::SubmitScore(c, 7, 0, 0, 0); // after release
    runFrames(2);
    EXPECT_EQ(transport_->submits.size(), 1u);
    EXPECT_EQ(gSubmits.statuses, (std::vector<int>{0}));
}

// The request has already reached the transport when the controller is released, so its answer
// still fires; the client has to drop it instead of calling the handler.
TEST_F(ClientLifecycle, AReleasedScoresControllerIsNeverCalledBack) {
    auto c = Scoreloop::ScoresController::Create(recordRange);
    Scoreloop::ScoresController::LoadRangeAtRank(c, 1, 10);
    Scoreloop::ScoresController::Release(c);
    transport_->answerRange(0, 0, {{1, "Ana", 5, 0}});
    runFrames(3);
    EXPECT_TRUE(gRanges.statuses.empty());
    EXPECT_EQ(Scoreloop::ScoresController::GetScores(c), nullptr);
}

// Each load uses the mode set at the time of the call, so changing it later does not touch a
// request under way.
TEST_F(ClientLifecycle, ScoresControllerKeepsItsModeAndTheNewestRange) {
    auto c = Scoreloop::ScoresController::Create(recordRange);
    Scoreloop::ScoresController::SetGameMode(c, 0);
    Scoreloop::ScoresController::LoadRangeAtRank(c, 1, 10);
    Scoreloop::ScoresController::SetGameMode(c, 1);
    Scoreloop::ScoresController::LoadRangeAtRank(c, 1, 10);
    EXPECT_EQ(transport_->rangeModes, (std::vector<int>{0, 1}));
    // The newer answer arrives first; the older one must not overwrite it.
    transport_->answerRange(1, 0, {{1, "New", 9, 1}});
    // The stale answer has two rows and the new one has a single row, so the count below already
    // tells which list was kept.
    transport_->answerRange(0, 0, {{1, "Old", 3, 0}, {2, "Older", 2, 0}});
    runFrames(1);
    // The overtaken request still completes with its own status; only its rows are discarded.
    EXPECT_EQ(gRanges.statuses, (std::vector<int>{0, 0}));
    auto list = Scoreloop::ScoresController::GetScores(c);
    ASSERT_EQ(Scoreloop::ScoreList::GetScoresCount(list), 1);
    auto s = Scoreloop::ScoreList::GetScore(list, 0);
    EXPECT_STREQ(Scoreloop::User::GetIdentifier(Scoreloop::Score::GetUser(s)), "New");
    EXPECT_EQ(Scoreloop::Score::GetMode(s), 1);
}

// The handler hears of the failure through status -1, while GetScores goes on giving the one row
// of the first load, not the empty list that came with the error.
TEST_F(ClientLifecycle, AFailedRangeKeepsTheLastGoodList) {
    auto c = Scoreloop::ScoresController::Create(recordRange);
    Scoreloop::ScoresController::LoadRangeAtRank(c, 1, 10);
    transport_->answerRange(0, 0, {{1, "Ana", 5, 0}});
    runFrames(1);
    Scoreloop::ScoresController::LoadRangeAtRank(c, 1, 10);
    transport_->answerRange(1, -1, {});
    runFrames(1);
    EXPECT_EQ(gRanges.statuses, (std::vector<int>{0, -1}));
    EXPECT_EQ(Scoreloop::ScoreList::GetScoresCount(Scoreloop::ScoresController::GetScores(c)), 1);
}

TEST_F(ClientLifecycle, NullAndUnknownHandlesAreHarmless) {
    Scoreloop::ScoreController::SubmitScore(nullptr, 1, 0, 0, 0);
    Scoreloop::ScoresController::SetGameMode(nullptr, 1);
    Scoreloop::ScoresController::LoadRangeAtRank(nullptr, 1, 10);
    Scoreloop::ScoresController::Release(nullptr);
    // Its address is a non-null pointer that no Create call returned, which a plain null check
    // would let through.
    int notAHandle = 0;
    auto bogus = reinterpret_cast<Scoreloop::ScoresControllerRef>(&notAHandle);
    Scoreloop::ScoresController::LoadRangeAtRank(bogus, 1, 10);
    Scoreloop::ScoresController::Release(bogus);
    EXPECT_EQ(Scoreloop::ScoresController::GetScores(nullptr), nullptr);
    EXPECT_EQ(Scoreloop::ScoreList::GetScoresCount(nullptr), 0);
    EXPECT_EQ(Scoreloop::ScoreList::GetScore(nullptr, 0), nullptr);
    EXPECT_EQ(Scoreloop::Score::GetResult(nullptr), 0.0);
    EXPECT_EQ(Scoreloop::Score::GetMode(nullptr), 0);
    EXPECT_EQ(Scoreloop::Score::GetUser(nullptr), nullptr);
    EXPECT_STREQ(Scoreloop::User::GetIdentifier(nullptr), "");
    // Besides not crashing, the calls must not have sent anything to the transport.
    EXPECT_TRUE(transport_->submits.empty());
    EXPECT_TRUE(transport_->rangeModes.empty());

    // A real controller that has loaded nothing yet reads as an empty list, and index 0 is already
    // out of range.
    auto c = Scoreloop::ScoresController::Create(recordRange);
    auto list = Scoreloop::ScoresController::GetScores(c);
    EXPECT_EQ(Scoreloop::ScoreList::GetScoresCount(list), 0);
    EXPECT_EQ(Scoreloop::ScoreList::GetScore(list, 0), nullptr);
}

TEST_F(ClientLifecycle, ShuttingDownInsideAHandlerDropsTheRest) {
    // Static, so the lambda can count without a capture and still serve as a plain callback. It is
    // reset on the next line because it keeps its value if the test is repeated in the same
    // process.
    static int calls = 0;
    calls = 0;
    auto stop = [](int) {
        ++calls;
        ScoreloopClient::shutdown();
    };
    Scoreloop::ScoreController::SubmitScore(Scoreloop::ScoreController::Create(stop), 1, 0, 0, 0);
    Scoreloop::ScoreController::SubmitScore(Scoreloop::ScoreController::Create(stop), 2, 0, 0, 0);
    // Both answers are queued before the frame, so the second still fires in the same poll, after
    // the first handler has shut the client down. A count of 1 shows that the client dropped it.
    transport_->answerSubmit(0, 0);
    transport_->answerSubmit(1, 0);
    runFrames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Scoreloop::Client::IsInitialized());
}

TEST_F(ClientLifecycle, PollingSurvivesADirectorReset) {
    // SetUp initialized the client before this reset, so a completion within one frame shows that
    // polling was not lost with the director's old state.
    engine::Director::getInstance()->reset();
    auto c = Scoreloop::ScoreController::Create(recordSubmit);
    Scoreloop::ScoreController::SubmitScore(c, 1, 0, 0, 0);
    transport_->answerSubmit(0, 0);
    runFrames(1);
    EXPECT_EQ(gSubmits.statuses, (std::vector<int>{0}));
}

// Uses no fixture, so it shuts the client down itself to begin from the off state whatever ran
// before. Initializing with a null transport must leave it off as well.
TEST(ClientOff, NotInitializedMeansNoControllersAndNoCalls) {
    ScoreloopClient::shutdown();
    EXPECT_FALSE(Scoreloop::Client::IsInitialized());
    EXPECT_EQ(Scoreloop::ScoreController::Create(recordSubmit), nullptr);
    EXPECT_EQ(Scoreloop::ScoresController::Create(recordRange), nullptr);
    ScoreloopClient::initialize(nullptr);
    EXPECT_FALSE(Scoreloop::Client::IsInitialized());
}

TEST(EmbeddedBoard, CompletesAtTheNextFrameAndRefusesWhatTheServiceWould) {
    TempDir dir;
    gSubmits.clear();
    ScoreloopClient::initialize(std::make_shared<EmbeddedTransport>(dir.path()));
    // A negative score and one of 2e9 are refused, as is mode 2 further down; only the last
    // submission, 5 in mode 0, is accepted. That gives the statuses -1, -1, -1, 0.
    for (double bad : {-1.0, 2e9}) {
        Scoreloop::ScoreController::SubmitScore(Scoreloop::ScoreController::Create(recordSubmit), bad, 0, 0,
                                                0);
    }
    Scoreloop::ScoreController::SubmitScore(Scoreloop::ScoreController::Create(recordSubmit), 5, 0, 0, 2);
    Scoreloop::ScoreController::SubmitScore(Scoreloop::ScoreController::Create(recordSubmit), 5, 0, 0, 0);
    // Refusals wait for the next frame too, so a handler never runs inside SubmitScore, even when
    // the outcome needs no lookup.
    EXPECT_TRUE(gSubmits.statuses.empty());
    runFrames(1);
    EXPECT_EQ(gSubmits.statuses, (std::vector<int>{-1, -1, -1, 0}));
    ScoreloopClient::shutdown();
}

TEST(EmbeddedBoard, AnUnopenableDatabaseFailsEveryRequest) {
    TempDir dir;
    gSubmits.clear();
    gRanges.clear();
    // SQLite creates a missing file but not missing directories, so opening this path fails while
    // the player's home is still usable.
    auto t = std::make_shared<EmbeddedTransport>(dir.path(), dir.file("no/such/dir/board.sqlite"));
    EXPECT_FALSE(t->isOpen());
    ScoreloopClient::initialize(t);
    Scoreloop::ScoreController::SubmitScore(Scoreloop::ScoreController::Create(recordSubmit), 5, 0, 0, 0);
    Scoreloop::ScoresController::LoadRangeAtRank(Scoreloop::ScoresController::Create(recordRange), 1, 10);
    // The failure is reported like any other answer, one frame later, so a game waiting for its
    // handler is not left hanging.
    runFrames(1);
    EXPECT_EQ(gSubmits.statuses, (std::vector<int>{-1}));
    EXPECT_EQ(gRanges.statuses, (std::vector<int>{-1}));
    ScoreloopClient::shutdown();
}
