// Battery bonuses and the power-up collected by driving through them: strictly inside,
// visible, one bonus per row per frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "app/GameApp.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

// Compared with batteryFullWidth, this width gives the battery charge as a fraction.
float gauge(GameScene* race) {
    return race->getHud()->batteryIndicator->getTextureRect().size.width;
}

// A pickup may play either of the two files, so both names count and the tests depend only on the
// sum.
int pickupSounds(GameHarness& h) {
    return static_cast<int>(
        std::count_if(h.audio().calls.begin(), h.audio().calls.end(), [](const std::string& c) {
            return c == "playEffect collected_battery_01.mp3" || c == "playEffect collected_battery_02.mp3";
        }));
}

// A bonus of the race's own kind centred on the car, added to the race layer.
engine::Sprite* bonusOnTheCar(GameScene* race) {
    auto bonus = engine::Sprite::createWithSpriteFrameName("game_energy_bar_normal_000.png");
    bonus->setPosition(race->getPlayer()->GetSprite()->getPosition());
    race->addChild(bonus, 5);
    // The local handle is gone after the return, so the raw pointer relies on the race layer, its
    // new parent, to keep the sprite alive.
    return bonus.get();
}

class Pickups : public testing::Test {
  protected:
    void SetUp() override {
        // Set before the race starts, so that the car begins with 30 and each bonus shows as one
        // more.
        h.app()->totalMoney = 30;
        race = d.startedRace(kGameModeJuice);
        race->getHud()->updateBatteryIndicator(false); // room for bonuses
        full = race->getHud()->batteryFullWidth;
        // Drops the sounds of the race's start, so that a test counts only its own.
        h.audio().calls.clear();
    }
    GameHarness h;
    // Declared after h because it is built from it; members are constructed in the order of
    // declaration.
    RaceDriver d{h};
    GameScene* race = nullptr;
    float full = 0;
};

TEST_F(Pickups, StandingInAVisibleBonusCollectsItOnce) {
    engine::Sprite* bonus = bonusOnTheCar(race);
    race->addBatteryBonus(bonus, true);
    h.advance(1);
    EXPECT_FALSE(bonus->isVisible());
    EXPECT_EQ(d.car()->money, 31);
    // The lowering in SetUp and one bonus together leave 96% of the full width; on a full gauge
    // the gain could not be seen.
    EXPECT_NEAR(gauge(race), full * 0.96f, 1e-3f);
    EXPECT_EQ(pickupSounds(h), 1);
    // Half a second more must not pay again for a bonus that is already hidden.
    h.advance(30);
    EXPECT_EQ(d.car()->money, 31);
    EXPECT_EQ(pickupSounds(h), 1);
}

// Both bonuses go into the same row and both contain the car, yet a frame takes only the one added
// first: the money goes 30, 31, 32 over two frames.
TEST_F(Pickups, TwoOverlappingBonusesOfARowGoOnConsecutiveFrames) {
    engine::Sprite* first = bonusOnTheCar(race);
    engine::Sprite* second = bonusOnTheCar(race);
    race->addBatteryBonus(first, false);
    race->addBatteryBonus(second, false);
    h.advance(1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(d.car()->money, 31);
    h.advance(1);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(d.car()->money, 32);
}

// The flag of addBatteryBonus picks the row. The limit of one bonus a frame holds for each row
// separately, so 30 becomes 32 at once.
TEST_F(Pickups, OneBonusFromEachRowInTheSameFrame) {
    race->addBatteryBonus(bonusOnTheCar(race), true);
    race->addBatteryBonus(bonusOnTheCar(race), false);
    h.advance(1);
    EXPECT_EQ(d.car()->money, 32);
}

// Calls the collision check directly instead of advancing a frame, so the car cannot move off the
// border between placing the sprite and testing it.
TEST_F(Pickups, AHiddenBonusOrAPointOnTheBorderCollectsNothing) {
    engine::Point car = d.car()->GetSprite()->getPosition();
    struct Case {
        const char* name;
        // An anchor coordinate of 0 puts that edge of the sprite exactly through the car's point,
        // while 0.5 keeps the other axis centred, so one border is tested at a time.
        engine::Point anchor;
        bool visible;
    } cases[] = {
        {"car on the left border", {0, 0.5f}, true},
        {"car on the bottom border", {0.5f, 0}, true},
        {"hidden", {0.5f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bonus = engine::Sprite::createWithSpriteFrameName("game_energy_bar_normal_000.png");
        bonus->setAnchorPoint(c.anchor);
        bonus->setPosition(car);
        bonus->setVisible(c.visible);
        std::vector<engine::Sprite*> row{bonus.get()};
        d.car()->checkCollitionWithBatteryBonus(row);
        EXPECT_EQ(d.car()->money, 30);
    }
    auto inside = engine::Sprite::createWithSpriteFrameName("game_energy_bar_normal_000.png");
    // One hundredth of the sprite's size inside both borders is enough to collect, which shows
    // that the cases above fail on the border itself.
    inside->setAnchorPoint({0.01f, 0.01f});
    inside->setPosition(car);
    std::vector<engine::Sprite*> row{inside.get()};
    d.car()->checkCollitionWithBatteryBonus(row);
    EXPECT_EQ(d.car()->money, 31);
}

TEST_F(Pickups, ThePowerUpIsCollectedByDrivingThroughIt) {
    ASSERT_NE(race->getPowerUps().powerUpSprite, nullptr);
    // The slow kind is required because the last check looks for its time step.
    ASSERT_EQ(race->getPowerUps().powerUpKinds[race->getPowerUps().powerUpIndex], kPowerUpSlow);
    engine::Point car = d.car()->GetSprite()->getPosition();
    // The picture is anchored at the middle of its bottom edge, so setting it 5 points lower puts
    // the car's point inside it and not on the border.
    race->getPowerUps().powerUpSprite->setPosition(car.x, car.y - 5);
    h.advance(1);
    EXPECT_FALSE(race->getPowerUps().powerUpSprite->isVisible());
    EXPECT_FLOAT_EQ(race->getPowerUps().timeStepOverride, 0.007f);
}

} // namespace
