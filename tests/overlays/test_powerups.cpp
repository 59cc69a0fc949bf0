// The power-ups: slow motion that also stops the drain, the five-fold boost, the one
// reset that ends every effect, and the picture that moves on along the level.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

float gauge(GameScene* race) {
    return race->getHud()->batteryIndicator->getTextureRect().size.width;
}

TEST(PowerUps, SlowMotionStepsTheWorldSlowlyAndStopsTheDrain) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    float full = race->getHud()->batteryFullWidth;
    d.holdJoystickAt(170);
    race->ApplyPowerup(kPowerUpSlow);

    // A car dropped in the air falls by g*t per frame at the slow step.
    d.placeInAir(0);
    h.advance(1);
    float vy = d.car()->body->GetLinearVelocity().y;
    // At the race's starting gravity of -6.6 this is -6.6 * 0.007 = -0.0462.
    EXPECT_NEAR(vy, race->getWorld()->GetGravity().y * 0.007f, 1e-4f);
    d.placeOnPlatform(0.3f);

    // Still inside the five seconds of the effect, so not even one drain may have happened. The
    // next second passes the end of the effect, and since the battery drains once a second, the
    // 1.1 seconds after that leave time for at least one drain.
    h.advanceSeconds(4.5f);
    EXPECT_EQ(gauge(race), full);
    h.advanceSeconds(1);
    EXPECT_EQ(race->getPowerUps().timeStepOverride, 0);
    h.advanceSeconds(1.1f);
    EXPECT_LT(gauge(race), full);
    h.release();
}

// Picked up by the car during a frame, the slow power-up slows the next 300 physics steps,
// five seconds of frames, and not one fewer.
TEST(PowerUps, SlowMotionPickedUpInARaceLastsThreeHundredSteps) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    d.placeOnPlatform(0.3f);
    h.advance(1);
    ASSERT_NE(race->getPowerUps().powerUpSprite, nullptr);
    ASSERT_EQ(race->getPowerUps().powerUpKinds[race->getPowerUps().powerUpIndex], kPowerUpSlow);
    // Ten points below the car, so that the car's point falls inside the picture, which extends
    // upwards from its anchor.
    race->getPowerUps().powerUpSprite->setPosition(d.car()->GetSprite()->getPosition() - engine::Vec2(0, 10));
    // Made visible explicitly, so that finding it hidden after the next frame can only mean that
    // it was collected.
    race->getPowerUps().powerUpSprite->setVisible(true);
    h.advance(1); // the frame that collects it
    ASSERT_FALSE(race->getPowerUps().powerUpSprite->isVisible());
    ASSERT_EQ(race->getPowerUps().timeStepOverride, 0.007f);
    int slowSteps = 0;
    // Counts frames until the override goes back to 0. The limit of 400 keeps an effect that never
    // ends from hanging the test: the count then comes out as 400 and the check fails. Five
    // seconds at 60 frames a second give the expected 300.
    for (int frame = 0; frame < 400 && race->getPowerUps().timeStepOverride != 0; ++frame) {
        h.advance(1); // this frame steps the world with the value set before it
        ++slowSteps;
    }
    EXPECT_EQ(slowSteps, 300);
}

TEST(PowerUps, BoostMultipliesTorqueByFiveForFiveSeconds) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    // Read before the boost, so the checks hold whatever torque the car's table gives; 0.5, for
    // example, becomes 2.5.
    float torque = d.car()->wheelTorque;
    race->ApplyPowerup(kPowerUpSpeed);
    EXPECT_FLOAT_EQ(d.car()->wheelTorque, torque * 5);
    // The two waits enclose the end of the effect: 4.9 seconds is just before it and 5.1 just
    // after.
    h.advanceSeconds(4.9f);
    EXPECT_FLOAT_EQ(d.car()->wheelTorque, torque * 5);
    h.advanceSeconds(0.2f);
    EXPECT_FLOAT_EQ(d.car()->wheelTorque, torque);
    EXPECT_EQ(race->getPowerUps().speedBoostActive, 0);
}

// The slow effect starts at 0 s and the boost at 2 s. The slow reset at 5 s ends both, two seconds
// before the boost would have ended by itself.
TEST(PowerUps, TheSlowResetAlsoEndsABoostStartedDuringIt) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    float torque = d.car()->wheelTorque;
    EXPECT_FLOAT_EQ(race->getWorld()->GetGravity().y, -6.6f);
    race->ApplyPowerup(kPowerUpSlow);
    h.advanceSeconds(2);
    race->ApplyPowerup(kPowerUpSpeed);
    h.advanceSeconds(3.1f); // the slow reset
    EXPECT_EQ(race->getPowerUps().timeStepOverride, 0);
    EXPECT_FLOAT_EQ(d.car()->wheelTorque, torque);
    // Gravity is now -10 and not the -6.6 read at the start, so code that runs after a power-up
    // cannot count on the starting value.
    EXPECT_FLOAT_EQ(race->getWorld()->GetGravity().y, -10);
    // At 2 + 3.1 + 2.1 = 7.2 s the boost's own five seconds are over too. A reset that divided the
    // torque again would leave a fifth of the normal value here.
    h.advanceSeconds(2.1f); // the boost's own reset finds nothing left
    EXPECT_FLOAT_EQ(d.car()->wheelTorque, torque);
    EXPECT_FLOAT_EQ(race->getWorld()->GetGravity().x, 0);
    EXPECT_FLOAT_EQ(race->getWorld()->GetGravity().y, -10);
}

// The second boost must leave the torque at five times the normal value, not twenty-five.
TEST(PowerUps, ASecondBoostWhileOneRunsDoesNotStack) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    float torque = d.car()->wheelTorque;
    race->ApplyPowerup(kPowerUpSpeed);
    h.advanceSeconds(1);
    race->ApplyPowerup(kPowerUpSpeed);
    EXPECT_FLOAT_EQ(d.car()->wheelTorque, torque * 5);
    // Seven seconds after the first boost and six after the second, so both of their five-second
    // spans have passed.
    h.advanceSeconds(6);
    EXPECT_FLOAT_EQ(d.car()->wheelTorque, torque);
}

TEST(PowerUps, AnUntouchedPowerUpMovesOnTwoWindowWidthsLater) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    ASSERT_NE(race->getPowerUps().powerUpSprite, nullptr);
    engine::Sprite* sprite = race->getPowerUps().powerUpSprite;
    EXPECT_EQ(sprite->getFrameName(), "game_img_power_slow.png");
    EXPECT_FLOAT_EQ(sprite->getScale(), 0.7f);
    EXPECT_EQ(sprite->getAnchorPoint(), engine::Point(0.5f, 0));
    engine::Point first = race->getPowerUps().powerUpPoints.points[0];
    EXPECT_NEAR(sprite->getPositionX(), first.x, 1e-3f);
    // The picture stands 320 / 120, about 2.67 points, above its point in the level.
    EXPECT_NEAR(sprite->getPositionY(), first.y + 320.0f / 120, 1e-3f);

    float gap = sprite->getPositionX() - d.car()->GetSprite()->getPositionX();
    // Puts the car 4 points short of two window widths (960 points) past the picture; the shift by
    // 8 then puts it 4 points beyond. The margin absorbs the little the car moves by itself in a
    // frame.
    d.shiftCar(gap + 2 * 480 - 4);
    h.advance(1);
    EXPECT_EQ(race->getPowerUps().powerUpIndex, 0);
    d.shiftCar(8);
    h.advance(1);
    EXPECT_EQ(race->getPowerUps().powerUpIndex, 1);
    engine::Point second = race->getPowerUps().powerUpPoints.points[1];
    // The same sprite object is moved and given the next picture, so the pointer taken at the
    // start is still the right one.
    EXPECT_NEAR(sprite->getPositionX(), second.x, 1e-3f);
    EXPECT_NEAR(sprite->getPositionY(), second.y + 320.0f / 120, 1e-3f);
    EXPECT_EQ(sprite->getFrameName(), "game_img_power_speed.png");
    EXPECT_TRUE(sprite->isVisible());
}

TEST(PowerUps, PracticeHasNone) {
    GameHarness h;
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModePractice);
    // Two seconds give a power-up that is created late the time to appear. In practice the pointer
    // stays null, so users of powerUpSprite have to check it.
    h.advanceSeconds(2);
    EXPECT_EQ(race->getPowerUps().powerUpSprite, nullptr);
}

} // namespace
