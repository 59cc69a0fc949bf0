// Lying on the roof: 50 frames of chassis contact end the race a second later, even if
// the car is back on its wheels by then; fewer frames end nothing.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "app/GameApp.h"
#include "overlays/GameOverLayer.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

// Counts instead of stopping at the first match, so that a race ended twice shows up as 2.
int overlays(GameScene* race) {
    int n = 0;
    for (engine::Node* child : race->getParent()->getChildren())
        if (dynamic_cast<GameOverLayer*>(child))
            ++n;
    return n;
}

// Keeps the chassis on the platform for `frames` frames, then rights the car.
void lieOnTheRoof(GameHarness& h, RaceDriver& d, int frames) {
    // The car is placed once and then left to the physics. Contact is checked after each step, so
    // a car that bounced or slid off fails here instead of spoiling the frame count. A failed
    // ASSERT leaves only this helper, not the calling test.
    d.placeOnPlatform(180);
    for (int frame = 0; frame < frames; ++frame) {
        h.advance(1);
        ASSERT_TRUE(d.car()->isBodyCollidingWithObjectType(d.car()->body)) << "frame " << frame;
    }
    d.placeOnPlatform(0.3f);
}

TEST(Overturn, FiftyFramesOnTheRoofEndTheRaceOneSecondLater) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    lieOnTheRoof(h, d, 50);
    // The car has been righted, but its contacts change only when the physics steps, so one frame
    // has to run before the roof contact is gone.
    h.advance(1);
    EXPECT_FALSE(d.car()->isBodyCollidingWithObjectType(d.car()->body));
    // That makes 51 frames since the last roof contact, still short of the 60 of the delay. The 15
    // that follow bring it to 66, safely past it.
    h.advance(50);
    EXPECT_EQ(overlays(race), 0);
    EXPECT_FALSE(race->isPaused());
    h.advance(15);
    EXPECT_EQ(overlays(race), 1);
    EXPECT_TRUE(race->isPaused());
    EXPECT_TRUE(d.car()->gameOverStarted);
}

TEST(Overturn, TheGameOverComesSixtyFramesAfterTheFiftiethContactFrame) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    lieOnTheRoof(h, d, 50); // the 50th contact frame was the last one run
    // Pins the delay down to the frame: 59 frames pass without an overlay, and the 60th brings it.
    for (int frame = 1; frame < 60; ++frame) {
        h.advance(1);
        ASSERT_EQ(overlays(race), 0) << "the race ended " << frame << " frames after the 50th";
    }
    h.advance(1);
    EXPECT_EQ(overlays(race), 1);
}

TEST(Overturn, FortyNineFramesEndNothing) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    lieOnTheRoof(h, d, 49);
    // Three seconds is well beyond the one-second delay, so an ending set off by the 49 frames
    // would have appeared by now.
    h.advanceSeconds(3);
    EXPECT_EQ(overlays(race), 0);
    EXPECT_FALSE(d.car()->gameOverStarted);
}

TEST(Overturn, ALongStayOnTheRoofEndsTheRaceOnce) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    // The first ending falls due at frame 50 + 60 = 110, while the car is still on its roof, so
    // further contact frames follow an ended race and must not add an overlay.
    lieOnTheRoof(h, d, 160); // three delayed calls are on their way
    h.advanceSeconds(3);
    EXPECT_EQ(overlays(race), 1);
}

TEST(Overturn, TheEmptyBatteryAfterTheOverturnDoesNotEndTheRaceAgain) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    h.app()->totalMoney = 5;
    lieOnTheRoof(h, d, 50);
    h.advanceSeconds(2);
    ASSERT_EQ(overlays(race), 1);
    // Read only once the overlay is up, so whatever the first ending saved is already part of the
    // comparison.
    std::string saved = h.savedGameText();
    // The race is paused by now, so the battery is drained by calling the display directly.
    for (int drain = 0; drain < 20; ++drain)
        race->getHud()->updateBatteryIndicator(false);
    EXPECT_EQ(overlays(race), 1);
    EXPECT_EQ(h.savedGameText(), saved);
}

TEST(Overturn, InPracticeTheRaceStartsAgainWithoutOverlayOrSave) {
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(kGameModePractice);
    std::string saved = h.savedGameText();
    lieOnTheRoof(h, d, 50);
    // Covers the 60-frame delay and the change to the new race, which is why the race is fetched
    // afresh below.
    h.advanceSeconds(2);
    GameScene* next = h.race();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getMode(), kGameModePractice);
    EXPECT_FALSE(next->isRaceStarted());
    EXPECT_NE(h.findByTag(HUDLayer::kTouchToStartTag), nullptr);
    // Searched by tag, because overlays() would need the old race, which has been replaced.
    EXPECT_EQ(h.findByTag(GameOverLayer::kMenuTag), nullptr);
    EXPECT_EQ(h.savedGameText(), saved);
}

} // namespace
