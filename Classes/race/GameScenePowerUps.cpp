// The battery drain timer and the power-ups of a level: showing the current one,
// starting its effect when the car drives through it and ending every effect.

#include "app/GameApp.h"
#include "app/Helper.h"
#include "race/DriveState.h"
#include "race/GameScene.h"
#include "race/Player.h"
#include "race/RacePhysics.h"

namespace {
constexpr const char* kDrainKey = "decrementBattery";
constexpr float kSpeedBoostFactor = 5;
constexpr float kPowerUpScale = 0.7f;
constexpr int kPowerUpZOrder = 2000;
constexpr int kLastPowerUpIndex = 3;
// The picture floats a little above its point on the hill: a 120th of the window height.
constexpr float kPowerUpLiftDivisor = 120;

// Better tires make one charge last longer.
float drainInterval(int tires) {
    switch (tires) {
    case 1:
        return 1.3f;
    case 2:
        return 1.6f;
    default:
        return 1.0f;
    }
}

// Only the two kinds the levels place have a picture.
const char* powerUpPicture(kPowerUp kind) {
    switch (kind) {
    case kPowerUpSlow:
        return "game_img_power_slow.png";
    case kPowerUpSpeed:
        return "game_img_power_speed.png";
    default:
        return nullptr;
    }
}

// How long an effect lasts before every effect ends.
constexpr float kEffectSeconds = 5.0f;
constexpr float kLowGravitySeconds = 7.0f;
float effectSeconds(kPowerUp kind) {
    return kind == kPowerUpLowGravity ? kLowGravitySeconds : kEffectSeconds;
}
} // namespace

void GameScene::activateSchedules() {
    if (mode == kGameModePractice)
        return;
    GameApp* app = GameApp::sharedDelegate();
    float interval = drainInterval(app ? app->currentTires : 0);
    schedule(
        kDrainKey, [this](float) { decrementBattery(); }, interval);
}

void GameScene::decrementBattery() {
    if (!player || !display)
        return;
    if (drive::isDriving(player->driveState) && powerUps.timeStepOverride == 0)
        display->changeBattery(false);
}

void GameScene::generatePowerUp() {
    engine::Size win = engine::Director::getInstance()->getWinSize();
    if (powerUps.powerUpIndex < 0 || powerUps.powerUpIndex > kLastPowerUpIndex)
        return;
    const engine::Point& p = powerUps.powerUpPoints.points[powerUps.powerUpIndex];
    const char* picture = powerUpPicture(powerUps.powerUpKinds[powerUps.powerUpIndex]);

    if (!powerUps.powerUpSprite) {
        if (!picture) {
            engine::log("GameScene :: generatePowerUp. power-up kind %d has no picture",
                        static_cast<int>(powerUps.powerUpKinds[powerUps.powerUpIndex]));
            return;
        }
        engine::RefPtr<engine::Sprite> sprite = engine::Sprite::createWithSpriteFrameName(picture);
        sprite->setScale(kPowerUpScale);
        sprite->setAnchorPoint(engine::Point(0.5f, 0));
        sprite->setPosition(p.x, p.y + win.height / kPowerUpLiftDivisor);
        addChild(sprite, kPowerUpZOrder);
        sprite->setVisible(true);
        powerUps.powerUpSprite = sprite.get();
        return;
    }

    if (!player || !player->GetSprite())
        return;
    float behind = player->GetSprite()->getPositionX() - powerUps.powerUpSprite->getPositionX();
    if (behind >= 2 * win.width && powerUps.powerUpIndex < kLastPowerUpIndex) {
        powerUps.powerUpIndex += 1;
        const engine::Point& next = powerUps.powerUpPoints.points[powerUps.powerUpIndex];
        powerUps.powerUpSprite->setPosition(next.x, next.y + win.height / kPowerUpLiftDivisor);
        powerUps.powerUpSprite->setVisible(true);
        if (const char* nextPicture = powerUpPicture(powerUps.powerUpKinds[powerUps.powerUpIndex])) {
            powerUps.powerUpSprite->setDisplayFrameWithName(nextPicture);
        } else {
            powerUps.powerUpSprite->setVisible(false);
        }
    }
}

void GameScene::ApplyPowerup(kPowerUp kind) {
    switch (kind) {
    case kPowerUpSlow:
        powerUps.timeStepOverride = physics::kSlowMotionStep;
        break;
    case kPowerUpSpeed:
        // A second boost before the first has ended would otherwise multiply again and
        // leave the car five times stronger for the rest of the level.
        if (powerUps.speedBoostActive != 1.0f && player) {
            powerUps.speedBoostActive = 1.0f;
            player->wheelTorque = player->wheelTorque * kSpeedBoostFactor;
        }
        break;
    case kPowerUpLowGravity:
        if (world)
            world->SetGravity(b2Vec2(0, physics::kLowGravityY));
        break;
    default:
        return;
    }
    runAction(Helper::actionWithTarget(
        this, [this]() { resetAllPowerups(); }, effectSeconds(kind)));
}

void GameScene::resetAllPowerups() {
    powerUps.timeStepOverride = 0;
    if (powerUps.speedBoostActive == 1.0f) {
        if (player)
            player->wheelTorque = player->wheelTorque / kSpeedBoostFactor;
        powerUps.speedBoostActive = 0;
    }
    if (world)
        world->SetGravity(b2Vec2(0, physics::kGravityAfterPowerUpY));
}
