// The game's screens driven by keys: what Back, the main button and the pause key do on
// each screen and overlay, where the focus starts, the quit question, the controls page,
// the key hint of the touch-to-start prompt, and a race paused by the window losing the
// focus.
#include <gtest/gtest.h>

#include "FrontEndSupport.h"
#include "app/AppEntry.h"
#include "app/GameApp.h"
#include "overlays/GameOverLayer.h"
#include "overlays/HUDLayer.h"
#include "overlays/PauseLayer.h"
#include "race/GameScene.h"
#include "scenes/ControlsPage.h"
#include "scenes/GarageScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/ScoresScene.h"
#include "scenes/SettingsScene.h"

using engine::Navigator;
using engine::NavKey;
using frontend_test::advanceUntilShown;
using frontend_test::runningLayer;

namespace {

// Keys are played as a host plays them: with the platform saying keys exist.
class KeysOn {
  public:
    // Must be declared before the GameHarness: the game is then built with keys already on, and is
    // destroyed before they are switched off again.
    KeysOn() { engine::Platform::setKeyControls(true); }
    ~KeysOn() {
        // The flag and the navigator are shared by the whole process, so both are put back;
        // otherwise the next test would start with keys on or with a stale focus.
        engine::Platform::setKeyControls(false);
        Navigator::shared().reset();
    }
};

// Gives an empty string when nothing has the focus or the item is not an image button, so a
// comparison fails with a readable message instead of a crash.
std::string focusedFrame() {
    auto* image = dynamic_cast<engine::MenuItemImage*>(Navigator::shared().focusedItem());
    return image ? image->getNormalFrameName() : std::string();
}

// Overlays are siblings of the race layer, not its children, so the search goes through the race's
// parent. Returns null when there is no race, when the race is not in a scene, or when no overlay
// of type T is up.
template <class T> T* overlayOfRace() {
    GameScene* race = GameScene::sharedScene();
    if (!race || !race->getParent())
        return nullptr;
    for (engine::Node* child : race->getParent()->getChildren())
        if (auto* overlay = dynamic_cast<T*>(child))
            return overlay;
    return nullptr;
}

// Plays one frame after the key, so that what the key caused can be seen by the checks that
// follow.
void key(GameHarness& game, NavKey k) {
    Navigator::shared().handleKey(k);
    game.advance(1);
}

} // namespace

// Back opens the question and Back closes it again; the second press must neither quit nor leave
// the menu without a focus.
TEST(KeyNavigation, MainMenuBackAsksBeforeQuittingAndBackAgainStays) {
    KeysOn keys;
    GameHarness game;
    game.skipToMainMenu();
    key(game, NavKey::Back);
    auto* menu = runningLayer<MainMenuScene>();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->getChildByTag(MainMenuScene::kQuitDialogTag), nullptr);
    EXPECT_EQ(focusedFrame(), "main_menu_btn_quit_no_normal.png") << "staying is the default answer";
    // The menu under the question takes no touches while it is up.
    for (const MenuItemInfo& item : game.menuItems())
        EXPECT_NE(item.frame, "main_menu_btn_selection_normal.png");
    key(game, NavKey::Back);
    EXPECT_EQ(menu->getChildByTag(MainMenuScene::kQuitDialogTag), nullptr);
    EXPECT_FALSE(engine::Director::getInstance()->isEnded());
    // The rows share this frame name, so this shows that the focus is back on a row button, not on
    // which one.
    EXPECT_EQ(focusedFrame(), "main_menu_btn_selection_normal.png");
}

TEST(KeyNavigation, AnsweringQuitEndsTheGame) {
    KeysOn keys;
    GameHarness game;
    game.skipToMainMenu();
    key(game, NavKey::Back);
    key(game, NavKey::Left); // from "stay" to "quit"
    ASSERT_EQ(focusedFrame(), "main_menu_btn_quit_yes_normal.png");
    // Sent directly and not through key(), because the director must have ended before another
    // frame is played.
    Navigator::shared().handleKey(NavKey::Activate);
    EXPECT_TRUE(engine::Director::getInstance()->isEnded());
}

TEST(KeyNavigation, MainMenuRowsTakeTheFocusInOrderAndEnterOpensThem) {
    KeysOn keys;
    GameHarness game;
    game.skipToMainMenu();
    key(game, NavKey::Down); // the first key only shows the focus, on the first race mode
    auto* menu = runningLayer<MainMenuScene>();
    ASSERT_NE(menu, nullptr);
    // Kept to compare the focus ring with the button's own size.
    engine::MenuItem* juice = Navigator::shared().focusedItem();
    ASSERT_NE(juice, nullptr);
    // The ring takes in the row's caption, left of the button.
    const engine::Rect ring = Navigator::screenRect(juice);
    const engine::Rect caption = Navigator::screenRect(menu->textItems[0]);
    // One unit of slack for rounding.
    EXPECT_LE(ring.getMinX(), caption.getMinX() + 1);
    // The button alone could not make the ring this wide, so the caption must be part of it.
    EXPECT_GT(ring.size.width, 3 * juice->getContentSize().width);
    // The first Down put the focus on row 0, so three more reach row 3, the garage.
    for (int i = 0; i < 3; ++i)
        key(game, NavKey::Down);
    key(game, NavKey::Activate);
    EXPECT_TRUE(advanceUntilShown<GarageScene>(game));
}

struct BackCase {
    const char* screen;
    const char* expected; // the layer class running afterwards
};

class KeyBack : public ::testing::TestWithParam<BackCase> {};

// Each screen is put up directly, without going through the menu's buttons, so only the Back key
// is under test.
TEST_P(KeyBack, BackLeavesForTheMainMenu) {
    KeysOn keys;
    GameHarness game;
    game.skipToMainMenu();
    const std::string screen = GetParam().screen;
    // A std::string is compared here, so the text counts and not the pointer. A name other than
    // garage or scores falls through to the settings.
    engine::Director::getInstance()->replaceScene(screen == "garage"   ? GarageScene::scene()
                                                  : screen == "scores" ? ScoresScene::scene()
                                                                       : SettingsScene::scene());
    // The new scene has to be running before the key arrives, or the key would go to the menu.
    game.advance(2);
    key(game, NavKey::Back);
    EXPECT_TRUE(advanceUntilShown<MainMenuScene>(game)) << screen;
}

INSTANTIATE_TEST_SUITE_P(Screens, KeyBack,
                         ::testing::Values(BackCase{"garage", "MainMenuScene"},
                                           BackCase{"settings", "MainMenuScene"},
                                           BackCase{"scores", "MainMenuScene"}),
                         [](const ::testing::TestParamInfo<BackCase>& info) {
                             // Used as the end of the test's name, so a screen name must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.screen);
                         });

// Changes an option with keys, leaves with Back and then looks in the saved text, which shows that
// Back stores the settings as well as closing the screen.
TEST(KeyNavigation, SettingsBackSavesLikeItsBackButton) {
    KeysOn keys;
    GameHarness game;
    game.skipToMainMenu();
    engine::Director::getInstance()->replaceScene(SettingsScene::scene());
    game.advance(2);
    key(game, NavKey::Down); // shows the focus on the music option in force: on
    EXPECT_EQ(Navigator::shared().focusedItem(), runningLayer<SettingsScene>()->audioOnButton);
    key(game, NavKey::Down);
    key(game, NavKey::Activate); // music off
    // The app's setting changes as soon as the option is chosen, before anything is saved.
    EXPECT_FALSE(game.app()->settingAudio);
    key(game, NavKey::Back);
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    EXPECT_NE(game.savedGameText().find("\n0\n1\n0"), std::string::npos) << game.savedGameText();
}

TEST(KeyNavigation, TheControlsPageOpensFromSettingsAndBackClosesIt) {
    KeysOn keys;
    GameHarness game;
    game.skipToMainMenu();
    engine::Director::getInstance()->replaceScene(SettingsScene::scene());
    game.advance(2);
    // Kept so that the check after Back can tell this very screen from a newly built one.
    auto* settings = runningLayer<SettingsScene>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(game.tapItem("settings_btn_controls_normal.png"));
    game.advance(1);
    ASSERT_NE(settings->getChildByTag(ControlsPage::kTag), nullptr);
    // Only the page's own button can be pressed while it is up.
    const std::vector<MenuItemInfo> items = game.menuItems();
    // One item in total means that the settings' own buttons are out of reach under the page.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].frame, "settings_controls_btn_back_normal.png");
    key(game, NavKey::Back);
    EXPECT_EQ(settings->getChildByTag(ControlsPage::kTag), nullptr);
    EXPECT_EQ(runningLayer<SettingsScene>(), settings) << "back on the settings, not the menu";
    // The settings' own buttons can be pressed again once the page is gone.
    EXPECT_GT(game.menuItems().size(), 1u);
}

// Relies on KeysOn having switched the keys off at the end of earlier tests, as it sets nothing
// itself.
TEST(KeyNavigation, WithoutKeysTheSettingsAndThePromptStayAsOnThePhone) {
    GameHarness game; // no host said keys exist
    game.skipToMainMenu();
    engine::Director::getInstance()->replaceScene(SettingsScene::scene());
    game.advance(2);
    // tapItem reports false when there is no such button to tap, so the controls page cannot be
    // reached.
    EXPECT_FALSE(game.tapItem("settings_btn_controls_normal.png"));
    game.startRace(kGameModeJuice);
    EXPECT_NE(game.findByTag(HUDLayer::kTouchToStartTag), nullptr);
    EXPECT_EQ(game.findByTag(HUDLayer::kKeysToStartTag), nullptr);
}

// Plays one race through start, pause, resume and restart, so each step depends on the state left
// by the one before.
TEST(KeyNavigation, TheRaceStartsPausesAndResumesWithKeys) {
    KeysOn keys;
    GameHarness game;
    game.skipToMainMenu();
    GameScene* race = game.startRace(kGameModeJuice);
    ASSERT_NE(race, nullptr);
    EXPECT_NE(game.findByTag(HUDLayer::kKeysToStartTag), nullptr) << "the prompt names the keys";
    key(game, NavKey::Activate);
    EXPECT_TRUE(race->isRaceStarted());
    EXPECT_EQ(game.findByTag(HUDLayer::kKeysToStartTag), nullptr);
    EXPECT_EQ(Navigator::shared().focusedItem(), nullptr)
        << "the display's pause button never takes the focus";

    // In a running race Back pauses; on the pause overlay the same key resumes.
    key(game, NavKey::Back);
    ASSERT_NE(overlayOfRace<PauseLayer>(), nullptr);
    EXPECT_EQ(focusedFrame(), "pause_btn_resume_normal.png");
    key(game, NavKey::Back);
    EXPECT_EQ(overlayOfRace<PauseLayer>(), nullptr);
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
    // Resuming must carry on with the same race object, while the restart further down must put a
    // new one in its place.
    EXPECT_EQ(game.race(), race);

    key(game, NavKey::Pause);
    ASSERT_NE(overlayOfRace<PauseLayer>(), nullptr);
    key(game, NavKey::Down); // resume -> restart
    EXPECT_EQ(focusedFrame(), "pause_btn_restart_normal.png");
    key(game, NavKey::Activate);
    // Gives the restart time to replace the scene before the new race is looked up.
    game.advanceSeconds(1);
    ASSERT_NE(game.race(), nullptr);
    EXPECT_NE(game.race(), race);
    // The restarted race waits for its own start and does not run on from the old one.
    EXPECT_FALSE(game.race()->isRaceStarted());
}

TEST(KeyNavigation, GameOverBackGoesToTheMainMenuAndEnterRacesAgain) {
    // The two keys lead away from the same overlay, so each gets a new game of its own, built
    // inside the loop.
    for (NavKey k : {NavKey::Back, NavKey::Activate}) {
        KeysOn keys;
        GameHarness game;
        game.skipToMainMenu();
        GameScene* race = game.startRace(kGameModeTimeTrial);
        // Starts the race, which is then ended by hand instead of being driven to its end.
        key(game, NavKey::Activate);
        race->gameOver();
        game.advance(1);
        ASSERT_NE(overlayOfRace<GameOverLayer>(), nullptr);
        EXPECT_EQ(focusedFrame(), "game_over_btn_accept_normal.png");
        key(game, NavKey::Pause); // a finished race cannot be paused
        EXPECT_EQ(overlayOfRace<PauseLayer>(), nullptr);
        key(game, k);
        if (k == NavKey::Back) {
            EXPECT_TRUE(advanceUntilShown<MainMenuScene>(game));
            // Leaving for the menu puts the level back to 1 and clears the score of the race.
            EXPECT_EQ(game.app()->getLevel(), 1);
            EXPECT_EQ(game.app()->getTmpScore(), 0);
        } else {
            game.advanceSeconds(1);
            ASSERT_NE(game.race(), nullptr);
            // Racing again keeps the mode that was just played.
            EXPECT_EQ(game.race()->getMode(), kGameModeTimeTrial);
        }
    }
}

TEST(KeyNavigation, GarageDialogKeepsTheFocusAndBackCancelsIt) {
    KeysOn keys;
    HarnessOptions options;
    // Starts with 5000 in money, enough for the part bought below, which costs 2000 and leaves
    // 3000.
    options.savedGame = frontend_test::savedGame(5000);
    GameHarness game(options);
    game.skipToMainMenu();
    engine::Director::getInstance()->replaceScene(GarageScene::scene());
    game.advance(2);
    key(game, NavKey::Right); // shows the focus on the back button
    EXPECT_EQ(focusedFrame(), "garage_btn_back_normal.png");
    // The first Right only showed the focus on the back button; two more reach the second engine's
    // price.
    key(game, NavKey::Right);
    key(game, NavKey::Right);
    ASSERT_EQ(focusedFrame(), "garage_engine_2_price_normal.png");
    key(game, NavKey::Activate);
    auto* garage = runningLayer<GarageScene>();
    ASSERT_NE(garage->getChildByTag(GarageScene::kDialogTag), nullptr);
    EXPECT_EQ(focusedFrame(), "garage_btn_accept_normal.png");
    key(game, NavKey::Up); // nothing but the dialog's buttons
    key(game, NavKey::Left);
    // The dialog's buttons start with this prefix, while the parts behind it, such as
    // garage_engine_2_price, do not.
    EXPECT_NE(focusedFrame().find("garage_btn_"), std::string::npos);
    key(game, NavKey::Back);
    EXPECT_EQ(garage->getChildByTag(GarageScene::kDialogTag), nullptr);
    // Cancelling leaves the same garage in place; only a purchase builds it anew.
    EXPECT_EQ(runningLayer<GarageScene>(), garage);

    // Bought with keys: the rebuilt garage keeps the focus on the part just fitted.
    key(game, NavKey::Activate);
    key(game, NavKey::Activate);
    // The array counts from zero, so engine 2 is at index 1.
    EXPECT_TRUE(game.app()->purchasedEngines[1]);
    EXPECT_EQ(game.app()->totalMoney, 3000);
    game.advanceSeconds(0.5f);
    // A different object shows that the garage was rebuilt, so the focus checked next was set anew
    // and did not merely stay where it was.
    ASSERT_NE(runningLayer<GarageScene>(), garage);
    EXPECT_EQ(focusedFrame(), "garage_engine_2_inUse_normal.png");
}

// Runs without keys, since the loss of the window's focus must pause a race on a host without them
// too.
TEST(FocusLoss, ARaceIsPausedAndKeptAndStaysPausedWhenTheFocusComesBack) {
    GameHarness game;
    game.skipToMainMenu();
    GameScene* race = game.startRace(kGameModeJuice);
    game.tap(240, 160); // started
    game.advance(30);
    const std::string before = game.dumpJson();
    morvassoFocusLost();
    game.advance(1);
    ASSERT_NE(overlayOfRace<PauseLayer>(), nullptr);
    EXPECT_TRUE(engine::Director::getInstance()->isPaused());
    morvassoFocusLost(); // the host repeats it while away: still one overlay
    game.advance(60);
    // Counted by hand because overlayOfRace stops at the first match and would not notice a second
    // overlay.
    int overlays = 0;
    for (engine::Node* child : race->getParent()->getChildren())
        overlays += dynamic_cast<PauseLayer*>(child) != nullptr;
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(game.race(), race) << "the race is kept";
    EXPECT_EQ(game.app()->getLevel(), 1);
    EXPECT_TRUE(game.tapItem("pause_btn_resume_normal.png"));
    // One frame for the resume to take effect before the director is asked.
    game.advance(1);
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
}

// Covers the two states in which losing the focus must not pause: no race at all, and a race that
// is already over.
TEST(FocusLoss, MenusAndFinishedRacesAreLeftAsTheyAre) {
    GameHarness game;
    game.skipToMainMenu();
    morvassoFocusLost();
    game.advance(1);
    EXPECT_EQ(game.runningLayerClass(), "MainMenuScene");
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
    GameScene* race = game.startRace(kGameModeTimeTrial);
    game.tap(240, 160);
    // The race is started first and then ended, so the game over overlay is up when the focus
    // goes.
    race->gameOver();
    game.advance(1);
    morvassoFocusLost();
    game.advance(1);
    EXPECT_EQ(overlayOfRace<PauseLayer>(), nullptr);
    // The game over overlay must still be there, neither replaced nor covered by a pause.
    EXPECT_NE(overlayOfRace<GameOverLayer>(), nullptr);
}
