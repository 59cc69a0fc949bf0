// The application object driven through the real launch: saved progress, lifecycle
// events, the second surface creation and the sound path.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameHarness.h"
#include "app/AppEntry.h"
#include "app/GameApp.h"

namespace {

// Each test builds a GameHarness, which launches the game in its constructor, and then compares
// the application object's fields, the log, the saved-game text and the recorded audio calls with
// expected values. Anything that must shape the launch, such as a saved game or a window size,
// therefore goes in through HarnessOptions beforehand. The director is reached through a
// process-wide getInstance, so the harness's scope decides how long one game lasts. Logs and audio
// calls pile up from the launch on, which is why tests clear them before the event they examine.
bool hasCall(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(GameAppLaunch, FirstLaunchWritesAndLoadsTheNewFileValues) {
    GameHarness h;
    // Twelve lines without a final newline, in this order: current engine, current tires, money,
    // best score, time trial best score, ownership of engines 1 and 2, ownership of tires 1 and 2,
    // audio, effects, profile flag. Ownership of index 0 has no line.
    EXPECT_EQ(h.savedGameText(), "0\n0\n0\n0\n0\n0\n0\n0\n0\n1\n1\n0");
    GameApp* app = h.app();
    // Fatal on purpose: the lines below dereference the pointer.
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->currentEngine, 0);
    EXPECT_EQ(app->totalMoney, 0);
    EXPECT_TRUE(app->purchasedEngines[0]);
    EXPECT_FALSE(app->purchasedEngines[1]);
    EXPECT_TRUE(app->settingAudio);
    EXPECT_TRUE(app->settingEffect);
    EXPECT_EQ(app->getLevel(), 1);
    EXPECT_EQ(app->getTmpScore(), 0);
    EXPECT_FALSE(app->inGameScene);
    EXPECT_TRUE(h.logged("GameApp :: applicationDidFinishLaunching"));
    EXPECT_TRUE(h.logged("Morvasso: Saving default data..."));
    EXPECT_DOUBLE_EQ(engine::Director::getInstance()->getAnimationInterval(), 1.0 / 60);
}

TEST(GameAppLaunch, LaunchRunsTheSplash) {
    GameHarness h;
    h.advance(1);
    EXPECT_EQ(h.runningLayerClass(), "SplashScene");
}

TEST(GameAppLaunch, SavedProgressIsLoadedAndBooleansAreNormalisedOnSave) {
    HarnessOptions o;
    // The 2s in the boolean places are deliberate. Loading must take any of them as true, as with
    // engine 1 here, while the 2 on the first line stays a plain engine index.
    o.savedGame = "2\n1\n500\n8000\n6000\n2\n0\n2\n2\n0\n2\n1";
    GameHarness h(o);
    GameApp* app = h.app();
    EXPECT_EQ(app->currentEngine, 2);
    EXPECT_EQ(app->currentTires, 1);
    EXPECT_EQ(app->totalMoney, 500);
    EXPECT_EQ(app->maxscore, 8000);
    EXPECT_EQ(app->timeTrialMaxScore, 6000);
    EXPECT_TRUE(app->purchasedEngines[1]);
    EXPECT_FALSE(app->purchasedEngines[2]);
    EXPECT_TRUE(app->purchasedTires[1]);
    EXPECT_TRUE(app->purchasedTires[2]);
    EXPECT_FALSE(app->settingAudio);
    EXPECT_TRUE(app->settingEffect);
    EXPECT_EQ(app->isProfileUpdated, 1);
    app->saveGame(false, false);
    // Booleans come back as 0 or 1, so the sixth line changes from 2 to 1, while the leading
    // engine index keeps its 2.
    EXPECT_EQ(h.savedGameText(), "2\n1\n500\n8000\n6000\n1\n0\n1\n1\n0\n1\n1");
}

TEST(GameAppLaunch, TheFreeEngineAndTiresAreOwnedAfterEveryLoad) {
    GameHarness h;
    GameApp* app = h.app();
    // These four fields are spoiled in memory first. None has a line in the saved text, so
    // loadGame must set them itself; without the spoiling, the checks would pass on values left
    // from the launch.
    app->purchasedEngines[0] = false;
    app->purchasedTires[0] = false;
    app->level = 3;
    app->tmpScore = 999;
    app->loadGame();
    EXPECT_TRUE(app->purchasedEngines[0]);
    EXPECT_TRUE(app->purchasedTires[0]);
    EXPECT_EQ(app->level, 1);
    EXPECT_EQ(app->tmpScore, 0);
}

TEST(GameAppLaunch, WindowSizeChoosesTheProfile) {
    HarnessOptions o;
    o.width = 854;
    o.height = 480;
    GameHarness h(o);
    // False here, whereas a 480 x 320 window gives true: 854 x 480 is served by the 800-wide
    // profile instead of an exact match.
    EXPECT_FALSE(h.app()->getGotResolution());
    EXPECT_EQ(h.app()->getSize().width, 800);
    // Window width over profile width: 854 / 800 = 1.0675.
    EXPECT_FLOAT_EQ(h.app()->getWidthScale(), 1.0675f);
    EXPECT_FLOAT_EQ(h.app()->getPTM_RATIO(), 51.7f);
}

TEST(GameAppSurface, ASecondSurfaceOnlyReloadsTextures) {
    GameHarness h;
    h.advance(3);
    GameApp* app = h.app();
    // Changed in memory and not saved, so the value tells two mistakes apart: a reload of the
    // saved game would bring back 0, and an unwanted save would put 31 into the file.
    app->totalMoney = 31;
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = director->getRunningScene();
    auto* renderer = dynamic_cast<engine::NullRenderer*>(director->getRenderer());
    ASSERT_NE(renderer, nullptr);
    // The count is taken as a baseline because the check concerns the difference made by the
    // second surface, not the total since launch.
    const int reloads = renderer->reloadCount();
    const std::string saved = h.savedGameText();
    // The first launch logged applicationDidFinishLaunching as well. Without clearing, the last
    // check of this test would find that old line.
    h.clearLogs();

    morvassoSurfaceCreated(1024, 768);

    EXPECT_EQ(renderer->reloadCount(), reloads + 1);
    EXPECT_EQ(h.app(), app);
    EXPECT_EQ(director->getRunningScene(), scene);
    // No scene is queued either, so the running one is not about to be replaced on the next frame.
    EXPECT_EQ(director->getNextScene(), nullptr);
    EXPECT_EQ(app->totalMoney, 31);
    EXPECT_EQ(director->getWinSize().width, 480) << "the view keeps its size";
    EXPECT_EQ(h.savedGameText(), saved);
    EXPECT_FALSE(h.logged("applicationDidFinishLaunching"));
}

TEST(GameAppLifecycle, BackgroundDuringARaceAbandonsItForTheMainMenu) {
    GameHarness h;
    h.skipToMainMenu();
    ASSERT_NE(h.startRace(kGameModeJuice), nullptr);
    // Level and score are moved away from 1 and 0, the values they must return to, so that the
    // reset can be seen.
    h.app()->setLevel(3);
    h.app()->setTmpScore(1200);
    const int money = h.app()->totalMoney;
    const std::string saved = h.savedGameText();
    // Music calls made while reaching the race are dropped, leaving those caused by the lifecycle
    // events.
    h.audio().calls.clear();

    h.app()->applicationDidEnterBackground();
    EXPECT_EQ(h.app()->getLevel(), 1);
    EXPECT_EQ(h.app()->getTmpScore(), 0);
    EXPECT_TRUE(engine::Director::getInstance()->isPaused());
    EXPECT_TRUE(hasCall(h.audio().calls, "pauseBackgroundMusic"));
    h.advance(2); // the swap happens even with the clock stopped
    EXPECT_EQ(h.runningLayerClass(), "MainMenuScene");
    EXPECT_EQ(h.race(), nullptr);

    h.app()->applicationWillEnterForeground();
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
    EXPECT_TRUE(hasCall(h.audio().calls, "resumeBackgroundMusic"));
    // More frames after the resume would expose a late return to the race or a delayed payment.
    h.advance(2);
    EXPECT_EQ(h.runningLayerClass(), "MainMenuScene");
    EXPECT_EQ(h.app()->getLevel(), 1);
    EXPECT_EQ(h.app()->getTmpScore(), 0);
    EXPECT_EQ(h.app()->totalMoney, money) << "nothing of the race is paid";
    EXPECT_EQ(h.savedGameText(), saved) << "nothing of the race is saved";
}

TEST(GameAppSound, EffectsPlayEvenWhenTheSettingIsOff) {
    GameHarness h;
    h.app()->settingEffect = false;
    h.audio().calls.clear();
    h.app()->playEffect("click.mp3");
    // The whole list is compared, so a second or different audio call would fail too.
    EXPECT_EQ(h.audio().calls, std::vector<std::string>{"playEffect click.mp3"});
}

TEST(GameAppExit, KillGameEndsTheDirector) {
    GameHarness h;
    h.app()->killGame();
    EXPECT_TRUE(engine::Director::getInstance()->isEnded());
}

TEST(GameAppRestart, EachHarnessStartsAFreshGame) {
    {
        // The inner scope destroys the first harness before the next is built. It saves 55 and
        // runs 5 frames, so the 0 money and 0 frames expected afterwards prove that neither the
        // file nor the director's counter carries over.
        GameHarness h;
        h.app()->totalMoney = 55;
        h.app()->saveGame(false, false);
        h.advance(5);
    }
    EXPECT_EQ(GameApp::sharedDelegate(), nullptr);
    GameHarness h;
    EXPECT_EQ(h.app()->totalMoney, 0) << "a new data folder, a new saved game";
    EXPECT_TRUE(h.logged("GameApp :: applicationDidFinishLaunching"));
    EXPECT_EQ(engine::Director::getInstance()->getTotalFrames(), 0u);
}

} // namespace
