// Keys played on the real game: they must do exactly what the matching touches do.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "KeyControls.h"
#include "race/GameScene.h"
#include "race/Player.h"
#include "scenes/GarageScene.h"
#include "scenes/ScoresScene.h"
#include "scenes/SettingsScene.h"

namespace {

GameScene* startedRace(GameHarness& game, KeyControls& keys) {
    GameScene* race = game.startRace(kGameModeJuice);
    // The first touch of a new race only starts it, wherever it ends.
    keys.setJoystick(1);
    game.advance(1);
    keys.setJoystick(0);
    game.advance(1);
    return race;
}

} // namespace

TEST(KeyControls, JoystickPointsMatchTheHudTravel) {
    // 480 x 320: centre 160, steps of 16 up to 240; full throttle lies in (224, 240].
    const engine::Size window(480, 320);
    const engine::Vec2 up = KeyControls::joystickPoint(1, window);
    const engine::Vec2 down = KeyControls::joystickPoint(-1, window);
    EXPECT_FLOAT_EQ(up.x, 432);
    EXPECT_GT(up.y, 224);
    EXPECT_LE(up.y, 240);
    EXPECT_LT(down.y, 160);
    EXPECT_GE(down.y, 80);
}

TEST(KeyControls, UpHeldGivesFullThrottleDownGivesReverseReleaseIdles) {
    GameHarness game;
    KeyControls keys;
    GameScene* race = startedRace(game, keys);
    ASSERT_NE(race, nullptr);
    ASSERT_TRUE(race->raceStarted);
    Player* car = race->getPlayer();
    game.advance(30); // settle on the ground
    ASSERT_FALSE(car->isFlying());

    keys.setJoystick(1);
    game.advance(1);
    EXPECT_EQ(car->driveState, 4);
    keys.setJoystick(-1); // straight from up to down without letting go
    game.advance(1);
    EXPECT_EQ(car->driveState, 6);
    keys.setJoystick(0);
    game.advance(1);
    EXPECT_EQ(car->driveState, 5);
}

TEST(KeyControls, HoldingUpDrivesTheCarForward) {
    GameHarness game;
    KeyControls keys;
    GameScene* race = startedRace(game, keys);
    game.advance(30);
    ASSERT_NE(race, nullptr);
    const std::string before = game.dumpJson();
    keys.setJoystick(1);
    game.advance(120);
    keys.setJoystick(0);
    const std::string after = game.dumpJson();
    auto field = [](const std::string& json, const std::string& name) {
        const size_t at = json.find("\"" + name + "\":");
        return at == std::string::npos ? -1.0 : std::stod(json.substr(at + name.size() + 3));
    };
    EXPECT_GT(field(after, "distance"), field(before, "distance") + 10);
}

struct ScreenKey {
    const char* name;
    KeyControls::MenuKey key;
    const char* expectedButton;
};

class KeyControlsOnScreens : public ::testing::TestWithParam<ScreenKey> {};

TEST_P(KeyControlsOnScreens, MenuKeysFindTheButtonAPlayerWouldPress) {
    GameHarness game;
    game.skipToMainMenu();
    const ScreenKey& c = GetParam();
    if (std::string(c.name) == "race") {
        game.startRace(kGameModeJuice);
    } else if (std::string(c.name) == "pause") {
        game.startRace(kGameModeJuice);
        ASSERT_TRUE(game.tapItem("hud_btn_pause_normal.png"));
        game.advance(2);
    } else if (std::string(c.name) != "menu") {
        const std::string screen = c.name;
        engine::Director::getInstance()->replaceScene(screen == "garage"   ? GarageScene::scene()
                                                      : screen == "scores" ? ScoresScene::scene()
                                                                           : SettingsScene::scene());
        game.advance(2);
    }
    EXPECT_EQ(KeyControls::buttonFor(c.key), c.expectedButton);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, KeyControlsOnScreens,
    ::testing::Values(ScreenKey{"menu", KeyControls::MenuKey::Accept, "main_menu_btn_selection_normal.png"},
                      ScreenKey{"menu", KeyControls::MenuKey::Back, ""},
                      ScreenKey{"race", KeyControls::MenuKey::Pause, "hud_btn_pause_normal.png"},
                      ScreenKey{"pause", KeyControls::MenuKey::Back, "pause_btn_cancel_normal.png"},
                      ScreenKey{"pause", KeyControls::MenuKey::Accept, "pause_btn_resume_normal.png"},
                      ScreenKey{"garage", KeyControls::MenuKey::Back, "garage_btn_back_normal.png"},
                      ScreenKey{"settings", KeyControls::MenuKey::Back, "settings_btn_back_normal.png"},
                      ScreenKey{"scores", KeyControls::MenuKey::Back, "scores_btn_cancel_normal.png"}),
    [](const ::testing::TestParamInfo<ScreenKey>& info) {
        return std::string(info.param.name) + "_" + std::to_string(info.index);
    });

TEST(KeyControls, EnterOnTheMainMenuStartsAJuiceRace) {
    GameHarness game;
    game.skipToMainMenu();
    KeyControls keys;
    ASSERT_TRUE(keys.press(KeyControls::MenuKey::Accept));
    game.advanceSeconds(1);
    EXPECT_EQ(game.runningLayerClass(), "GameScene");
}

TEST(KeyControls, PauseThenBackResumesTheRace) {
    GameHarness game;
    KeyControls keys;
    GameScene* race = startedRace(game, keys);
    ASSERT_TRUE(keys.press(KeyControls::MenuKey::Pause));
    game.advance(2);
    EXPECT_FALSE(KeyControls::buttonFor(KeyControls::MenuKey::Back).empty());
    ASSERT_TRUE(keys.press(KeyControls::MenuKey::Back));
    game.advance(2);
    EXPECT_EQ(KeyControls::buttonFor(KeyControls::MenuKey::Pause), "hud_btn_pause_normal.png");
    EXPECT_EQ(game.race(), race);
}
