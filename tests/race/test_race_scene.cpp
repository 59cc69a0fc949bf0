// Building, pausing, restarting and releasing a race scene.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "RaceSetup.h"
#include "app/GameApp.h"
#include "overlays/HUDLayer.h"
#include "overlays/PauseLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

TEST(RaceScene, HoldsTheRaceTheDisplayAndTheSky) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(GameScene::sharedScene(), race);
    engine::Node* scene = race->getParent();
    ASSERT_NE(scene, nullptr);
    // The drawing order runs from the sky at -100 through the race at 50 to the display at 1000;
    // the pause overlay later goes above them at 2000.
    EXPECT_EQ(race->getZOrder(), 50);
    ASSERT_NE(race->getHud(), nullptr);
    EXPECT_EQ(race->getHud()->getParent(), scene);
    EXPECT_EQ(race->getHud()->getZOrder(), 1000);
    engine::LayerGradient* sky = nullptr;
    // The scene gives no direct access to the sky, so it is looked up by type among the children.
    for (engine::Node* child : scene->getChildren()) {
        if (auto* g = dynamic_cast<engine::LayerGradient*>(child))
            sky = g;
    }
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->getZOrder(), -100);
    EXPECT_EQ(sky->getStartColor(), engine::Color4B(10, 157, 253, 255));
    EXPECT_EQ(sky->getEndColor(), engine::Color4B(255, 255, 204, 255));
    EXPECT_TRUE(race->isTouchEnabled());
    EXPECT_TRUE(race->isScheduled("tick"));
    EXPECT_TRUE(h.app()->inGameScene);
    EXPECT_TRUE(h.logged("Iniciando modo de juego: JUICE"));
    EXPECT_TRUE(h.logged("GameScene :: Constructor. inGameScene = 1"));
}

// 600x400 matches no profile exactly, so the race layer is scaled. With the anchor at the corner,
// scaling leaves the origin in place and positions need no correction for the layer's size.
TEST(RaceScene, AnInexactWindowScalesTheRaceFromItsBottomLeftCorner) {
    HarnessOptions o;
    o.width = 600;
    o.height = 400;
    GameHarness h(o);
    GameScene* race = h.startRace(kGameModeJuice);
    ASSERT_FALSE(h.app()->getGotResolution());
    EXPECT_EQ(race->getAnchorPoint(), engine::Point(0, 0));
    EXPECT_FLOAT_EQ(race->getScaleX(), h.app()->getWidthScale());
    EXPECT_FLOAT_EQ(race->getScaleY(), h.app()->getHeightScale());
    EXPECT_TRUE(h.logged("ScaleX "));
    race->setOffsetX(2000);
    // The camera offset is in unscaled race points and is multiplied by the scale, while the
    // margin of 600 / 8 = 75 is already in window points.
    EXPECT_FLOAT_EQ(race->getPositionX(), 600.0f / 8 - 2000 * race->getScaleX());
}

TEST(RaceScene, LoadsOnlyTheRaceSheetsOfTheProfile) {
    struct Case {
        int width, height;
        const char* game;
        const char* gameOver;
    };
    // The two kinds of sheet are chosen separately: 1280x768 shares the game sheet of 1024x768 but
    // has a game over sheet of its own.
    const Case cases[] = {{320, 240, "game_sheet_ALL-320x240.plist", "game_over_sheet_000-320x240.plist"},
                          {1280, 768, "game_sheet_ALL-1024x768.plist", "game_over_sheet_000-1280x768.plist"}};
    for (const Case& c : cases) {
        HarnessOptions o;
        o.width = c.width;
        o.height = c.height;
        GameHarness h(o);
        h.startRace(kGameModeTimeTrial);
        std::vector<std::string> sheets = engine::SpriteFrameCache::shared().loadedSheets();
        auto has = [&](const std::string& name) {
            for (const std::string& s : sheets) {
                // Matches part of the name, so a folder in front of the sheet's file name does not
                // matter.
                if (s.find(name) != std::string::npos)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(has("textures_sheet.plist")) << c.width;
        EXPECT_TRUE(has(c.game)) << c.width;
        EXPECT_TRUE(has(c.gameOver)) << c.width;
        EXPECT_FALSE(has("main_menu")) << c.width;
    }
}

// From level 2 on the race starts without waiting and the battery drains at once. Level 1 holds
// both back until the player starts it.
TEST(RaceScene, ALaterLevelStartsAtOnce) {
    GameHarness h;
    GameScene* race = startLevel(h, kGameModeJuice, 2, 700);
    EXPECT_TRUE(race->isRaceStarted());
    EXPECT_TRUE(race->isScheduled("decrementBattery"));
    GameScene* first = startLevel(h, kGameModeJuice, 1);
    EXPECT_FALSE(first->isRaceStarted());
    EXPECT_FALSE(first->isScheduled("decrementBattery"));
}

// Pausing has to stop both input and time: the race and its display give up touches, and the
// director stops the clock.
TEST(RaceScene, PauseFreezesTheRaceAndResumeThaws) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    race->pauseGame();
    EXPECT_TRUE(race->isPaused());
    EXPECT_FALSE(race->isTouchEnabled());
    EXPECT_FALSE(race->getHud()->isTouchEnabled());
    EXPECT_TRUE(engine::Director::getInstance()->isPaused());
    PauseLayer* overlay = nullptr;
    for (engine::Node* child : race->getParent()->getChildren()) {
        if (auto* p = dynamic_cast<PauseLayer*>(child))
            overlay = p;
    }
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getZOrder(), 2000);

    const b2Vec2 frozen = race->getPlayer()->body->GetPosition();
    h.advance(30);
    // Exact equality, because even one physics step in these 30 frames would move the falling or
    // rolling car.
    EXPECT_EQ(race->getPlayer()->body->GetPosition(), frozen);

    race->resumeGame();
    EXPECT_FALSE(race->isPaused());
    EXPECT_TRUE(race->isTouchEnabled());
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
}

TEST(RaceScene, RestartBeginsANewRaceOfTheSameMode) {
    GameHarness h;
    GameScene* race = startLevel(h, kGameModeTimeTrial, 3, 900);
    race->restartLevel();
    // Level and carried score are reset as soon as the restart is asked for, before the new scene
    // exists, so that scene is built from level 1 and 0 points. The mode is kept.
    EXPECT_EQ(h.app()->getLevel(), 1);
    EXPECT_EQ(h.app()->getTmpScore(), 0);
    // The old race stays paused while it waits to be replaced, so it cannot drive on or score in
    // the meantime.
    EXPECT_TRUE(race->isPaused());
    h.advanceSeconds(0.3f);
    GameScene* fresh = h.race();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, race);
    EXPECT_EQ(fresh->getMode(), kGameModeTimeTrial);
    EXPECT_EQ(fresh->getLevel(), 1);
}

TEST(RaceScene, AReplacedRaceReleasesEverything) {
    GameHarness h;
    h.startRace(kGameModeJuice);
    h.advance(5);
    h.startRace(kGameModeJuice);
    h.advance(5);
    // Counted after the second race, so objects that the first one creates once and keeps are
    // already included and do not look like a leak.
    const long steady = GameHarness::liveObjects();
    // The second start has already replaced a race, and its destructor line would satisfy the
    // check below without the third.
    h.clearLogs();
    h.startRace(kGameModeJuice);
    // The frames let the change of scenes finish and match the five before the first count, so
    // both counts are taken at the same point of a race.
    h.advance(5);
    EXPECT_TRUE(h.logged("GameScene :: Destructor. inGameScene = 0"));
    EXPECT_EQ(GameHarness::liveObjects(), steady);
}

} // namespace
