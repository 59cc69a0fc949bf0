// The end of a race, mode by mode: the frozen race, the money paid in, the best score
// kept, saved to disk and published only when it is beaten.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "app/GameApp.h"
#include "online/RecordingHostDialogs.h"
#include "online/Scoreloop.h"
#include "overlays/GameOverLayer.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

// Reads whitespace-separated integers and stops at the first thing that isn't one. Empty text
// gives an empty vector.
std::vector<int> savedValues(const GameHarness& h) {
    std::istringstream in(h.savedGameText());
    std::vector<int> values;
    int v;
    while (in >> v)
        values.push_back(v);
    return values;
}

int submittingDialogs(const GameHarness& h) {
    RecordingHostDialogs* dialogs = h.dialogs();
    // Without recording dialogs there is nothing to count, which is reported as 0.
    if (!dialogs)
        return 0;
    return static_cast<int>(
        std::count(dialogs->calls().begin(), dialogs->calls().end(), "showSubmittingScoreDialog"));
}

bool boardLoaded = false;
// A failed load leaves the flag false, so boardTop runs out its frames and then fails its
// expectation.
void onBoardLoaded(int status) {
    boardLoaded = status == 0;
}

// The best result the leaderboard holds for `mode`, or -1 when it holds none.
double boardTop(GameHarness& h, unsigned mode) {
    // The flag is shared by all loads, so a success from an earlier call has to be wiped first.
    boardLoaded = false;
    Scoreloop::ScoresControllerRef c = Scoreloop::ScoresController::Create(onBoardLoaded);
    Scoreloop::ScoresController::SetGameMode(c, mode);
    Scoreloop::ScoresController::LoadRangeAtRank(c, 1, 10); // ranks count from 1
    for (int frame = 0; frame < 120 && !boardLoaded; ++frame)
        h.advance(1);
    // The list is read before the controller it came from is released. Its index starts at 0,
    // unlike the rank in the request.
    Scoreloop::ScoreListRef list = Scoreloop::ScoresController::GetScores(c);
    double top = Scoreloop::ScoreList::GetScoresCount(list) > 0
                     ? Scoreloop::Score::GetResult(Scoreloop::ScoreList::GetScore(list, 0))
                     : -1;
    Scoreloop::ScoresController::Release(c);
    EXPECT_TRUE(boardLoaded) << "the board of mode " << mode << " did not load";
    return top;
}

enum class Best { Below, Equal };

// newBest is about the score kept on this device, submitted about the leaderboard. An offline race
// can therefore have the first without the second.
struct EndCase {
    const char* name;
    kGameMode mode;
    bool leaderboard;
    Best best;
    bool newBest;
    bool submitted;
};

// Equalling the best counts as not beating it: nothing new is stored and nothing is published.
const EndCase kEnds[] = {
    {"juice_new_best", kGameModeJuice, true, Best::Below, true, true},
    {"juice_equal_best", kGameModeJuice, true, Best::Equal, false, false},
    {"juice_new_best_offline", kGameModeJuice, false, Best::Below, true, false},
    {"time_trial_new_best", kGameModeTimeTrial, true, Best::Below, true, true},
    {"time_trial_equal_best", kGameModeTimeTrial, true, Best::Equal, false, false},
    {"time_trial_new_best_offline", kGameModeTimeTrial, false, Best::Below, true, false},
};

class EndOfRace : public testing::TestWithParam<EndCase> {};

TEST_P(EndOfRace, PaysKeepsSavesAndPublishesByMode) {
    const EndCase& c = GetParam();
    HarnessOptions o;
    o.leaderboard = c.leaderboard;
    GameHarness h(o);
    RaceDriver d(h);
    h.app()->totalMoney = 77;
    // Starts at level 2 with 5000 points, so that the reset to level 1 and score 0 at the end is
    // visible.
    GameScene* race = d.continuedRace(c.mode, 2, 5000);

    // Earn a little: drive forward, then pick up a bonus where the car stands.
    d.holdJoystickAt(240);
    h.advanceSeconds(1);
    h.release();
    h.advance(30);
    int moneyBefore = d.car()->money;
    d.pickUpABonus();
    int money = d.car()->money;
    ASSERT_EQ(money, moneyBefore + 1);

    int score = d.car()->score;
    ASSERT_GT(score, 5000);
    // Sets the old best from the score just reached: with 5120 points, Below stores 5119, which is
    // beaten by one, and Equal stores 5120.
    int stored = c.best == Best::Below ? score - 1 : score;
    // These are references into the app, so after the race they show what it wrote. Which field is
    // which depends on the mode.
    int& best = c.mode == kGameModeTimeTrial ? h.app()->timeTrialMaxScore : h.app()->maxscore;
    int& otherBest = c.mode == kGameModeTimeTrial ? h.app()->maxscore : h.app()->timeTrialMaxScore;
    best = stored;
    // An arbitrary value that must still be there at the end; a write to the wrong mode's best
    // would change it.
    otherBest = 3;
    // The log checks further down are about the end of the race only.
    h.clearLogs();

    // Twenty drains of 5 % empty even a full gauge.
    for (int drain = 0; drain < 20; ++drain)
        race->getHud()->updateBatteryIndicator(false);

    // Frozen under the overlay, the display dead to touches.
    EXPECT_TRUE(race->isPaused());
    EXPECT_NE(h.findByTag(GameOverLayer::kMenuTag), nullptr);
    EXPECT_FALSE(race->getHud()->isTouchEnabled());
    EXPECT_FALSE(race->getHud()->pauseMenu->isTouchEnabled());
    EXPECT_EQ(h.app()->getTmpScore(), 0);
    EXPECT_EQ(h.app()->getLevel(), 1);

    // The total becomes the car's money and is not added to the 77 set at the start.
    EXPECT_EQ(h.app()->totalMoney, money);
    EXPECT_EQ(best, c.newBest ? score : stored);
    EXPECT_EQ(otherBest, 3);

    std::vector<int> saved = savedValues(h);
    // In the saved values, index 2 is the money, 3 the best score and 4 the best time trial score.
    ASSERT_EQ(saved.size(), 12u);
    EXPECT_EQ(saved[2], money);
    EXPECT_EQ(saved[c.mode == kGameModeTimeTrial ? 4 : 3], c.newBest ? score : stored);

    EXPECT_EQ(submittingDialogs(h), c.submitted ? 1 : 0);
    // The first message appears for any new time trial best, the second only when there is a
    // leaderboard to publish to.
    bool timeTrialBest = c.mode == kGameModeTimeTrial && c.newBest;
    EXPECT_EQ(h.logged("Morvasso LOG: Verficando si Scoreloop Is Initialized ..."), timeTrialBest);
    EXPECT_EQ(h.logged("Publicando score en Time Trial MODE"), timeTrialBest && c.leaderboard);
    if (c.leaderboard) {
        unsigned mode = c.mode == kGameModeTimeTrial ? 1 : 0;
        EXPECT_EQ(boardTop(h, mode), c.submitted ? score : -1);
        // The other mode's board must stay empty, which boardTop reports as -1.
        EXPECT_EQ(boardTop(h, 1 - mode), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EndOfRace, testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// Practice has no gauge to empty, so the race is ended by calling gameOver directly.
TEST(EndOfRacePractice, RestartsWithoutOverlayOrSave) {
    GameHarness h;
    RaceDriver d(h);
    h.app()->totalMoney = 9;
    GameScene* race = d.startedRace(kGameModePractice);
    std::string saved = h.savedGameText();
    race->gameOver();
    h.advanceSeconds(0.5f);
    EXPECT_EQ(h.findByTag(GameOverLayer::kMenuTag), nullptr);
    // The race is fetched again from the harness, because the old pointer may belong to a scene
    // that has been replaced.
    ASSERT_NE(h.race(), nullptr);
    EXPECT_EQ(h.race()->getMode(), kGameModePractice);
    EXPECT_FALSE(h.race()->isRaceStarted());
    EXPECT_EQ(h.savedGameText(), saved);
    EXPECT_EQ(h.app()->totalMoney, 9);
}

} // namespace
