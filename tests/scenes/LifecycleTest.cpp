// Leaving the game and coming back abandon whatever runs and show the main menu; a
// re-created drawing surface changes nothing that the player sees.
#include <gtest/gtest.h>

#include <algorithm>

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

// Going to the background at any moment of the splashes: the saved audio settings hold
// from then on, and the music plays once the game is back.
struct SplashBackgroundCase {
    const char* name;
    int framesBeforeBackground; // from launch
    bool audio, effects;
};

void PrintTo(const SplashBackgroundCase& c, std::ostream* os) {
    *os << c.name;
}

class SplashBackground : public testing::TestWithParam<SplashBackgroundCase> {};

TEST_P(SplashBackground, KeepsTheSavedAudioSettingsAndStartsTheMusic) {
    const SplashBackgroundCase& c = GetParam();
    HarnessOptions options;
    options.savedGame = savedGame(0, 0, 0, false, false, false, false, c.audio, c.effects);
    GameHarness game(options);
    game.advance(c.framesBeforeBackground);
    game.app()->applicationDidEnterBackground();
    game.advance(1);
    game.app()->applicationWillEnterForeground();
    game.advance(1);
    ASSERT_NE(runningLayer<MainMenuScene>(), nullptr);
    // Whatever was left of the splashes does not replace the menu later.
    game.advanceSeconds(10);
    EXPECT_NE(runningLayer<MainMenuScene>(), nullptr);

    const engine::RecordingAudioBackend& audio = game.audio();
    EXPECT_TRUE(audio.musicPlaying);
    EXPECT_FALSE(audio.musicPaused);
    EXPECT_EQ(audio.music, "bg_01.wav");
    EXPECT_FLOAT_EQ(audio.musicVolume, c.audio ? 0.3f : 0.0f);
    EXPECT_FLOAT_EQ(audio.effectsVolume, c.effects ? 1.0f : 0.0f);
    EXPECT_EQ(std::count(audio.calls.begin(), audio.calls.end(), "playBackgroundMusic bg_01.wav loop"), 1);
}

INSTANTIATE_TEST_SUITE_P(Moments, SplashBackground,
                         testing::Values(SplashBackgroundCase{"first_splash_all_on", 30, true, true},
                                         SplashBackgroundCase{"first_splash_effects_off", 30, true, false},
                                         SplashBackgroundCase{"first_splash_music_off", 30, false, true},
                                         SplashBackgroundCase{"second_splash_both_off", 360, false, false},
                                         SplashBackgroundCase{"after_the_splashes_effects_off", 600, true,
                                                              false}),
                         [](const auto& info) { return std::string(info.param.name); });
