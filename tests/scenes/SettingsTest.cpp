// The settings screen: what each option does to the audio player, in order, the radio
// looks, and that only Back writes the choice to the saved game.
#include <gtest/gtest.h>

#include "FrontEndSupport.h"
#include "app/GameApp.h"
#include "ghost/GhostKeeper.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SettingsScene.h"

using namespace frontend_test;

namespace {

// The selected frame marks whichever button of a pair is in force, so it is not tied to the button
// labelled "on": with audio off, audioOffButton shows kOn and audioOnButton shows kOff.
constexpr const char* kOn = "settings_btn_selected.png";
constexpr const char* kOff = "settings_btn_deselected.png";

// Reaches the screen by tapping through the main menu, as a player would, and picks the menu item
// by its frame name and an index. Returns null when the tap fails or the scene does not appear, so
// callers assert on the result before using it. The harness must outlive the returned pointer.
SettingsScene* openSettings(GameHarness& game) {
    game.skipToMainMenu();
    if (!tapNthItem(game, "main_menu_btn_selection_normal.png", 4))
        return nullptr;
    if (!advanceUntilShown<SettingsScene>(game))
        return nullptr;
    return runningLayer<SettingsScene>();
}

std::string savedLine(GameHarness& game, int line) {
    std::string text = game.savedGameText();
    size_t start = 0;
    for (int i = 1; i < line; ++i)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

struct OptionCase {
    const char* name;
    // A pointer to member rather than a button, because the table of cases is built before any
    // scene exists; the test binds it to the open screen with ->*.
    engine::MenuItemImage* SettingsScene::*button;
    // The complete list of calls one press makes, in order, so an extra or missing call fails as
    // well as a wrong one.
    std::vector<std::string> audioCalls;
    // Both states are listed in each case, so that a button changing the other option is caught. A
    // fresh game starts with both on, which is why AudioOff still expects effectAfter to be true.
    bool audioAfter, effectAfter;
};

// Holds no state of its own; each case builds its own game in the test body, so no case sees the
// settings another one left behind.
class SettingsOption : public testing::TestWithParam<OptionCase> {};

} // namespace

TEST_P(SettingsOption, PlaysItsClickAndSetsItsVolumeInOrderAndShowsTheNewState) {
    const OptionCase& c = GetParam();
    GameHarness game;
    SettingsScene* settings = openSettings(game);
    ASSERT_NE(settings, nullptr);
    // Pressing twice repeats the same steps: the option does not look at its state.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        // The call log already holds what launch and menu produced. Its length is taken before the
        // tap so that callsSince returns only this press's calls.
        const size_t mark = game.audio().calls.size();
        tapNode(game, settings->*c.button);
        game.advance(1);
        EXPECT_EQ(callsSince(game, mark), c.audioCalls);
        EXPECT_EQ(game.app()->settingAudio, c.audioAfter);
        EXPECT_EQ(game.app()->settingEffect, c.effectAfter);
        // The two buttons of a pair must always disagree: for AudioOff, audioAfter is false, so
        // the on button expects kOff and the off button kOn.
        EXPECT_EQ(settings->audioOnButton->getNormalFrameName(), c.audioAfter ? kOn : kOff);
        EXPECT_EQ(settings->audioOffButton->getNormalFrameName(), c.audioAfter ? kOff : kOn);
        EXPECT_EQ(settings->effectOnButton->getNormalFrameName(), c.effectAfter ? kOn : kOff);
        EXPECT_EQ(settings->effectOffButton->getNormalFrameName(), c.effectAfter ? kOff : kOn);
    }
    // Pressing an option must not leave the screen.
    EXPECT_NE(runningLayer<SettingsScene>(), nullptr);
}

// AudioOff is the one row without a click sound: its press expects just the volume call. Switching
// on means volume 0.3, switching off means 0, and the lambda turns each row's name into the test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Options, SettingsOption,
    testing::Values(
        OptionCase{"AudioOn",
                   &SettingsScene::audioOnButton,
                   {"playEffect click.mp3", "setBackgroundMusicVolume 0.3"},
                   true,
                   true},
        OptionCase{"AudioOff", &SettingsScene::audioOffButton, {"setBackgroundMusicVolume 0"}, false, true},
        OptionCase{"EffectOn",
                   &SettingsScene::effectOnButton,
                   {"playEffect click.mp3", "setEffectsVolume 0.3"},
                   true,
                   true},
        OptionCase{"EffectOff",
                   &SettingsScene::effectOffButton,
                   {"playEffect click.mp3", "setEffectsVolume 0"},
                   true,
                   false}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(Settings, ShowsTheSavedStateWhenOpened) {
    HarnessOptions options;
    // The two options are saved with different values, so a screen that mixed them up, or ignored
    // the save and showed the defaults, would fail.
    options.savedGame = savedGame(0, 0, 0, false, false, false, false, /*audio*/ false, /*effects*/ true);
    GameHarness game(options);
    SettingsScene* settings = openSettings(game);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->audioOnButton->getNormalFrameName(), kOff);
    EXPECT_EQ(settings->audioOffButton->getNormalFrameName(), kOn);
    EXPECT_EQ(settings->effectOnButton->getNormalFrameName(), kOn);
    EXPECT_EQ(settings->effectOffButton->getNormalFrameName(), kOff);
    EXPECT_EQ(settings->controlsMenu, settings->getChildByTag(SettingsScene::kControlsMenuTag));
    EXPECT_EQ(settings->controlsMenu->getZOrder(), 5);
}

TEST(Settings, KeepsTheFramesOfTheScreenItCameFrom) {
    GameHarness game;
    game.skipToMainMenu();
    ASSERT_TRUE(tapNthItem(game, "main_menu_btn_selection_normal.png", 4));
    ASSERT_TRUE(advanceUntilShown<SettingsScene>(game));
    // Both frames are looked up in the same shared cache after the switch: opening settings must
    // add its own frames without dropping the menu's.
    EXPECT_TRUE(engine::SpriteFrameCache::shared().hasFrame("main_menu_background.png"));
    EXPECT_TRUE(engine::SpriteFrameCache::shared().hasFrame("settings_background.png"));
}

TEST(Settings, OnlyBackWritesTheChoiceThenClicksAndReturnsToTheMenu) {
    GameHarness game;
    SettingsScene* settings = openSettings(game);
    ASSERT_NE(settings, nullptr);
    // Taken before the taps and compared after them, to show that the presses alone leave the save
    // untouched.
    const std::string before = game.savedGameText();
    tapNode(game, settings->audioOffButton);
    tapNode(game, settings->effectOffButton);
    game.advance(1);
    EXPECT_EQ(game.savedGameText(), before);

    const size_t mark = game.audio().calls.size();
    ASSERT_TRUE(game.tapItem("settings_btn_back_normal.png"));
    game.advance(1);
    // Both options were switched off, so both of their lines must read 0.
    EXPECT_EQ(savedLine(game, 10), "0");
    EXPECT_EQ(savedLine(game, 11), "0");
    // Only the first call is compared, since what follows the click is not this test's concern.
    EXPECT_EQ(callsSince(game, mark).front(), "playEffect click.mp3");
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
}

TEST(Settings, AfterAudioOffAndBackTheNextLaunchStartsWithSilentMusic) {
    std::string saved;
    {
        // The first game lives in its own block so that it is destroyed before the second launch;
        // both work with the same shared engine objects. The save is copied out while the first
        // game still exists.
        GameHarness game;
        SettingsScene* settings = openSettings(game);
        ASSERT_NE(settings, nullptr);
        tapNode(game, settings->audioOffButton);
        game.advance(1);
        ASSERT_TRUE(game.tapItem("settings_btn_back_normal.png"));
        game.advance(1);
        saved = game.savedGameText();
    }
    HarnessOptions options;
    options.savedGame = saved;
    GameHarness game(options);
    game.skipToMainMenu();
    const auto& calls = game.audio().calls;
    const std::vector<std::string> expected = {"setBackgroundMusicVolume 0.3", "setBackgroundMusicVolume 0",
                                               "playBackgroundMusic bg_01.wav loop"};
    // std::search looks for an unbroken run, so nothing may come between these calls. The order
    // matters: the volume must already be 0 when the music starts, or the player would hear it
    // briefly.
    EXPECT_NE(std::search(calls.begin(), calls.end(), expected.begin(), expected.end()), calls.end());
    EXPECT_FLOAT_EQ(engine::AudioEngine::shared().getBackgroundMusicVolume(), 0.0f);
}

TEST(Settings, EffectsOffAtLaunchSilenceTheEffectsFromTheMenuOn) {
    HarnessOptions options;
    options.savedGame = savedGame(0, 0, 0, false, false, false, false, /*audio*/ true, /*effects*/ false);
    GameHarness game(options);
    game.skipToMainMenu();
    const auto& calls = game.audio().calls;
    // With audio saved as on, the music volume stays at its initial 0.3 and only the effects are
    // set to 0, still before the music starts.
    const std::vector<std::string> expected = {"setBackgroundMusicVolume 0.3", "setEffectsVolume 0",
                                               "playBackgroundMusic bg_01.wav loop"};
    EXPECT_NE(std::search(calls.begin(), calls.end(), expected.begin(), expected.end()), calls.end());
    EXPECT_FLOAT_EQ(engine::AudioEngine::shared().getEffectsVolume(), 0.0f);
}

TEST(Settings, IsScaledFromItsBottomLeftCornerOnAnInexactWindow) {
    HarnessOptions options;
    options.width = 854;
    options.height = 480;
    GameHarness game(options);
    SettingsScene* settings = openSettings(game);
    ASSERT_NE(settings, nullptr);
    // Scaling works around the anchor, so with any other anchor the bottom-left corner would move
    // away from the window's corner.
    EXPECT_EQ(settings->getAnchorPoint(), engine::Vec2(0, 0));
    // The layout is 800 wide and 480 high here, so only the width is stretched, by 854 / 800 =
    // 1.0675.
    EXPECT_FLOAT_EQ(settings->getScaleX(), 854.0f / 800);
    EXPECT_FLOAT_EQ(settings->getScaleY(), 1.0f);
    const engine::Vec2 back =
        settings->controlsMenu->convertToWorldSpace(settings->controlsMenu->items().front()->getPosition());
    // Back stands at 0.001 * 800 = 0.8 in the layout, which becomes 0.854 in the window; its
    // height, 0.25 * 480 = 120, is unchanged.
    EXPECT_NEAR(back.x, 0.001f * 800 * 854 / 800, 1e-3);
    EXPECT_NEAR(back.y, 0.25f * 480, 1e-3);
}

// Every picture and button stands with its bottom-left corner on its fraction of the
// profile size, at a profile whose width and height differ enough to show a swapped pair.
TEST(Settings, PlacesEveryElementByItsBottomLeftCorner) {
    HarnessOptions options;
    options.width = 1280;
    options.height = 768;
    GameHarness game(options);
    SettingsScene* settings = openSettings(game);
    ASSERT_NE(settings, nullptr);
    const float W = 1280, H = 768;

    struct Placed {
        const char* frame;
        float x, y;
    };
    // Listed in the order the children are expected in, which is what tells apart the three "on"
    // and three "off" captions sharing a frame. The audio caption, for example, belongs at 0.21 *
    // 1280 = 268.8 and 0.6 * 768 = 460.8.
    const Placed pictures[] = {
        {"settings_background.png", 0, 0},          {"settings_imgtxt_audio.png", 0.21f, 0.6f},
        {"settings_imgtxt_effect.png", 0.5f, 0.6f}, {"settings_imgtxt_on.png", 0.3f, 0.45f},
        {"settings_imgtxt_off.png", 0.3f, 0.29f},   {"settings_imgtxt_on.png", 0.6f, 0.45f},
        {"settings_imgtxt_off.png", 0.6f, 0.29f},   {"settings_imgtxt_ghost.png", 0.2f, 0.07f},
        {"settings_imgtxt_on.png", 0.55f, 0.07f},   {"settings_imgtxt_off.png", 0.78f, 0.07f}};
    std::vector<engine::Sprite*> sprites;
    // The cast leaves out children that are not sprites, such as the controls menu.
    for (engine::Node* child : settings->getChildren())
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child))
            sprites.push_back(sprite);
    // Fatal on a mismatch, because the loop indexes both lists with the same counter.
    ASSERT_EQ(sprites.size(), std::size(pictures));
    for (size_t i = 0; i < sprites.size(); ++i) {
        SCOPED_TRACE(pictures[i].frame);
        EXPECT_EQ(sprites[i]->getFrameName(), pictures[i].frame);
        EXPECT_EQ(sprites[i]->getAnchorPoint(), engine::Vec2(0, 0));
        EXPECT_EQ(sprites[i]->getPosition(), engine::Vec2(pictures[i].x * W, pictures[i].y * H));
        // Keeps the pictures below the controls menu, which has z-order 5.
        EXPECT_EQ(sprites[i]->getZOrder(), 0);
    }

    struct Button {
        const engine::MenuItem* item; // null for Back, which has no field of its own
        float x, y;
    };
    // In menu order, with Back first. The ghost buttons are not among these five items, so they do
    // not belong to controlsMenu.
    const Button buttons[] = {{nullptr, 0.001f, 0.25f},
                              {settings->audioOnButton, 0.2f, 0.45f},
                              {settings->audioOffButton, 0.2f, 0.29f},
                              {settings->effectOnButton, 0.5f, 0.45f},
                              {settings->effectOffButton, 0.5f, 0.29f}};
    const auto items = settings->controlsMenu->items();
    ASSERT_EQ(items.size(), std::size(buttons));
    // With no field to compare against, Back is recognised by its frame.
    EXPECT_EQ(static_cast<engine::MenuItemImage*>(items[0])->getNormalFrameName(),
              "settings_btn_back_normal.png");
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        if (buttons[i].item) {
            EXPECT_EQ(items[i], buttons[i].item);
        }
        EXPECT_EQ(items[i]->getAnchorPoint(), engine::Vec2(0, 0));
        EXPECT_EQ(items[i]->getPosition(), engine::Vec2(buttons[i].x * W, buttons[i].y * H));
    }
    // Item positions are relative to the menu, so they are screen fractions only while the menu
    // itself sits at the origin.
    EXPECT_EQ(settings->controlsMenu->getPosition(), engine::Vec2(0, 0));
}

TEST(Settings, TheGhostPairSwitchesGhostsAtOnceAndTheNextScreenAndLaunchRememberIt) {
    GameHarness game;
    SettingsScene* settings = openSettings(game);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->ghostOnButton->getNormalFrameName(), kOn) << "ghosts are on by default";
    EXPECT_EQ(settings->ghostOffButton->getNormalFrameName(), kOff);
    const std::string savedBefore = game.savedGameText();

    const size_t mark = game.audio().calls.size();
    tapNode(game, settings->ghostOffButton);
    game.advance(1);
    // Unlike the audio and effect options, this one makes no volume call.
    EXPECT_EQ(callsSince(game, mark), std::vector<std::string>{"playEffect click.mp3"});
    // This checks the running game's own keeper; the freshly built GhostKeeper below checks what
    // was stored.
    EXPECT_FALSE(game.app()->ghosts.enabled());
    EXPECT_EQ(settings->ghostOnButton->getNormalFrameName(), kOff);
    EXPECT_EQ(settings->ghostOffButton->getNormalFrameName(), kOn);
    // Kept in the data folder at once, beside (not in) the saved game.
    EXPECT_EQ(game.savedGameText(), savedBefore);
    EXPECT_FALSE(GhostKeeper().enabled()) << "a new launch reads it back";

    // Leaving without Back, as going to the background does, keeps it too.
    engine::Director::getInstance()->replaceScene(SettingsScene::scene());
    ASSERT_TRUE(advanceUntilShown<SettingsScene>(game));
    // The screen was replaced, so the pointer is fetched again before its buttons are used.
    settings = runningLayer<SettingsScene>();
    EXPECT_EQ(settings->ghostOffButton->getNormalFrameName(), kOn);
    tapNode(game, settings->ghostOnButton);
    game.advance(1);
    EXPECT_TRUE(game.app()->ghosts.enabled());
    // Switching back on must be stored too, not just the change away from the default.
    EXPECT_TRUE(GhostKeeper().enabled());
}
