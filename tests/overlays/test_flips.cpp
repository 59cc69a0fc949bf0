// Flips counted between take-off and landing, paid only on the wheels and outside
// practice, shown by the praise feedback and added to the score at the next progress.
#include <gtest/gtest.h>

#include <cstdlib>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

// A rotation whose truncation is `degrees`, away from the integer so that a physics
// step cannot carry it over.
float justPast(int degrees) {
    return degrees + (degrees >= 0 ? 0.5f : -0.5f);
}

struct FlipCase {
    const char* name;
    kGameMode mode;
    int takeoff;
    float landing; // about 0 on the wheels, about 180 on the roof
    int frontFlips, backFlips, bonus;
};

const FlipCase kFlips[] = {
    {"exactly 270 pays nothing", kGameModeJuice, -270, 0.3f, 0, 0, 0},
    {"271 is one front flip", kGameModeJuice, -271, 0.3f, 1, 0, 500},
    {"540 is still one front flip", kGameModeJuice, -540, 0.3f, 1, 0, 500},
    {"541 is two front flips", kGameModeJuice, -541, 0.3f, 2, 0, 1000},
    {"-600 is two back flips", kGameModeTimeTrial, 600, 0.3f, 0, 2, 1000},
    {"a roof landing pays nothing", kGameModeJuice, -400, 180, 0, 0, 0},
    {"practice pays nothing", kGameModePractice, -271, 0.3f, 0, 0, 0},
};

class Flips : public testing::TestWithParam<FlipCase> {};

TEST_P(Flips, LandingPaysWhatTheTurnIsWorth) {
    const FlipCase& c = GetParam();
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(c.mode);
    d.placeInAir(justPast(c.takeoff));
    h.advance(1);
    ASSERT_TRUE(d.car()->isFlying());
    h.advance(1);
    d.placeOnPlatform(c.landing);
    h.advance(1);
    ASSERT_FALSE(d.car()->isFlying());
    EXPECT_EQ(d.car()->frontFlips, c.frontFlips);
    EXPECT_EQ(d.car()->backFlips, c.backFlips);
    EXPECT_EQ(d.car()->trickBonus, c.bonus);
    EXPECT_EQ(d.car()->inAir, false);
}

INSTANTIATE_TEST_SUITE_P(Table, Flips, testing::ValuesIn(kFlips), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(FlipBonus, ReachesTheScoreAtTheNextForwardProgress) {
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(kGameModeJuice);
    int scoreBefore = d.car()->score;
    d.placeInAir(justPast(-300), -40); // behind the farthest point: no progress on landing
    h.advance(2);
    d.placeOnPlatform(0.3f);
    h.advance(1);
    ASSERT_EQ(d.car()->trickBonus, 500);
    EXPECT_EQ(d.car()->score, scoreBefore);

    // Drive on along the platform until the farthest distance grows again.
    d.holdJoystickAt(240);
    int distanceBefore = d.car()->distanceScore;
    for (int frame = 0; frame < 600 && d.car()->distanceScore <= distanceBefore + 1; ++frame)
        h.advance(1);
    h.release();
    ASSERT_GT(d.car()->distanceScore, distanceBefore);
    EXPECT_EQ(d.car()->score, d.car()->distanceScore + 500);
}

// A seed whose first draw falls on the wanted side of one half.
unsigned seedWithFirstDraw(bool above) {
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        if ((Player::uniformRandom() > 0.5) == above)
            return seed;
    }
}

TEST(FlipFeedback, PraiseShowsForAboutHalfASecond) {
    struct Case {
        bool drawAbove;
        const char* frame;
    } cases[] = {{true, "game_imgtxt_perfect.png"}, {false, "game_imgtxt_excelent.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        GameHarness h;
        RaceDriver d(h);
        d.startedRace(kGameModeJuice);
        HUDLayer* hud = d.race()->getHud();
        EXPECT_EQ(hud->feedbackImage, nullptr);
        d.placeInAir(justPast(-560));
        h.advance(2);
        d.placeOnPlatform(0.3f);
        std::srand(seedWithFirstDraw(c.drawAbove));
        h.advance(1);
        ASSERT_NE(hud->feedbackImage, nullptr);
        ASSERT_NE(hud->feedbackLabel, nullptr);
        EXPECT_EQ(hud->feedbackImage->getFrameName(), c.frame);
        EXPECT_EQ(hud->feedbackLabel->getString(), "1000");
        EXPECT_EQ(hud->feedbackImage->getOpacity(), 255);
        EXPECT_EQ(hud->feedbackLabel->getOpacity(), 255);
        h.advance(26);
        EXPECT_EQ(hud->feedbackLabel->getOpacity(), 255);
        h.advance(6);
        EXPECT_EQ(hud->feedbackImage->getOpacity(), 0);
        EXPECT_EQ(hud->feedbackLabel->getOpacity(), 0);
        EXPECT_FLOAT_EQ(hud->scoreLabel->getScale(), 1);
    }
}

TEST(Flight, AOneFrameBounceWithoutTurningPaysNothing) {
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(kGameModeJuice);
    d.placeInAir(justPast(0));
    h.advance(1);
    EXPECT_TRUE(d.car()->inAir);
    d.placeOnPlatform(0.3f);
    h.advance(1);
    EXPECT_FALSE(d.car()->inAir);
    EXPECT_EQ(d.car()->trickBonus, 0);
}

} // namespace
