// The battery gauge: 5 % per drain, 1 % per bonus, never above full, its left edge
// fixed, and the race over when it empties; and the drain timer that feeds it.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "app/GameApp.h"
#include "overlays/GameOverLayer.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

// The gauge shrinks by cropping its texture rectangle, so the width is read from there.
float width(HUDLayer* hud) {
    return hud->batteryIndicator->getTextureRect().size.width;
}
// Takes the position as the sprite's centre. A narrower gauge therefore has to move left by half
// of what it lost to keep this edge in place.
float leftEdge(HUDLayer* hud) {
    return hud->batteryIndicator->getPositionX() - width(hud) / 2;
}

// The overlay is a sibling of the race, not its child, so the search goes through the parent's
// children.
bool gameOverShown(GameScene* race) {
    for (engine::Node* child : race->getParent()->getChildren())
        if (dynamic_cast<GameOverLayer*>(child))
            return true;
    return false;
}

// Compares the whole log entry, so the file name has to match exactly.
bool played(GameHarness& h, const std::string& sound) {
    const auto& calls = h.audio().calls;
    return std::find(calls.begin(), calls.end(), "playEffect " + sound) != calls.end();
}

class GaugeOnEveryProfile : public testing::TestWithParam<engine::Size> {};

// Drains the gauge directly instead of waiting for the timer. Twenty steps of 5 % make exactly 100
// %.
TEST_P(GaugeOnEveryProfile, TheTwentiethDrainEndsTheRace) {
    HarnessOptions o;
    o.width = static_cast<int>(GetParam().width);
    o.height = static_cast<int>(GetParam().height);
    GameHarness h(o);
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    HUDLayer* hud = race->getHud();
    float full = hud->batteryFullWidth;
    ASSERT_GT(full, 0);
    float left = leftEdge(hud);
    // Stops after 19 drains, when 100 - 5 * 19 leaves 5 % and the race must still be running.
    for (int drain = 1; drain < 20; ++drain) {
        hud->updateBatteryIndicator(false);
        ASSERT_FALSE(gameOverShown(race)) << "drain " << drain;
        EXPECT_NEAR(width(hud), full * (100 - 5 * drain) / 100, 1e-3f);
        EXPECT_NEAR(leftEdge(hud), left, 1e-3f);
    }
    // The sound belongs to the last drain alone, so it must not have been played yet.
    EXPECT_FALSE(played(h, "battery_dead.mp3"));
    hud->updateBatteryIndicator(false);
    EXPECT_TRUE(gameOverShown(race));
    EXPECT_TRUE(played(h, "battery_dead.mp3"));
    EXPECT_TRUE(race->isPaused());
}

INSTANTIATE_TEST_SUITE_P(Profiles, GaugeOnEveryProfile,
                         testing::Values(engine::Size(320, 240), engine::Size(480, 320),
                                         engine::Size(800, 480), engine::Size(1024, 768),
                                         engine::Size(1280, 768)));

TEST(BatteryGauge, BonusesRefillToFullAndNoFurther) {
    for (engine::Size size : {engine::Size(480, 320), engine::Size(1024, 768)}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        HarnessOptions o;
        o.width = static_cast<int>(size.width);
        o.height = static_cast<int>(size.height);
        GameHarness h(o);
        RaceDriver d(h);
        HUDLayer* hud = d.startedRace(kGameModeJuice)->getHud();
        float full = hud->batteryFullWidth;
        float left = leftEdge(hud);
        engine::Point fullPosition = hud->batteryIndicator->getPosition();

        // A bonus on a full gauge must change nothing, so width and position are compared exactly,
        // without a tolerance.
        hud->updateBatteryIndicator(true);
        EXPECT_EQ(width(hud), full);
        EXPECT_EQ(hud->batteryIndicator->getPosition(), fullPosition);

        // One drain leaves 95 %, and the five bonuses bring it to 96, 97, 98, 99 and 100. The
        // sixth, after the loop, must stay at 100.
        hud->updateBatteryIndicator(false);
        for (int bonus = 1; bonus <= 5; ++bonus) {
            hud->updateBatteryIndicator(true);
            EXPECT_NEAR(width(hud), full * (95 + bonus) / 100, 1e-3f) << "bonus " << bonus;
            EXPECT_NEAR(leftEdge(hud), left, 1e-3f);
        }
        hud->updateBatteryIndicator(true);
        EXPECT_NEAR(width(hud), full, 1e-3f);
        EXPECT_NEAR(leftEdge(hud), left, 1e-3f);
    }
}

// The joystick is never touched here, so a full minute must leave the width exactly as it was.
TEST(BatteryDrain, StandingStillCostsNothing) {
    GameHarness h;
    RaceDriver d(h);
    HUDLayer* hud = d.startedRace(kGameModeJuice)->getHud();
    float full = hud->batteryFullWidth;
    h.advanceSeconds(60);
    EXPECT_EQ(width(hud), full);
}

// The frame counts are three intervals each: 60, 78 and 96 frames per drain for tires 0, 1 and 2.
// The gauge is read three frames before and three frames after the third drain is due.
TEST(BatteryDrain, HoldingAThrottleStepDrainsByTheTiresInterval) {
    struct Case {
        int tires;
        int framesForThreeDrains;
    } cases[] = {{0, 180}, {1, 234}, {2, 288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tires " << c.tires);
        GameHarness h;
        // Set before the race is started, so the race is built with these tires.
        h.app()->currentTires = c.tires;
        RaceDriver d(h);
        // Time trial: no bonuses on the track to refill the gauge on the way.
        HUDLayer* hud = d.startedRace(kGameModeTimeTrial)->getHud();
        float full = hud->batteryFullWidth;
        d.holdJoystickAt(170);
        // With tires 0 this is frame 177: drains have come at 60 and 120, which leaves 90 %.
        h.advance(c.framesForThreeDrains - 3);
        EXPECT_NEAR(width(hud), full * 0.90f, 1e-3f);
        // Now at frame 183 for tires 0, past the third drain at 180, which leaves 85 %.
        h.advance(6);
        EXPECT_NEAR(width(hud), full * 0.85f, 1e-3f);
        h.release();
    }
}

TEST(BatteryDrain, PracticeHasNoGaugeAndNoDrain) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModePractice);
    // There is no gauge sprite in this mode, so width() and leftEdge() must not be called on this
    // display.
    EXPECT_EQ(race->getHud()->batteryIndicator, nullptr);
    EXPECT_EQ(race->getHud()->scoreLabel, nullptr);
    // Holds the same throttle that drains the gauge in a time trial, to show that here it can't
    // end the race.
    d.holdJoystickAt(170);
    h.advanceSeconds(3);
    EXPECT_FALSE(gameOverShown(race));
    h.release();
}

} // namespace
