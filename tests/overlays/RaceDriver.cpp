// Test-side placement of the car; see RaceDriver.h.
#include "RaceDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/GameApp.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kOverlap = 0.002f; // metres pushed into the platform so the contact touches
} // namespace

// Asks the harness on each call instead of keeping a pointer, so a race that replaced an earlier
// one is picked up.
GameScene* RaceDriver::race() const {
    return h.race();
}

Player* RaceDriver::car() const {
    return h.race() ? h.race()->getPlayer() : nullptr;
}

float RaceDriver::chassisRotation() const {
    return car()->GetSprite()->getRotation();
}

// A failed settle is recorded but doesn't stop this method, since its ASSERT only returns from
// settle itself.
GameScene* RaceDriver::startedRace(kGameMode mode) {
    GameScene* r = h.startRace(mode);
    EXPECT_NE(r, nullptr);
    settle();
    h.tap(20, 20); // the drain timer of a new race counts from this release
    return race();
}

GameScene* RaceDriver::continuedRace(kGameMode mode, int level, int carriedScore) {
    // Level and score go into the app before the scene is created, so they are in place when it is
    // built.
    h.app()->setLevel(level);
    h.app()->setTmpScore(carriedScore);
    engine::Director::getInstance()->replaceScene(GameScene::scene(mode, true));
    h.advance(1);
    settle();
    return race();
}

// Wants 30 touching frames in a row. One frame in the air sets the count back to 0, so a car that
// bounces after 29 starts over. Gives up after 900 frames.
void RaceDriver::settle() {
    int touching = 0;
    for (int frame = 0; frame < 900 && touching < 30; ++frame) {
        h.advance(1);
        touching = car()->isFlying() ? 0 : touching + 1;
    }
    ASSERT_GE(touching, 30) << "the car never came to rest";
}

engine::Point RaceDriver::joystickCentre() const {
    return race()->getHud()->joystickBar->getPosition();
}

// The touch has to begin on the bar to take hold of it. The drag keeps x, so only the height
// changes.
void RaceDriver::holdJoystickAt(float y) {
    engine::Point bar = joystickCentre();
    h.touch(bar.x, bar.y);
    h.move(bar.x, y);
}

// The body belongs to the world of the current race, so a driver that has built one must stay with
// that race.
void RaceDriver::addPlatform() {
    if (platform)
        return;
    b2Vec2 at = car()->body->GetPosition();
    platformTop = at.y + 15;
    b2BodyDef def;
    // The box is 0.5 m in half height, so its centre lies that far below the top. With the car at
    // y = 10 the top is at 25 and the centre at 24.5.
    def.position.Set(at.x, platformTop - 0.5f);
    platform = race()->getWorld()->CreateBody(&def);
    b2PolygonShape box;
    // SetAsBox takes half extents, which makes the platform 40 m wide and 1 m thick.
    box.SetAsBox(20, 0.5f);
    platform->CreateFixture(&box, 0);
}

void RaceDriver::placeCar(const b2Vec2& chassis, float rotationDegrees) {
    GameScene* r = race();
    Player* p = car();
    float ptm = r->getPTM_RATIO();
    engine::Size carSize = p->GetSprite()->getContentSize();
    // Sprite rotation is in degrees and clockwise, Box2D angles are in radians and
    // counter-clockwise: 90 becomes about -1.57.
    float angle = -rotationDegrees / kDegreesPerRadian;
    b2Rot rot(angle);
    // Wheel centres relative to the chassis, as the car is built.
    b2Vec2 backOffset(-0.36f * carSize.width / ptm, -0.4f * carSize.height / ptm);
    b2Vec2 frontOffset(0.44f * carSize.width / ptm, -0.4f * carSize.height / ptm);
    // The wheel offsets are turned by the same angle as the chassis, so the car keeps its shape.
    // At 180 degrees the wheels end up above the chassis.
    p->body->SetTransform(chassis, angle);
    r->getBackWheel()->body->SetTransform(chassis + b2Mul(rot, backOffset),
                                          r->getBackWheel()->body->GetAngle());
    r->getFrontWheel()->body->SetTransform(chassis + b2Mul(rot, frontOffset),
                                           r->getFrontWheel()->body->GetAngle());
    // SetTransform leaves velocities alone, so without this the car would carry its old motion to
    // the new place. A sleeping body would also hang there until something woke it.
    for (b2Body* b : {p->body, r->getBackWheel()->body, r->getFrontWheel()->body}) {
        b->SetLinearVelocity(b2Vec2(0, 0));
        b->SetAngularVelocity(0);
        b->SetAwake(true);
    }
}

void RaceDriver::placeOnPlatform(float rotationDegrees) {
    addPlatform();
    GameScene* r = race();
    float ptm = r->getPTM_RATIO();
    engine::Size carSize = car()->GetSprite()->getContentSize();
    b2Vec2 at = car()->body->GetPosition();
    // remainder folds the angle into -180 to 180 first: 350 becomes -10 and counts as upright, 200
    // becomes -160 and counts as upside down.
    bool upsideDown = std::abs(std::remainder(rotationDegrees, 360.0f)) > 90;
    float y;
    if (upsideDown) {
        y = platformTop + carSize.height / 3 / ptm - kOverlap;
    } else {
        // Upright, the chassis centre is one wheel radius plus 0.4 of the sprite height above the
        // top. The larger radius is used so that neither wheel is pushed in deeper than kOverlap.
        float radius = std::max(r->getBackWheel()->body->GetFixtureList()->GetShape()->m_radius,
                                r->getFrontWheel()->body->GetFixtureList()->GetShape()->m_radius);
        y = platformTop + radius + 0.4f * carSize.height / ptm - kOverlap;
    }
    placeCar(b2Vec2(at.x, y), rotationDegrees);
}

void RaceDriver::placeInAir(float rotationDegrees, float dxPoints) {
    addPlatform();
    b2Vec2 at = car()->body->GetPosition();
    // The shift comes in points and is divided by the points per metre: 64 points at a ratio of 32
    // would be 2 m.
    placeCar(b2Vec2(at.x + dxPoints / race()->getPTM_RATIO(), platformTop + 8), rotationDegrees);
}

void RaceDriver::shiftCar(float dxPoints) {
    addPlatform();
    b2Vec2 at = car()->body->GetPosition();
    placeCar(b2Vec2(at.x + dxPoints / race()->getPTM_RATIO(), platformTop + 8), 0);
}

void RaceDriver::pickUpABonus() {
    auto bonus = engine::Sprite::createWithSpriteFrameName("game_energy_bar_normal_000.png");
    bonus->setPosition(car()->GetSprite()->getPosition());
    bonus->setScale(3); // wide enough that a car still rolling cannot slip past it
    race()->addChild(bonus, 5);
    race()->addBatteryBonus(bonus.get(), true);
    // The pickup happens while the race runs, so a frame has to pass before the caller looks at
    // the result.
    h.advance(1);
}
