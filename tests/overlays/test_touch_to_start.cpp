// A new race waits for the player's first touch; a continued level does not.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

float gaugeWidth(GameScene* race) {
    return race->getHud()->batteryIndicator->getTextureRect().size.width;
}

TEST(TouchToStart, TouchesBeforeTheFirstReleaseAreIgnored) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = h.startRace(kGameModeJuice);
    d.settle();
    HUDLayer* hud = race->getHud();
    ASSERT_NE(h.findByTag(HUDLayer::kTouchToStartTag), nullptr);
    EXPECT_FALSE(hud->joystickBar->isVisible());
    EXPECT_FALSE(hud->joystickKnob->isVisible());

    engine::Point bar = hud->joystickBar->getPosition();
    h.touch(bar.x, bar.y);
    // On a working joystick this drag would carry the knob along; here the knob must stay at the
    // bar's own height.
    h.move(bar.x, 230);
    EXPECT_FALSE(hud->joystickActive);
    EXPECT_FLOAT_EQ(hud->joystickKnob->getPositionY(), bar.y);
    // State 5 is the one that puts no torque on the wheels.
    EXPECT_EQ(race->getPlayer()->driveState, 5);
    EXPECT_FALSE(race->isRaceStarted());

    // The release starts the race, not the press. The flag changes at once, while the prompt is
    // looked for only after another frame.
    h.release();
    EXPECT_TRUE(race->isRaceStarted());
    h.advance(1);
    EXPECT_EQ(h.findByTag(HUDLayer::kTouchToStartTag), nullptr);
    EXPECT_TRUE(hud->joystickBar->isVisible());
    EXPECT_TRUE(hud->joystickKnob->isVisible());
}

TEST(TouchToStart, TheFirstReleaseStartsTheDrainTimer) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = h.startRace(kGameModeJuice);
    d.settle();
    float full = race->getHud()->batteryFullWidth;
    h.tap(20, 20); // starts the race: the timer counts from here
    d.holdJoystickAt(170);
    // The drain comes once a second, that is every 60 frames. Checking at 58 and at 62 leaves two
    // frames of slack on either side and catches exactly one drain of 5%.
    h.advance(58);
    EXPECT_FLOAT_EQ(gaugeWidth(race), full);
    h.advance(4);
    EXPECT_FLOAT_EQ(gaugeWidth(race), full * 0.95f);
    h.release();
}

TEST(TouchToStart, AContinuedLevelStartsWithoutPromptAndWithTheTimerRunning) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.continuedRace(kGameModeJuice, 2, 1200);
    EXPECT_TRUE(race->isRaceStarted());
    EXPECT_EQ(h.findByTag(HUDLayer::kTouchToStartTag), nullptr);
    EXPECT_TRUE(race->getHud()->joystickBar->isVisible());

    float full = race->getHud()->batteryFullWidth;
    d.holdJoystickAt(170);
    // No touch was released before this one, so reaching drive state 0, the weakest forward level,
    // shows that the joystick works from the start.
    EXPECT_EQ(race->getPlayer()->driveState, 0);
    // Just over a second without any starting tap: the gauge can be lower only if the timer was
    // already running.
    h.advance(62);
    EXPECT_LT(gaugeWidth(race), full);
    h.release();
}

} // namespace
