// The race frame: distance and score arithmetic, the camera, the level end and the
// hand-over to the next level, and practice races that never end a level.
#include <gtest/gtest.h>

#include <cmath>

#include "GameHarness.h"
#include "RaceSetup.h"
#include "app/GameApp.h"
#include "overlays/HUDLayer.h"
#include "race/DriveState.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

struct ProfileCase {
    int width, height;
};
class RaceScoreTest : public ::testing::TestWithParam<ProfileCase> {};

// Ties the three units together. Sprite x is metres times the PTM ratio and the percentage is that
// ratio times 100 / 32, so x * 100 / percentage comes out as metres * 32 on each profile. The
// score can then be compared between window sizes.
TEST_P(RaceScoreTest, ScoreIsCarriedPlusAQuarterOfTheDistancePlusFlips) {
    HarnessOptions o;
    o.width = GetParam().width;
    o.height = GetParam().height;
    GameHarness h(o);
    GameScene* race = startLevel(h, kGameModeJuice, 2, 1234);
    ASSERT_NE(race, nullptr);
    EXPECT_FLOAT_EQ(race->getPercentPTMRATIO(), race->getPTM_RATIO() * 100 / 32);
    race->getPlayer()->greatFrontFlip(1); // one flip pays 500

    // The height scales with the window: 0.725 of 320 is the 232 that the tests at the default
    // size use.
    placeCar(race, 3000, 0.725f * o.height);
    h.advance(1);
    Player* car = race->getPlayer();
    const float x = car->GetSprite()->getPositionX();
    const float metres = car->body->GetPosition().x;
    // The tolerance is relative, a thousandth of the distance, because sprite and body positions
    // are rounded separately.
    EXPECT_NEAR(car->distance, metres * 32, 1e-3f * metres * 32);
    EXPECT_FLOAT_EQ(car->distance, x * 100 / race->getPercentPTMRATIO());
    // The cast drops the fraction, so a distance of 3003 gives 750 points.
    EXPECT_EQ(car->distanceScore, static_cast<int>(car->distance / 4));
    EXPECT_EQ(car->score, 1234 + car->distanceScore + 500);
    EXPECT_TRUE(h.logged("SCORE -----> realDistance = "));
}

INSTANTIATE_TEST_SUITE_P(Profiles, RaceScoreTest,
                         ::testing::Values(ProfileCase{320, 240}, ProfileCase{480, 320},
                                           ProfileCase{800, 480}, ProfileCase{1024, 768},
                                           ProfileCase{1280, 768}));

// Places the car ahead, then 1000 points back. The first frame sets a best score and a camera
// position, and the second must leave both as they were.
TEST(RaceLoop, OnlyForwardProgressMovesTheScoreAndTheCamera) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    ASSERT_NE(race, nullptr);
    Player* car = race->getPlayer();

    placeCar(race, 2000, 232);
    h.advance(1);
    const int scoreAhead = car->distanceScore;
    const float cameraAhead = race->getCamera().viewpointX;
    const float layerAhead = race->getPositionX();
    EXPECT_GT(scoreAhead, 0);
    EXPECT_FLOAT_EQ(race->getTerrain().offsetX, cameraAhead);
    // The layer moves against the camera and keeps it an eighth of the window from the left edge:
    // 480 / 8 = 60 points.
    EXPECT_FLOAT_EQ(layerAhead, 480.0f / 8 - cameraAhead);

    placeCar(race, 1000, 232);
    h.advance(1);
    EXPECT_EQ(car->distanceScore, scoreAhead);
    // Compared exactly, since a car behind its best must not move the camera by even a rounding
    // error.
    EXPECT_EQ(race->getCamera().viewpointX, cameraAhead);
    EXPECT_EQ(race->getPositionX(), layerAhead);
    // The car's distance follows the real x backwards; only the score keeps its best.
    EXPECT_LT(car->distance, 1100 * 100 / race->getPercentPTMRATIO());
}

TEST(RaceLoop, TheWallKeepsItsDistanceBehindTheCar) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    placeCar(race, 1500, 232);
    h.advance(1);
    const float chassisX = race->getPlayer()->body->GetPosition().x;
    // The gap grows with the window width: 480 * 0.0003125 = 0.15 m behind the chassis.
    EXPECT_NEAR(race->getWallBody()->GetPosition().x, chassisX - 480 * 0.0003125f, 1e-4f);
}

TEST(RaceLoop, TheUpwardSpeedIsCappedEveryFrame) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    placeCar(race, 100, 260);
    // Chassis and wheels get the same speed, so the car rises as one and no slower part does the
    // braking in place of the cap.
    for (b2Body* b : {race->getPlayer()->body, race->getBackWheel()->body, race->getFrontWheel()->body}) {
        b->SetLinearVelocity(b2Vec2(0, 30));
    }
    h.advance(1);
    // An upper bound is enough, because gravity may take the speed below the cap within the same
    // frame.
    EXPECT_LE(race->getPlayer()->body->GetLinearVelocity().y, 9.0f);
}

// A level and its length in window widths. The lengths are repeated here by hand, so a change to
// the game's level lengths has to be made here too.
struct LevelEndCase {
    int level;
    int widths;
};
class LevelEndTest : public ::testing::TestWithParam<LevelEndCase> {};

// Walks the car through four places: short of the end, just past it, half a width further and more
// than a width further. The level must end at the second and change only at the fourth.
TEST_P(LevelEndTest, EndsPastTheThresholdAndHandsOverAfterOneMoreWidth) {
    GameHarness h;
    const LevelEndCase c = GetParam();
    GameScene* race = startLevel(h, kGameModeJuice, c.level, 100);
    ASSERT_NE(race, nullptr);
    // The width product becomes an int before the percentage is applied. Level 1 gives 480 * 22 =
    // 10560, which is also the threshold at a percentage of 100. The result is a distance, while
    // placeCar takes x in points; the two agree at 100, and another window size would need the
    // conversion that GroundUntilHandOver does.
    const float threshold = static_cast<int>(480.0f * c.widths) * 100 / race->getPercentPTMRATIO();

    placeCar(race, threshold - 40, 232);
    h.advance(1);
    EXPECT_FALSE(race->isLevelEndReached());

    placeCar(race, threshold + 20, 232);
    h.advance(2);
    ASSERT_TRUE(race->isLevelEndReached());
    const float frozenCamera = race->getCamera().viewpointX;
    const int frozenScore = race->getPlayer()->score;

    // Half a width past the end: the car still drives, but camera, score and level must hold.
    placeCar(race, threshold + 20 + 240, 232);
    h.advance(1);
    EXPECT_EQ(race->getCamera().viewpointX, frozenCamera);
    EXPECT_EQ(race->getPlayer()->score, frozenScore);
    EXPECT_EQ(h.app()->getLevel(), c.level);

    placeCar(race, threshold + 20 + 480 + 40, 232);
    h.advance(1);
    EXPECT_EQ(h.app()->getLevel(), c.level + 1);
    // The carried score is the one frozen at the level end, so the stretch driven until the
    // hand-over earns nothing.
    EXPECT_EQ(h.app()->getTmpScore(), frozenScore);

    // Leaves time for the change of scenes before the new race is looked up.
    h.advanceSeconds(1.7f);
    GameScene* next = h.race();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, race);
    EXPECT_EQ(next->getLevel(), c.level + 1);
    EXPECT_TRUE(next->isRaceStarted());
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelEndTest,
                         ::testing::Values(LevelEndCase{1, 22}, LevelEndCase{2, 208}, LevelEndCase{3, 416}));

// The hosts accept windows up to 16384 points wide; the longest level is 2083 widths.
struct ThresholdCase {
    float windowWidth;
    int level;
};
// GoogleTest finds this overload through the namespace of the type, so it has to stay beside the
// struct. Failures then name the case in words instead of raw bytes.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << c.windowWidth << " wide, level " << c.level;
}
class LevelEndThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(LevelEndThresholdTest, IsTheLevelLengthInDistanceForEveryWindowWidth) {
    const ThresholdCase c = GetParam();
    // Indexed by level. Levels count from 1, so the first entry just fills the slot.
    const int widths[] = {0, 22, 208, 416, 2083};
    for (float percent : {69.0625f, 100.0f, 254.375f}) {
        const float threshold = GameScene::levelEndThreshold(c.windowWidth, c.level, percent);
        const double expected = std::floor(double(c.windowWidth) * widths[c.level]) * 100.0 / double(percent);
        // The expected value is worked out in double, and the margin of a millionth covers the
        // rounding of a float result.
        EXPECT_NEAR(threshold, expected, expected * 1e-6) << "percent " << percent;
        // Windows an int can hold keep the exact arithmetic of the game's own formula.
        if (double(c.windowWidth) * widths[c.level] * 100 < 2147483647.0) {
            EXPECT_EQ(threshold, static_cast<int>(c.windowWidth * widths[c.level]) * 100 / percent);
        }
    }
}

// 10309 and 10310 sit on either side of the int limit at level 4: 10309 * 2083 * 100 = 2147364700
// still fits, 10310 gives 2147573000 and does not.
INSTANTIATE_TEST_SUITE_P(Windows, LevelEndThresholdTest,
                         ::testing::Values(ThresholdCase{320, 1}, ThresholdCase{480, 4},
                                           ThresholdCase{1280, 4}, ThresholdCase{10309, 4},
                                           ThresholdCase{10310, 4}, ThresholdCase{16384, 3},
                                           ThresholdCase{16384, 4}));

// Here 16384 * 2083 * 100 = 3412787200 is beyond an int. A threshold that had turned negative
// would already be passed at the start line, so a few frames are enough to show it.
TEST(RaceLoop, AVeryWideWindowDoesNotEndTheLastLevelAtItsStart) {
    HarnessOptions o;
    o.width = 16384;
    o.height = 1200;
    GameHarness h(o);
    GameScene* race = startLevel(h, kGameModeJuice, 4, 0);
    ASSERT_NE(race, nullptr);
    h.advance(3);
    EXPECT_FALSE(race->isLevelEndReached());
    EXPECT_EQ(h.race(), race);
}

TEST(RaceLoop, PracticeNeverEndsALevel) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModePractice);
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->getLevel(), 0);
    EXPECT_TRUE(h.logged("Iniciando modo de juego: PRACTICE"));
    // The last stop is past the lengths of levels 1 and 2 in this window, 10560 and 99840, so a
    // race that did count levels would end on the way.
    for (float x : {20000.0f, 60000.0f, 150000.0f}) {
        placeCar(race, x, 232);
        h.advance(2);
        EXPECT_FALSE(race->isLevelEndReached());
        EXPECT_EQ(h.race(), race);
    }
    EXPECT_EQ(race->getPowerUps().powerUpSprite, nullptr);
}

TEST(RaceLoop, ReachingTheLastKeyPointEndsTheRace) {
    GameHarness h;
    GameScene* race = startLevel(h, kGameModeJuice, 4);
    ASSERT_NE(race, nullptr);
    const engine::Point last = race->getTerrain().hillKeyPoints[GameScene::kMaxHillKeyPoints - 1];
    // Close enough for one frame to bring the last key point into the terrain window and build the
    // end wall, yet with room left to drive.
    placeCar(race, last.x - 150, 232);
    h.advance(1);
    ASSERT_EQ(race->getTerrain().windowLastKeyPoint, GameScene::kMaxHillKeyPoints - 1);
    ASSERT_NE(race->getTerrain().endWallFixture, nullptr);
    // The car has to arrive under its own power, since placing it past the wall would not show
    // that the wall holds it.
    race->controls().setDriveState(drive::kStrongest);
    // The frame cap turns a car that gets stuck into a failed expectation instead of an endless
    // loop.
    for (int i = 0; i < 900 && !race->getTerrain().endOfTerrainReached; ++i)
        h.advance(1);
    EXPECT_TRUE(race->getTerrain().endOfTerrainReached);
    EXPECT_LT(race->getPlayer()->GetSprite()->getPositionX(), last.x);
}

TEST(RaceLoop, PracticeRestartsAtTheEndOfTheTerrain) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModePractice);
    const engine::Point last = race->getTerrain().hillKeyPoints[GameScene::kMaxHillKeyPoints - 1];
    placeCar(race, last.x - 40, 232);
    h.advance(2);
    EXPECT_TRUE(h.logged("GameScene :: end of the terrain reached"));
    h.advanceSeconds(0.5f);
    GameScene* fresh = h.race();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, race);
    // The new practice race waits to be started, unlike the next level of a juice race, which runs
    // at once.
    EXPECT_FALSE(fresh->isRaceStarted());
}

} // namespace

namespace {

struct HandOverCase {
    int width, height;
    int level;
};

void PrintTo(const HandOverCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " level " << c.level;
}

class GroundUntilHandOver : public ::testing::TestWithParam<HandOverCase> {};

} // namespace

// After the level end the camera stands still while the car drives on for one more window
// width of distance (more than two screens on the large profiles) before the next level:
// the ground must go on under the car all that way, and the camera must not move.
TEST_P(GroundUntilHandOver, TheGroundGoesOnUnderTheCarWithoutMovingTheCamera) {
    const HandOverCase c = GetParam();
    HarnessOptions o;
    o.width = c.width;
    o.height = c.height;
    GameHarness h(o);
    GameScene* race = startLevel(h, kGameModeJuice, c.level, 100);
    ASSERT_NE(race, nullptr);
    const float W = float(c.width);
    const float threshold = GameScene::levelEndThreshold(W, c.level, race->getPercentPTMRATIO());
    // Distance is x * 100 / percentPTMRATIO: back to the car's x in points.
    const float toX = race->getPercentPTMRATIO() / 100;
    float x = threshold * toX + 30;
    placeCar(race, x, surfaceHeightAt(race, x) + 60);
    h.advance(2);
    ASSERT_TRUE(race->isLevelEndReached());
    const float camera = race->getCamera().viewpointX;
    const float layerX = race->getPositionX();
    // The hand-over is due one window width of distance after the level end, turned into points
    // here. With a percentage of 254.375, a 1280 wide window would need 1280 * 2.54375 = 3256
    // points of ground.
    const float handOverX = (race->getPlayer()->distance + W) * toX;
    int frames = 0;
    // Stops 20 points short so that the loop itself does not trigger the hand-over. The scene
    // check comes before each step because race must not be used once another has taken its place.
    for (x = race->getPlayer()->GetSprite()->getPositionX(); x < handOverX - 20 && h.race() == race;
         x += 40) {
        const float ground = surfaceHeightAt(race, x);
        // A negative height means there is no surface at x. It is read before the car moves there,
        // so the ground must already reach a step of 40 points ahead.
        ASSERT_GE(ground, 0) << "no ground under the car at x = " << x << ", "
                             << (x - race->getPlayer()->distance * toX) << " points past the level end";
        placeCar(race, x, ground + 60);
        h.advance(1);
        ++frames;
        ASSERT_EQ(race->getCamera().viewpointX, camera);
        ASSERT_EQ(race->getPositionX(), layerX);
    }
    // Without this the test would pass even if the loop never ran.
    EXPECT_GT(frames, 0);
    EXPECT_FALSE(h.logged("surface full"));
    EXPECT_FALSE(h.logged("hill strip full"));
}

INSTANTIATE_TEST_SUITE_P(Windows, GroundUntilHandOver,
                         ::testing::Values(HandOverCase{320, 240, 1}, HandOverCase{480, 320, 2},
                                           HandOverCase{800, 480, 3}, HandOverCase{1024, 768, 1},
                                           HandOverCase{1024, 768, 3}, HandOverCase{1280, 768, 2},
                                           HandOverCase{1280, 768, 3}, HandOverCase{2560, 1440, 1},
                                           HandOverCase{1920, 1080, 1}));
