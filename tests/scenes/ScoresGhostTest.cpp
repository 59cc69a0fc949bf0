// Racing a board entry's run: where the board keeps runs, a row is a button that makes its
// entry's run the ghost of the mode's next races, remembered until the row is picked again;
// a run that cannot be used is refused with the error dialog and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "FrontEndSupport.h"
#include "app/GameApp.h"
#include "ghost/GhostFile.h"
#include "ghost/GhostKeeper.h"
#include "ghost/GhostRun.h"
#include "race/GameScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/ScoresScene.h"

using namespace frontend_test;

namespace {

// A short run whose car sits at x, so that each run is told apart by where its ghost is.
GhostTrack runAt(float x, kGameMode mode = kGameModeJuice, int width = 480, int height = 320) {
    GhostTrack t;
    t.version = GhostFile::gameVersion();
    t.mode = mode;
    t.width = width;
    t.height = height;
    GhostFrame f;
    f.chassis = {x, 200, 0};
    f.backWheel = {x - 20, 190, 0};
    f.frontWheel = {x + 20, 190, 0};
    t.levels.push_back(std::vector<GhostFrame>(20, f));
    return t;
}

struct Board {
    std::shared_ptr<ScriptedLeaderboard> leaderboard;
    std::shared_ptr<RecordingHostDialogs> dialogs;
};

// From the main menu, as the player opens it; the first time the game is launched first.
ScoresScene* openBoard(GameHarness& game, Board& board, bool keepsRaces = true) {
    if (!board.leaderboard) {
        game.skipToMainMenu();
        board.leaderboard = ScriptedLeaderboard::install();
        board.leaderboard->boards[0] = ScriptedLeaderboard::entries(3, 0);
        board.leaderboard->keepsRaces = keepsRaces;
        board.dialogs = recordDialogs();
    } else {
        // As the pause overlay's menu button leaves a race.
        engine::Director::getInstance()->resume();
        engine::Director::getInstance()->replaceScene(MainMenuScene::scene());
        if (!advanceUntilShown<MainMenuScene>(game))
            return nullptr;
    }
    if (!game.tapItem("main_menu_btn_score_normal.png") || !advanceUntilShown<ScoresScene>(game))
        return nullptr;
    game.advance(2);
    return runningLayer<ScoresScene>();
}

// The row's name shows the picked colour.
bool marked(ScoresScene* scores, int row) {
    const engine::Color3B name = scores->getChildByTag(100 + row)->getColor();
    const engine::Color3B score = scores->getChildByTag(200 + row)->getColor();
    const bool white = name.r == 255 && name.g == 255 && name.b == 255;
    return !white && name.r == score.r && name.g == score.g && name.b == score.b;
}

engine::Menu* rowsMenu(ScoresScene* scores) {
    return dynamic_cast<engine::Menu*>(scores->getChildByTag(ScoresScene::kRowsMenuTag));
}

float ghostXInANewRace(GameHarness& game) {
    GameScene* race = game.startRace(kGameModeJuice);
    const GhostCar* ghost = race->getGhostRun()->ghost();
    const float x = ghost ? ghost->chassisPose().x : -1;
    race->pauseGame(); // left through the pause overlay, as a player leaves a race
    return x;
}

} // namespace

TEST(ScoresGhost, ARowPicksItsRunForTheModesRacesUntilItIsPickedAgain) {
    GameHarness game;
    std::string error;
    ASSERT_TRUE(GhostFile::save(runAt(111),
                                game.dataDir() + "/" + GhostFile::fileName(kGameModeJuice, 480, 320), error));
    Board board;
    ScoresScene* scores = openBoard(game, board);
    ASSERT_NE(scores, nullptr);
    board.leaderboard->races[0][2] = GhostFile::encode(runAt(222));
    engine::Menu* rows = rowsMenu(scores);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->items().size(), 3u);

    board.dialogs->clear();
    tapNode(game, rows->items()[1]);
    game.advance(3);
    EXPECT_EQ(board.leaderboard->requestedRaces, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(board.dialogs->calls(), (std::vector<std::string>{"showProgressDialog", "hideProgressDialog"}));
    EXPECT_EQ(game.app()->ghosts.pickedName(kGameModeJuice, 480, 320), "driver2");
    EXPECT_TRUE(marked(scores, 1));
    EXPECT_FALSE(marked(scores, 0));
    EXPECT_EQ(GhostKeeper().pickedName(kGameModeJuice, 480, 320), "driver2") << "kept in the data folder";
    // Only the juice board's pick: the time trial keeps the player's own.
    EXPECT_EQ(game.app()->ghosts.pickedName(kGameModeTimeTrial, 480, 320), "");

    EXPECT_FLOAT_EQ(ghostXInANewRace(game), 222);
    EXPECT_FLOAT_EQ(ghostXInANewRace(game), 222) << "and the race after";

    // Picked again, on a board opened anew: the own best is back.
    scores = openBoard(game, board);
    ASSERT_NE(scores, nullptr);
    EXPECT_TRUE(marked(scores, 1)) << "the pick shows on a new board";
    tapNode(game, rowsMenu(scores)->items()[1]);
    game.advance(3);
    EXPECT_EQ(game.app()->ghosts.pickedName(kGameModeJuice, 480, 320), "");
    EXPECT_FALSE(marked(scores, 1));
    EXPECT_FALSE(std::filesystem::exists(game.dataDir() + "/" +
                                         GhostKeeper::boardRunFileName(kGameModeJuice, 480, 320)));
    EXPECT_FLOAT_EQ(ghostXInANewRace(game), 111);
}

TEST(ScoresGhost, ARunThatCannotBeRacedIsRefusedWithTheErrorDialogAndChangesNothing) {
    std::string damaged = GhostFile::encode(runAt(300));
    damaged[damaged.size() / 2] ^= 4;
    struct Case {
        const char* what;
        bool answered;
        std::string race;
        const char* logged;
    };
    const Case cases[] = {
        {"no run behind the entry", false, "", "the board sent no run"},
        {"damaged on the way", true, damaged, "checksum"},
        {"driven at another window size", true, GhostFile::encode(runAt(300, kGameModeJuice, 800, 480)),
         "driven at 800x480"},
        {"a run of the other mode", true, GhostFile::encode(runAt(300, kGameModeTimeTrial)), "another mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameHarness game;
        Board board;
        ScoresScene* scores = openBoard(game, board);
        ASSERT_NE(scores, nullptr);
        if (c.answered)
            board.leaderboard->races[0][1] = c.race;
        board.dialogs->clear();
        game.clearLogs();
        tapNode(game, rowsMenu(scores)->items()[0]);
        game.advance(3);
        EXPECT_EQ(board.dialogs->calls(),
                  (std::vector<std::string>{"showProgressDialog", "hideProgressDialog", "showErrorDialog"}));
        EXPECT_TRUE(game.logged(c.logged));
        EXPECT_EQ(game.app()->ghosts.pickedName(kGameModeJuice, 480, 320), "");
        EXPECT_FALSE(std::filesystem::exists(game.dataDir() + "/" +
                                             GhostKeeper::boardRunFileName(kGameModeJuice, 480, 320)));
    }
}

TEST(ScoresGhost, ABoardThatKeepsNoRunsHasNoRowButtons) {
    GameHarness game;
    Board board;
    ScoresScene* scores = openBoard(game, board, false);
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(rowsMenu(scores), nullptr);
}

TEST(ScoresGhost, OnTheDesktopTheKeysReachTheRowsAndPickWithTheMainButton) {
    // Keys as a desktop host has them, for this test only.
    struct KeysOn {
        KeysOn() { engine::Platform::setKeyControls(true); }
        ~KeysOn() {
            engine::Platform::setKeyControls(false);
            engine::Navigator::shared().reset();
        }
    } keysOn;
    GameHarness game;
    Board board;
    ScoresScene* scores = openBoard(game, board);
    ASSERT_NE(scores, nullptr);
    board.leaderboard->races[0][1] = GhostFile::encode(runAt(333));
    engine::MenuItem* top = rowsMenu(scores)->items()[0];
    engine::Navigator& keys = engine::Navigator::shared();
    for (int i = 0; i < 8 && keys.focusedItem() != top; ++i) {
        keys.handleKey(engine::NavKey::Up);
        game.advance(1);
    }
    ASSERT_EQ(keys.focusedItem(), top) << "the focus reaches the top row";
    keys.handleKey(engine::NavKey::Activate);
    game.advance(3);
    EXPECT_EQ(game.app()->ghosts.pickedName(kGameModeJuice, 480, 320), "driver1");
    EXPECT_TRUE(marked(scores, 0));
}
