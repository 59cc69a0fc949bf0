// The joystick as a player uses it: where a drag puts the knob and which throttle step
// it selects, the zone a touch must begin in, tilting in the air and letting go.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

struct DragCase {
    float y;
    float knobY;
    int driveState;
};

// H = 320: centre 160, travel 80..240, steps of 16 above the centre.
const DragCase kDrags320[] = {
    {400, 240, 4}, {241, 240, 4},       {240, 240, 4}, {224.5f, 224.5f, 4},
    {224, 224, 3}, {208.5f, 208.5f, 3}, {208, 208, 2}, {192.5f, 192.5f, 2},
    {192, 192, 1}, {176.5f, 176.5f, 1}, {176, 176, 0}, {160.5f, 160.5f, 0},
    {160, 160, 5}, {159.5f, 159.5f, 6}, {80, 80, 6},   {10, 80, 6},
};

TEST(Joystick, DragSelectsThrottleStepAndClampsKnob) {
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(kGameModeJuice);
    HUDLayer* hud = d.race()->getHud();
    for (const DragCase& c : kDrags320) {
        SCOPED_TRACE(testing::Message() << "drag to y " << c.y);
        d.holdJoystickAt(c.y);
        EXPECT_FLOAT_EQ(hud->joystickKnob->getPositionY(), c.knobY);
        EXPECT_EQ(d.car()->driveState, c.driveState);
        h.release();
        EXPECT_EQ(d.car()->driveState, 5);
        h.advance(15);
    }
}

TEST(Joystick, TravelFollowsTheWindowOnAScreenWithoutProfile) {
    HarnessOptions o;
    o.width = 854;
    o.height = 480;
    GameHarness h(o);
    RaceDriver d(h);
    d.startedRace(kGameModeJuice);
    d.holdJoystickAt(1000);
    EXPECT_FLOAT_EQ(d.race()->getHud()->joystickKnob->getPositionY(), 360);
    EXPECT_EQ(d.car()->driveState, 4);
    h.release();
}

TEST(Joystick, OnlyTouchesBeginningInTheZoneTwiceTheBarTakeHold) {
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(kGameModeJuice);
    HUDLayer* hud = d.race()->getHud();
    engine::Point bar = d.joystickCentre();
    engine::Size box = hud->joystickBar->getBoundingBox().size;
    struct Case {
        float x, y;
        bool takesHold;
    } cases[] = {
        {bar.x, bar.y, true},
        {bar.x - box.width, bar.y, true},
        {bar.x - box.width - 1, bar.y, false},
        {bar.x - box.width, bar.y - box.height / 2, true},
        {bar.x - box.width - 1, bar.y + box.height / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "touch begins at " << c.x << "," << c.y);
        h.touch(c.x, c.y);
        h.move(bar.x, bar.y + 70);
        EXPECT_EQ(hud->joystickKnob->getPositionY() != bar.y, c.takesHold);
        EXPECT_EQ(d.car()->driveState != 5, c.takesHold);
        h.release();
        EXPECT_EQ(d.car()->driveState, 5);
        h.advance(15);
        EXPECT_FLOAT_EQ(hud->joystickKnob->getPositionY(), bar.y);
    }
}

TEST(Joystick, ReleaseRecentresDimsAndIdles) {
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(kGameModeJuice);
    HUDLayer* hud = d.race()->getHud();
    EXPECT_EQ(hud->joystickBar->getOpacity(), 100);
    d.holdJoystickAt(230);
    h.advance(13);
    EXPECT_EQ(hud->joystickBar->getOpacity(), 255);
    EXPECT_EQ(hud->joystickKnob->getOpacity(), 255);
    EXPECT_EQ(d.car()->driveState, 4);
    h.release();
    EXPECT_EQ(d.car()->driveState, 5);
    h.advance(13);
    EXPECT_EQ(hud->joystickBar->getOpacity(), 100);
    EXPECT_EQ(hud->joystickKnob->getOpacity(), 100);
    EXPECT_EQ(hud->joystickKnob->getPosition(), engine::Point(0.9f * 480, 160));
}

TEST(Joystick, InTheAirAMoveTiltsTheCarAndKeepsTheThrottle) {
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(kGameModeJuice);
    d.holdJoystickAt(200); // step 2 on the ground
    ASSERT_EQ(d.car()->driveState, 2);
    d.placeInAir(0);
    h.advance(1);
    ASSERT_TRUE(d.car()->isFlying());

    float before = d.car()->body->GetAngularVelocity();
    engine::Point bar = d.joystickCentre();
    h.move(bar.x, 230); // above the centre: nose up, counter-clockwise
    float afterUp = d.car()->body->GetAngularVelocity();
    EXPECT_GT(afterUp, before);
    EXPECT_EQ(d.car()->driveState, 2);
    EXPECT_FLOAT_EQ(d.race()->getHud()->joystickKnob->getPositionY(), 230);

    h.move(bar.x, 100); // below: nose down, clockwise
    EXPECT_LT(d.car()->body->GetAngularVelocity(), afterUp);
    EXPECT_EQ(d.car()->driveState, 2);

    float centred = d.car()->body->GetAngularVelocity();
    h.move(bar.x, 160); // the centre turns nothing
    EXPECT_EQ(d.car()->body->GetAngularVelocity(), centred);

    h.release();
    EXPECT_EQ(d.car()->driveState, 5);
}

TEST(Joystick, ATouchFromOutsideTheZoneMovesNothingButItsEndStillIdles) {
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(kGameModeJuice);
    engine::Point bar = d.joystickCentre();
    h.touch(100, 100);
    h.move(bar.x, bar.y - 40);
    h.move(bar.x, bar.y + 70);
    EXPECT_FLOAT_EQ(d.race()->getHud()->joystickKnob->getPositionY(), bar.y);
    EXPECT_EQ(d.car()->driveState, 5);
    h.release();
    EXPECT_EQ(d.car()->driveState, 5);
}

} // namespace

namespace {

// Drives level 1 to its end with a finger that stays on the joystick (or elsewhere) the
// whole time, and returns the level-2 race once its fade is over.
GameScene* intoLevelTwoHolding(GameHarness& h, RaceDriver& d, float x, float y) {
    GameScene* first = d.startedRace(kGameModeJuice);
    h.touch(x, y);
    h.move(x, y - 1);
    h.move(x, y);
    const float threshold = GameScene::levelEndThreshold(480, 1, first->getPercentPTMRATIO());
    d.shiftCar(threshold + 20 - d.car()->GetSprite()->getPositionX());
    h.advance(2);
    if (!first->isLevelEndReached())
        return nullptr;
    d.shiftCar(480 + 40);
    h.advance(1);
    h.advanceSeconds(1.7f); // the fade into level 2, the finger still down
    GameScene* next = h.race();
    return next != first ? next : nullptr;
}

} // namespace

// A finger that holds the joystick through the end of a level keeps driving the next one:
// the new display takes over the touch that is still down in its joystick zone.
TEST(Joystick, AFingerHeldThroughALevelChangeDrivesTheNextLevel) {
    GameHarness h;
    RaceDriver d(h);
    const float x = 0.9f * 480;
    GameScene* next = intoLevelTwoHolding(h, d, x, 208);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getLevel(), 2);
    HUDLayer* hud = next->getHud();
    EXPECT_TRUE(hud->joystickActive);
    EXPECT_EQ(next->getPlayer()->driveState, 2); // 208 is step 2 at H = 320
    EXPECT_FLOAT_EQ(hud->joystickKnob->getPositionY(), 208);

    // The same finger goes on driving it, and lifting it idles the car.
    h.advance(60);
    EXPECT_EQ(hud->joystickBar->getOpacity(), 255);
    EXPECT_EQ(next->getPlayer()->driveState, 2);
    h.move(x, 235);
    EXPECT_EQ(next->getPlayer()->driveState, 4);
    h.release();
    EXPECT_EQ(next->getPlayer()->driveState, 5);
    EXPECT_FALSE(hud->joystickActive);
}

TEST(Joystick, AFingerHeldOutsideTheJoystickIsNotTakenOver) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* next = intoLevelTwoHolding(h, d, 100, 160);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->getHud()->joystickActive);
    EXPECT_EQ(next->getPlayer()->driveState, 5);
    h.move(0.9f * 480, 230); // moving onto the joystick later does not drive either
    EXPECT_EQ(next->getPlayer()->driveState, 5);
    h.release();
}
