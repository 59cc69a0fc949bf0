// The player's way through the front end at every screen profile and on a window that
// matches none: both splashes with their lengths, the music start, the main menu and
// each of its buttons there and back.
#include <gtest/gtest.h>

#include <algorithm>

#include "FrontEndSupport.h"
#include "app/GameApp.h"
#include "race/GameScene.h"
#include "scenes/GarageScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/ScoresScene.h"
#include "scenes/SettingsScene.h"
#include "scenes/SplashScene.h"

using namespace frontend_test;

namespace {

// One row of the test table: a window size and the art expected on it. The tests copy rows freely,
// which is cheap and sound because the pointers refer to string literals.
struct Window {
    int width, height;
    const char* firstPicture;
    // True where the first splash is a portrait picture that has to be turned by -90 degrees to
    // fill a landscape window.
    bool firstRotated;
    const char* secondPicture;
    const char* socialButton;
    // Goes between the sheet's name and its extension: "-480x320" gives
    // "main_menu_sheet_000-480x320.plist".
    const char* sheetSuffix; // the profile's art, as every front-end sheet names it
};

const Window kWindows[] = {
    {320, 240, "Default.png", true, "splash_game_320x240.png", "fb_btn_ldpi.png", "-320x240"},
    {480, 320, "splash_ondrava_480x320.png", false, "splash_game_480x320.png", "fb_btn_mdpi.png", "-480x320"},
    {800, 480, "splash_ondrava_800x480.png", false, "splash_game_800x480.png", "fb_btn_hdpi.png", "-800x480"},
    {1024, 768, "Default-Portrait~ipad.png", true, "splash_game_1024x768.png", "fb_btn_xhdpi.png",
     "-1024x768"},
    {1280, 768, "splash_ondrava_1280x768.png", false, "splash_game_1280x768.png", "fb_btn_xhdpi.png",
     "-1280x768"},
    // Matches no profile: the 800 x 480 art, stretched by 1.0675 horizontally.
    {854, 480, "splash_ondrava_800x480.png", false, "splash_game_800x480.png", "fb_btn_hdpi.png", "-800x480"},
};

// The name becomes part of the test's name, which must be unique and hold only letters, digits and
// underscores. It is built from the size alone, so two rows of the same size would clash.
std::string windowName(const testing::TestParamInfo<Window>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// The director's clock in seconds. Only differences between two readings are used, so it does not
// matter where the clock started.
double now() {
    return engine::Director::getInstance()->getTotalTime();
}

// Advances until a scene change starts, tapping the middle of the screen every half
// second on the way; returns the time it started.
double timeOfNextSceneChange(GameHarness& game, const Window& w, float maxSeconds) {
    // The limit is counted in frames at 60 a second: 6 seconds allow 360 frames.
    for (int frame = 0; frame < int(maxSeconds * 60); ++frame) {
        // Taps fall on frames 15, 45, 75 and so on, just before the frame is advanced, so a splash
        // that could be skipped by a tap would end far too early.
        if (frame % 30 == 15)
            game.tap(w.width / 2.0f, w.height / 2.0f);
        game.advance(1);
        // Checked after each frame, so the result is exact to one frame. A change already pending
        // on entry is reported at once, so callers must let an earlier fade finish first.
        if (sceneChangePending())
            return now();
    }
    // No clock reading is negative, so callers tell a timeout from a real time by checking for a
    // value above zero.
    return -1;
}

class FrontEndJourney : public testing::TestWithParam<Window> {};

} // namespace

// Measures both splashes on the director's clock while tapping, then reads the audio log to see
// how the music was started.
TEST_P(FrontEndJourney, SplashesKeepTheirLengthsWhateverIsTappedThenTheMenuAndMusicStart) {
    const Window w = GetParam();
    HarnessOptions options;
    options.width = w.width;
    options.height = w.height;
    GameHarness game(options);

    SplashScene* first = runningLayer<SplashScene>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->firstSplash);
    ASSERT_NE(first->splash, nullptr);
    EXPECT_EQ(first->splash->getFrameName(), w.firstPicture);
    EXPECT_FLOAT_EQ(first->splash->getRotation(), w.firstRotated ? -90.0f : 0.0f);
    // The expected centre comes from the app's own size and not from the window's, since the 854 x
    // 480 window matches no profile.
    const engine::Size profile = game.app()->getSize();
    EXPECT_EQ(first->splash->getPosition(), engine::Vec2(profile.width / 2, profile.height / 2));

    const double start = now();
    // One second more than the expected length, so a splash that is a little late fails on its
    // length below and not as one that never ended.
    const double firstEnds = timeOfNextSceneChange(game, w, 6);
    ASSERT_GT(firstEnds, 0) << "the first splash never ended";
    // A tolerance of 0.025 seconds accepts an end one frame off (0.017) but not two (0.033).
    EXPECT_NEAR(firstEnds - start, 5.0, 1.5 / 60);

    // The second splash's time counts from when it comes on screen, half-way through the fade.
    SplashScene* second = nullptr;
    // Finding the layer is not enough: it must also be running, because that is the moment its
    // time starts to count. The search gives up after 60 frames.
    for (int frame = 0; frame < 60 && !(second && second->isRunning()); ++frame) {
        game.advance(1);
        second = runningLayer<SplashScene>();
    }
    ASSERT_TRUE(second && second->isRunning());
    // Read before the rest of the fade is played, so those frames count towards the second
    // splash's three seconds.
    const double secondShown = now();
    EXPECT_FALSE(second->firstSplash);
    ASSERT_NE(second->splash, nullptr);
    EXPECT_EQ(second->splash->getFrameName(), w.secondPicture);
    // Without this wait the next call would take the fade still in progress for the end of the
    // second splash.
    while (sceneChangePending())
        game.advance(1);

    const double secondEnds = timeOfNextSceneChange(game, w, 4);
    ASSERT_GT(secondEnds, 0) << "the second splash never ended";
    EXPECT_NEAR(secondEnds - secondShown, 3.0, 1.5 / 60);

    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    const auto& calls = game.audio().calls;
    const auto music = std::find(calls.begin(), calls.end(), "playBackgroundMusic bg_01.wav loop");
    ASSERT_NE(music, calls.end());
    // Guards the step back to the previous call: music - 1 is undefined when the music is the
    // first entry.
    ASSERT_NE(music, calls.begin());
    // The volume has to be set directly before the music starts, with no other audio call in
    // between.
    EXPECT_EQ(*(music - 1), "setBackgroundMusicVolume 0.3");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setEffectsVolume 0"), 0);
}

// Works through the menu in one game, so each leg must end with the menu shown again before the
// next button is tapped. The exit button comes last because it ends the director.
TEST_P(FrontEndJourney, EveryMenuButtonLeadsToItsScreenAndBack) {
    const Window w = GetParam();
    HarnessOptions options;
    options.width = w.width;
    options.height = w.height;
    GameHarness game(options);
    game.skipToMainMenu();

    MainMenuScene* menu = runningLayer<MainMenuScene>();
    ASSERT_NE(menu, nullptr);
    // Scaling happens around the anchor, so with the anchor in the corner a stretched menu grows
    // from the corner and not from its middle.
    EXPECT_EQ(menu->getAnchorPoint(), engine::Vec2(0, 0));
    const bool exact = game.app()->getGotResolution();
    // Of the six windows only the 854 wide one has no profile of its own. Its menu must carry the
    // app's stretch factors, while the others stay at scale 1.
    EXPECT_EQ(exact, w.width != 854);
    EXPECT_FLOAT_EQ(menu->getScaleX(), exact ? 1.0f : game.app()->getWidthScale());
    EXPECT_FLOAT_EQ(menu->getScaleY(), exact ? 1.0f : game.app()->getHeightScale());

    // The three race rows start a race of their own mode; leaving the app brings the menu back.
    const kGameMode modes[] = {kGameModeJuice, kGameModeTimeTrial, kGameModePractice};
    // The five row buttons share one frame name, so they are told apart by position; the same
    // index picks the expected mode.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(tapNthItem(game, "main_menu_btn_selection_normal.png", size_t(row)));
        ASSERT_TRUE(advanceUntilShown<GameScene>(game));
        EXPECT_EQ(runningLayer<GameScene>()->getMode(), modes[row]);
        // Both calls are needed and in this order: the app is sent away during the race and then
        // fetched back, which must end on the menu.
        game.app()->applicationDidEnterBackground();
        game.app()->applicationWillEnterForeground();
        ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    }

    // After the three race rows, row 3 opens the garage and row 4 the settings.
    ASSERT_TRUE(tapNthItem(game, "main_menu_btn_selection_normal.png", 3));
    ASSERT_TRUE(advanceUntilShown<GarageScene>(game));
    ASSERT_TRUE(game.tapItem("garage_btn_back_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));

    ASSERT_TRUE(tapNthItem(game, "main_menu_btn_selection_normal.png", 4));
    ASSERT_TRUE(advanceUntilShown<SettingsScene>(game));
    ASSERT_TRUE(game.tapItem("settings_btn_back_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));

    ASSERT_TRUE(game.tapItem("main_menu_btn_score_normal.png"));
    ASSERT_TRUE(advanceUntilShown<ScoresScene>(game));
    ASSERT_TRUE(game.tapItem("scores_btn_cancel_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));

    std::vector<std::string> opened;
    // Stands in for the platform's opener, so the address is recorded here instead of being
    // opened.
    engine::Platform::setUrlOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    ASSERT_TRUE(game.tapItem(w.socialButton));
    game.advance(1);
    // The opener belongs to the platform and holds a reference to the local list, so it is removed
    // before the list goes out of scope.
    engine::Platform::setUrlOpener(nullptr);
    // Comparing the whole list also catches a tap that opens the page twice.
    EXPECT_EQ(opened, std::vector<std::string>{kMorvassoSocialPageUrl});
    EXPECT_NE(runningLayer<MainMenuScene>(), nullptr);

    ASSERT_TRUE(game.tapItem("main_menu_btn_exit_normal.png"));
    game.advance(1);
    EXPECT_TRUE(engine::Director::getInstance()->isEnded());
}

// Every profile's sheets hold frames of the same names, so only the sheet list shows a
// menu or settings screen that loaded another profile's art.
TEST_P(FrontEndJourney, MenuAndSettingsLoadTheirOwnProfilesSheetAndTheMenuPreloadsTheRaceSounds) {
    const Window w = GetParam();
    HarnessOptions options;
    options.width = w.width;
    options.height = w.height;
    GameHarness game(options);
    game.skipToMainMenu();
    const std::string menuSheet = std::string("main_menu_sheet_000") + w.sheetSuffix + ".plist";
    // The whole list is compared, so a sheet left over from the splashes fails as surely as one of
    // another profile.
    EXPECT_EQ(engine::SpriteFrameCache::shared().loadedSheets(), std::vector<std::string>{menuSheet});

    const auto& calls = game.audio().calls;
    // Each effect may stand anywhere in the log; neither the order nor the number of preloads is
    // checked.
    for (const char* effect : {"click.mp3", "battery_dead.mp3", "collected_battery_01.mp3",
                               "collected_battery_02.mp3", "start.wav", "end.wav", "loop.wav"}) {
        EXPECT_NE(std::find(calls.begin(), calls.end(), std::string("preloadEffect ") + effect), calls.end())
            << effect;
    }

    ASSERT_TRUE(tapNthItem(game, "main_menu_btn_selection_normal.png", 4));
    ASSERT_TRUE(advanceUntilShown<SettingsScene>(game));
    // The menu's sheet stays loaded behind the settings, and the order of the list counts: menu
    // first, settings second.
    const std::vector<std::string> withSettings = {menuSheet, std::string("settings_sheet_000") +
                                                                  w.sheetSuffix + ".plist"};
    EXPECT_EQ(engine::SpriteFrameCache::shared().loadedSheets(), withSettings);
}

// Six windows times three tests make 18 cases, whose names end in the size, such as 854x480.
INSTANTIATE_TEST_SUITE_P(Windows, FrontEndJourney, testing::ValuesIn(kWindows), windowName);

// Checks the layout on the harness's default window, whose width of 480 is written into the
// expected edges.
TEST(MainMenu, RowButtonsSitBesideTheirTextsAndTheSocialButtonAboveTheExitButton) {
    GameHarness game;
    game.skipToMainMenu();
    MainMenuScene* menu = runningLayer<MainMenuScene>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->textItems.size(), 5u);

    std::vector<engine::Rect> texts, buttons;
    for (engine::MenuItem* text : menu->textItems) {
        const engine::Rect r = text->getBoundingBox();
        // A bounding box is in its parent's space. Its origin is moved to world space so that it
        // can be compared with the rectangles from menuItems.
        const engine::Vec2 o = text->getParent()->convertToWorldSpace(r.origin);
        texts.emplace_back(o.x, o.y, r.size.width, r.size.height);
    }
    for (const MenuItemInfo& info : game.menuItems())
        if (info.frame == "main_menu_btn_selection_normal.png")
            buttons.push_back(info.rect);
    // The loop below indexes both lists up to 4 and pairs them by position, so the count must be
    // right first.
    ASSERT_EQ(buttons.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Rows read top to bottom, each button to the right of its own text.
        if (i > 0) {
            // The y axis points up, so a lower row's top edge must lie under the bottom edge of
            // the row before it.
            EXPECT_LT(texts[i].getMaxY(), texts[i - 1].getMinY());
        }
        // Texts end at x = 432 and buttons at x = 456, whatever their own widths.
        EXPECT_FLOAT_EQ(texts[i].getMaxX(), 0.9f * 480);
        EXPECT_FLOAT_EQ(buttons[i].getMaxX(), 0.95f * 480);
        // A button's centre lies below its text's by the difference in height: for a 20 high text
        // and a 30 high button, 10 lower.
        EXPECT_FLOAT_EQ(buttons[i].getMidY(),
                        texts[i].getMidY() - (buttons[i].size.height - texts[i].size.height));
    }

    engine::Rect exit, social;
    for (const MenuItemInfo& info : game.menuItems()) {
        if (info.frame == "main_menu_btn_exit_normal.png")
            exit = info.rect;
        if (info.frame == "fb_btn_mdpi.png")
            social = info.rect;
    }
    // The rectangles start out empty, so a width of zero means that the button was not found.
    ASSERT_GT(exit.size.width, 0);
    ASSERT_GT(social.size.width, 0);
    // Centred at the exit button's width, standing on the top edge of the bottom row.
    EXPECT_FLOAT_EQ(social.getMidX(), exit.size.width);
    EXPECT_FLOAT_EQ(social.getMinY(), exit.getMaxY());
    // It covers neither button of the bottom row.
    for (const MenuItemInfo& info : game.menuItems()) {
        if (info.frame == "main_menu_btn_score_normal.png" || info.frame == "main_menu_btn_exit_normal.png") {
            // Comparing heights alone is enough: what ends at or under the social button's bottom
            // edge cannot overlap it. Touching edges are allowed.
            EXPECT_LE(info.rect.getMaxY(), social.getMinY()) << info.frame;
        }
    }
}

TEST(MainMenu, AsksForTheUserDialogEachTimeItIsBuilt) {
    GameHarness game;
    // Recording has to start before the menu is first built, or its first request would be missed.
    auto dialogs = recordDialogs();
    game.skipToMainMenu();
    auto userDialogs = [&] {
        return std::count(dialogs->calls().begin(), dialogs->calls().end(), "showScoreloopUserDialog");
    };
    EXPECT_EQ(userDialogs(), 1);
    ASSERT_TRUE(tapNthItem(game, "main_menu_btn_selection_normal.png", 4));
    ASSERT_TRUE(advanceUntilShown<SettingsScene>(game));
    ASSERT_TRUE(game.tapItem("settings_btn_back_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    EXPECT_EQ(userDialogs(), 2);
    game.app()->applicationDidEnterBackground();
    game.app()->applicationWillEnterForeground();
    game.advance(1);
    // One trip to the background and back adds two requests, taking the count from 2 to 4.
    EXPECT_EQ(userDialogs(), 4);
}

TEST(MainMenu, ScoresWithoutALeaderboardOnlyShowTheErrorDialog) {
    HarnessOptions options;
    options.leaderboard = false;
    GameHarness game(options);
    game.skipToMainMenu();
    // Recording starts only once the menu is up, so the user dialog it asks for while being built
    // stays out of the exact list checked below.
    auto dialogs = recordDialogs();
    const size_t mark = game.audio().calls.size();

    ASSERT_TRUE(game.tapItem("main_menu_btn_score_normal.png"));
    // A full second leaves time for a wrongly started scene change to show itself.
    game.advanceSeconds(1);

    EXPECT_EQ(dialogs->calls(), std::vector<std::string>{"showErrorDialog"});
    EXPECT_EQ(callsSince(game, mark), std::vector<std::string>{});
    EXPECT_NE(runningLayer<MainMenuScene>(), nullptr);
    EXPECT_FALSE(sceneChangePending());
}

TEST(MainMenu, EveryRowButtonClicksOnce) {
    GameHarness game;
    game.skipToMainMenu();
    // Marks the end of the log so far; comparing just the later calls as a whole list catches a
    // second click as well as a missing one.
    const size_t mark = game.audio().calls.size();
    ASSERT_TRUE(tapNthItem(game, "main_menu_btn_selection_normal.png", 3));
    game.advance(1);
    EXPECT_EQ(callsSince(game, mark), std::vector<std::string>{"playEffect click.mp3"});
}
