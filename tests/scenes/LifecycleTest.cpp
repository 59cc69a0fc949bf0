// Leaving the game and coming back abandon whatever runs and show the main menu; a
// re-created drawing surface changes nothing that the player sees.
#include <gtest/gtest.h>

#include "FrontEndSupport.h"
#include "app/AppEntry.h"
#include "app/GameApp.h"
#include "race/GameScene.h"
#include "scenes/MainMenuScene.h"

using namespace frontend_test;

TEST(Lifecycle, BackgroundDuringARaceAndReturnShowTheMenuWithTheRaceForgotten) {
    HarnessOptions options;
    options.savedGame = savedGame(1500);
    GameHarness game(options);
    game.skipToMainMenu();
    const std::string fileBefore = game.savedGameText();

    ASSERT_TRUE(tapNthItem(game, "main_menu_btn_selection_normal.png", 0));
    ASSERT_TRUE(advanceUntilShown<GameScene>(game));
    // As if the race had reached a later level with a score carried over.
    game.app()->setLevel(3);
    game.app()->setTmpScore(4200);
    game.advanceSeconds(0.5f);

    game.app()->applicationDidEnterBackground();
    game.advance(1);
    EXPECT_NE(runningLayer<MainMenuScene>(), nullptr);
    EXPECT_EQ(game.app()->getLevel(), 1);
    EXPECT_EQ(game.app()->getTmpScore(), 0);
    EXPECT_TRUE(engine::Director::getInstance()->isPaused());

    game.app()->applicationWillEnterForeground();
    game.advance(1);
    EXPECT_NE(runningLayer<MainMenuScene>(), nullptr);
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
    EXPECT_EQ(game.app()->getLevel(), 1);
    EXPECT_EQ(game.app()->getTmpScore(), 0);
    EXPECT_EQ(game.app()->totalMoney, 1500);
    EXPECT_EQ(game.savedGameText(), fileBefore);
    EXPECT_EQ(GameScene::sharedScene(), nullptr);
}

TEST(Lifecycle, ASecondSurfaceCreationLeavesTheSceneAndTheStateAlone) {
    HarnessOptions options;
    options.savedGame = savedGame(777, 0, 0, false, false, true);
    GameHarness game(options);
    game.skipToMainMenu();
    GameApp* app = game.app();
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    const std::string dumpBefore = game.dumpJson();

    morvassoSurfaceCreated(480, 320);
    game.advance(1);

    EXPECT_EQ(GameApp::sharedDelegate(), app);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), scene);
    EXPECT_EQ(app->totalMoney, 777);
    EXPECT_TRUE(app->purchasedTires[1]);
    // Everything the dump shows of the app is unchanged (the frame number moved on).
    const auto appPart = [](const std::string& dump) {
        const size_t start = dump.find("\"app\"");
        return dump.substr(start, dump.find("\"frame\"") - start);
    };
    EXPECT_EQ(appPart(game.dumpJson()), appPart(dumpBefore));
}
