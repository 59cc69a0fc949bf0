// The car's race counters and its per-frame flight, flip, overturn and pickup tests.
#include "race/Player.h"

#include <cmath>
#include <cstdlib>

#include "app/GameApp.h"
#include "app/Helper.h"

namespace {
// One flip is any turn of more than this many degrees between take-off and landing.
constexpr int kFlipDegrees = 270;
constexpr int kPointsPerFlip = 500;
// Chassis contact for more frames than this in a row counts as lying on the roof.
constexpr int kOverturnFrames = 49;
constexpr float kOverturnDelaySeconds = 1.0f;

struct EngineFeatures {
    float torque;
    float tilt;
};
// Indexed by GameApp's currentEngine, 0 to 2. Engine 0 repeats the defaults in Player.h; engine 1
// doubles the torque and raises the tilt from 25 to 200, while engine 2 adds torque only.
constexpr EngineFeatures kEngines[] = {{0.5f, 25}, {1.0f, 200}, {1.5f, 200}};
} // namespace

double Player::uniformRandom() {
    return Helper::uniformRandom();
}

Player::Player() {
    // Starts from the whole balance, so money is a running total and not what this race earned.
    money = GameApp::sharedDelegate() ? GameApp::sharedDelegate()->totalMoney : 0;
    initFeatures();
}

Player::Player(CarEvents* events, bool paysFlips) : Player() {
    events_ = events;
    paysFlips_ = paysFlips;
}

Player::~Player() = default;

void Player::setWheels(PhysicEntity* back, PhysicEntity* front) {
    backWheel_ = back;
    frontWheel_ = front;
}

void Player::initFeatures() {
    GameApp* app = GameApp::sharedDelegate();
    int engineIndex = app ? app->currentEngine : 0;
    // 2 is the last row of kEngines; a row added there needs this bound raised too.
    if (engineIndex < 0 || engineIndex > 2) {
        engine::log("Player :: initFeatures. unknown engine %d, using engine 0", engineIndex);
        engineIndex = 0;
    }
    wheelTorque = kEngines[engineIndex].torque;
    tiltImpulse = kEngines[engineIndex].tilt;
}

// Null until setWheels has run; the contact test then counts that wheel as not touching.
b2Body* Player::getWheel(int n) {
    PhysicEntity* wheel = n == 1 ? backWheel_ : frontWheel_;
    return wheel ? wheel->body : nullptr;
}

// Any touching contact counts, whatever the other body is. Box2D also lists contacts whose
// bounding boxes merely overlap, hence the IsTouching test.
bool Player::isBodyCollidingWithObjectType(b2Body* b) {
    if (!b)
        return false;
    for (b2ContactEdge* edge = b->GetContactList(); edge; edge = edge->next) {
        if (edge->contact && edge->contact->IsTouching())
            return true;
    }
    return false;
}

bool Player::isFlying() {
    return !isBodyCollidingWithObjectType(body) && !isBodyCollidingWithObjectType(getWheel(1)) &&
           !isBodyCollidingWithObjectType(getWheel(0));
}

// Compares this frame's contacts with inAir, the state left by the last one. The first frame
// without contact stores the take-off angle, and the first frame with contact again settles the
// flight.
void Player::checkRotation() {
    if (gameOverStarted)
        return;
    bool chassisTouching = isBodyCollidingWithObjectType(body);
    bool backTouching = isBodyCollidingWithObjectType(getWheel(1));
    bool frontTouching = isBodyCollidingWithObjectType(getWheel(0));
    int rotation = sprite ? static_cast<int>(sprite->getRotation()) : 0;

    if (!chassisTouching && !backTouching && !frontTouching) {
        if (!inAir) {
            takeoffRotation = rotation;
            inAir = true;
        }
        // Leaves upsideDownFrames as it is: only a frame with ground contact changes the count.
        return;
    }

    // Must run before inAir is cleared below. A landing that touches the chassis pays nothing, and
    // since inAir is cleared then too, rolling onto the wheels afterwards does not pay for that
    // flight.
    if (paysFlips_ && inAir && !chassisTouching)
        payLandedFlips(rotation - takeoffRotation);

    if (chassisTouching) {
        upsideDownFrames += 1;
        if (upsideDownFrames > kOverturnFrames) {
            // Not withdrawn if the car rights itself: gameOverStarted absorbs repeats.
            // The action dies with the sprite, which this car holds, so the raw pointer
            // cannot outlive its target.
            if (sprite) {
                Player* self = this;
                sprite->runAction(Helper::actionWithTarget(
                    sprite.get(), [self]() { self->gameOver(); }, kOverturnDelaySeconds));
            }
            // The 50th counted frame starts the delayed end; counting then begins again, so a car
            // that stays on its roof starts another every 50 frames.
            upsideDownFrames = 0;
        }
    } else {
        upsideDownFrames = 0;
    }
    inAir = false;
}

// Each flip takes 270 degrees off the turn, not 360. A turn of 600 leaves 330, then 60, so it
// counts as two flips; exactly 270 counts as none. Negative turns work the same way and count as
// back flips.
void Player::payLandedFlips(int turned) {
    int n = 0;
    if (turned > kFlipDegrees) {
        while (turned > kFlipDegrees) {
            ++n;
            turned -= kFlipDegrees;
        }
        engine::log("FRONT FLIP(S) !!!!! Total: %d", n);
        frontFlips += n;
        greatFrontFlip(n);
    } else if (turned < -kFlipDegrees) {
        while (turned < -kFlipDegrees) {
            ++n;
            turned += kFlipDegrees;
        }
        engine::log("BACK FLIP(S) !!!!! Total: %d", n);
        backFlips += n;
        greatBackFlip(n);
    }
}

// Two flips add 1000 to trickBonus; the race is told the 1000 of this landing, not the total.
void Player::payFlips(int n) {
    int bonus = kPointsPerFlip * n;
    trickBonus += bonus;
    if (events_)
        events_->flipsLanded(bonus);
}

void Player::greatFrontFlip(int n) {
    payFlips(n);
}

void Player::greatBackFlip(int n) {
    payFlips(n);
}

void Player::gameOver() {
    if (gameOverStarted)
        return;
    // Set before the event, so a second delayed action, or a call made from within overturned(),
    // returns at once.
    gameOverStarted = true;
    if (events_)
        events_->overturned();
}

engine::Point Player::carPoint() const {
    return sprite ? sprite->getPosition() : engine::Point();
}

// Takes at most one bonus per call; another one under the car waits for the next call. Hiding
// marks a bonus as taken, and the sprite stays in its row for reuse.
void Player::checkCollitionWithBatteryBonus(std::vector<engine::Sprite*>& row) {
    engine::Point car = carPoint();
    for (engine::Sprite* bonus : row) {
        if (!bonus || !bonus->isVisible())
            continue;
        if (!Helper::pointIsInRect(car, bonus->getBoundingBox()))
            continue;
        if (GameApp* app = GameApp::sharedDelegate()) {
            app->playEffect(uniformRandom() > 0.5 ? "collected_battery_01.mp3" : "collected_battery_02.mp3");
        }
        if (events_)
            events_->batteryPickedUp();
        money += 1;
        bonus->setVisible(false);
        return;
    }
}

void Player::checkCollitionWithPowerup(engine::Sprite* powerUp, kPowerUp kind) {
    if (!powerUp || !powerUp->isVisible())
        return;
    if (!Helper::pointIsInRect(carPoint(), powerUp->getBoundingBox()))
        return;
    if (events_)
        events_->powerUpPickedUp(kind);
    // A hidden sprite fails the visibility test above, so one power-up starts its effect once,
    // until generatePowerUp shows the sprite again at the next point.
    powerUp->setVisible(false);
}
