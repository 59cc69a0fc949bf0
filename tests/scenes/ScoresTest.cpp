// The scores board with a leaderboard whose answers the test sets: rows per profile,
// the score format, the mode switch, failures, and answers that come too late.
#include <gtest/gtest.h>

#include "FrontEndSupport.h"
#include "app/GameApp.h"
#include "online/ScoreloopClient.h"
#include "scenes/MainMenuScene.h"
#include "scenes/ScoresScene.h"

using namespace frontend_test;

namespace {

struct Board {
    std::shared_ptr<ScriptedLeaderboard> leaderboard;
    std::shared_ptr<RecordingHostDialogs> dialogs;
};

// Installs the scripted leaderboard, then opens the board from the main menu.
ScoresScene* openScores(GameHarness& game, Board& board, const std::vector<LeaderboardEntry>& juice,
                        const std::vector<LeaderboardEntry>& timeTrial = {}) {
    game.skipToMainMenu();
    board.leaderboard = ScriptedLeaderboard::install();
    board.leaderboard->boards[0] = juice;
    board.leaderboard->boards[1] = timeTrial;
    board.dialogs = recordDialogs();
    if (!game.tapItem("main_menu_btn_score_normal.png"))
        return nullptr;
    if (!advanceUntilShown<ScoresScene>(game))
        return nullptr;
    game.advance(2); // the answer of the first request
    return runningLayer<ScoresScene>();
}

std::vector<std::string> rowTexts(ScoresScene* scores, int tagBase) {
    std::vector<std::string> texts;
    for (int j = 0; j < 20; ++j)
        if (auto* label = dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(tagBase + j)))
            texts.push_back(label->getString());
    return texts;
}

struct RowsCase {
    int width, height;
    int entries;
    size_t rows;
    float fontSize;
};

class ScoresRows : public testing::TestWithParam<RowsCase> {};

} // namespace

TEST_P(ScoresRows, ShowAsManyRowsAsTheProfileAllows) {
    const RowsCase& c = GetParam();
    HarnessOptions options;
    options.width = c.width;
    options.height = c.height;
    GameHarness game(options);
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(c.entries));
    ASSERT_NE(scores, nullptr);

    const auto names = rowTexts(scores, 100);
    ASSERT_EQ(names.size(), c.rows);
    EXPECT_EQ(rowTexts(scores, 200).size(), c.rows);
    EXPECT_EQ(names.front(), "driver1");
    const float w = game.app()->getSize().width;
    float previousTop = 1e9f;
    for (size_t j = 0; j < c.rows; ++j) {
        SCOPED_TRACE(j);
        auto* name = dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(100 + int(j)));
        auto* score = dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(200 + int(j)));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(name->getZOrder(), 5000);
        EXPECT_EQ(name->getFontFile(), "fonts/arial.ttf");
        EXPECT_FLOAT_EQ(name->getFontSize(), c.fontSize);
        EXPECT_FLOAT_EQ(name->getPositionX(), w / 3);
        EXPECT_FLOAT_EQ(score->getPositionX(), w - w / 3);
        EXPECT_EQ(name->getPositionY(), score->getPositionY());
        EXPECT_LT(name->getPositionY(), previousTop); // each row below the one before
        previousTop = name->getPositionY();
    }
    EXPECT_FLOAT_EQ(dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(100))->getPositionY(),
                    scores->modeTitle->getPositionY() - scores->modeTitle->getContentSize().height);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ScoresRows,
                         testing::Values(RowsCase{320, 240, 3, 3, 14}, RowsCase{480, 320, 3, 3, 24},
                                         RowsCase{800, 480, 3, 3, 24}, RowsCase{1024, 768, 3, 3, 24},
                                         RowsCase{1280, 768, 3, 3, 24}, RowsCase{320, 240, 10, 5, 14},
                                         RowsCase{480, 320, 10, 5, 24}, RowsCase{800, 480, 10, 7, 24},
                                         RowsCase{1024, 768, 10, 10, 24}, RowsCase{1280, 768, 10, 10, 24},
                                         RowsCase{854, 480, 10, 7, 24}),
                         [](const testing::TestParamInfo<RowsCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_" +
                                    std::to_string(info.param.entries) + "entries";
                         });

TEST(Scores, ResultsAreCutToWholeNumbersWithAtLeastFiveDigits) {
    GameHarness game;
    Board board;
    std::vector<LeaderboardEntry> juice = ScriptedLeaderboard::entries(3);
    juice[0].result = 1234567;
    juice[1].result = 42.9;
    juice[2].result = 0;
    ScoresScene* scores = openScores(game, board, juice);
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(rowTexts(scores, 200), (std::vector<std::string>{"1234567", "00042", "00000"}));
}

TEST(Scores, AnEmptyRangeKeepsTheRowsAlreadyShown) {
    GameHarness game;
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(3), /*time trial*/ {});
    ASSERT_NE(scores, nullptr);
    const auto before = rowTexts(scores, 100);
    ASSERT_EQ(before.size(), 3u);
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(3);
    EXPECT_EQ(board.leaderboard->requestedModes, (std::vector<int>{0, 1}));
    EXPECT_FALSE(scores->juiceShown);
    EXPECT_EQ(rowTexts(scores, 100), before);
    EXPECT_TRUE(game.logged("totalScores = 0"));
}

TEST(Scores, ANewRangeReplacesEveryOldRow) {
    GameHarness game;
    Board board;
    std::vector<LeaderboardEntry> timeTrial = ScriptedLeaderboard::entries(2, 1);
    timeTrial[0].name = "fast";
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(5), timeTrial);
    ASSERT_NE(scores, nullptr);
    ASSERT_EQ(rowTexts(scores, 100).size(), 5u);
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(3);
    EXPECT_EQ(rowTexts(scores, 100), (std::vector<std::string>{"fast", "driver2"}));
    EXPECT_EQ(rowTexts(scores, 200).size(), 2u);
}

TEST(Scores, SwitchingTwiceReturnsToTheJuiceBoard) {
    GameHarness game;
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(3));
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->modeTitle->getFrameName(), "scores_imgtxt_juice.png");
    EXPECT_FLOAT_EQ(scores->modeTitle->getRotation(), -7.0f);

    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png")); // the left arrow
    game.advance(2);
    EXPECT_EQ(scores->modeTitle->getFrameName(), "scores_imgtxt_timetrial.png");
    EXPECT_FALSE(scores->juiceShown);
    ASSERT_TRUE(tapNthItem(game, "scores_btn_back_normal.png", 1)); // the right arrow
    game.advance(2);
    EXPECT_EQ(scores->modeTitle->getFrameName(), "scores_imgtxt_juice.png");
    EXPECT_TRUE(scores->juiceShown);
    EXPECT_EQ(board.leaderboard->requestedModes, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(board.dialogs->calls(),
              (std::vector<std::string>{"showProgressDialog", "hideProgressDialog", "showProgressDialog",
                                        "hideProgressDialog", "showProgressDialog", "hideProgressDialog"}));
}

TEST(Scores, AFailedRangeShowsTheErrorDialogAndKeepsTheRows) {
    GameHarness game;
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(4));
    ASSERT_NE(scores, nullptr);
    board.dialogs->clear();
    board.leaderboard->failRanges = true;
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(3);
    EXPECT_EQ(board.dialogs->calls(),
              (std::vector<std::string>{"showProgressDialog", "hideProgressDialog", "showErrorDialog"}));
    EXPECT_EQ(rowTexts(scores, 100).size(), 4u);
}

TEST(Scores, AnAnswerArrivingAfterTheBoardWasLeftIsDropped) {
    GameHarness game;
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(3));
    ASSERT_NE(scores, nullptr);
    board.leaderboard->hold = true;
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(1);
    ASSERT_TRUE(game.tapItem("scores_btn_cancel_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    game.advance(2);
    EXPECT_EQ(ScoresScene::sharedScene(), nullptr);
    ASSERT_GT(board.leaderboard->heldAnswers(), 0u);

    game.clearLogs();
    board.leaderboard->releaseHeld();
    game.advance(3);
    EXPECT_EQ(board.leaderboard->heldAnswers(), 0u);
    EXPECT_FALSE(game.logged("printScores"));
    EXPECT_NE(runningLayer<MainMenuScene>(), nullptr);
}

TEST(Scores, CancelReturnsToTheMenuWithoutAClick) {
    GameHarness game;
    Board board;
    ASSERT_NE(openScores(game, board, ScriptedLeaderboard::entries(1)), nullptr);
    const size_t mark = game.audio().calls.size();
    ASSERT_TRUE(game.tapItem("scores_btn_cancel_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    for (const std::string& call : callsSince(game, mark))
        EXPECT_NE(call, "playEffect click.mp3");
}

TEST(Scores, WithoutAClientTheBoardShowsNoRowsAndTheArrowsDoNothing) {
    HarnessOptions options;
    options.leaderboard = false;
    GameHarness game(options);
    game.skipToMainMenu();
    auto dialogs = recordDialogs();
    engine::Director::getInstance()->replaceScene(ScoresScene::scene());
    ASSERT_TRUE(advanceUntilShown<ScoresScene>(game));
    ScoresScene* scores = runningLayer<ScoresScene>();
    EXPECT_EQ(scores->scoresController, nullptr);
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(2);
    EXPECT_TRUE(scores->juiceShown);
    EXPECT_EQ(scores->modeTitle->getFrameName(), "scores_imgtxt_juice.png");
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_TRUE(rowTexts(scores, 100).empty());
}

TEST(Scores, APlayerWithoutANameStillGetsARowOfItsOwn) {
    GameHarness game;
    Board board;
    std::vector<LeaderboardEntry> juice = ScriptedLeaderboard::entries(3);
    juice[1].name = "";
    ScoresScene* scores = openScores(game, board, juice);
    ASSERT_NE(scores, nullptr);
    const float first = scores->getChildByTag(200)->getPositionY();
    const float second = scores->getChildByTag(201)->getPositionY();
    const float third = scores->getChildByTag(202)->getPositionY();
    EXPECT_LT(second, first);
    EXPECT_LT(third, second);
}

TEST(Scores, TheBoardHangsFromTheTitleWithArrowsBesideItAndCancelBelow) {
    GameHarness game;
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(1));
    ASSERT_NE(scores, nullptr);
    const float w = game.app()->getSize().width, h = game.app()->getSize().height;

    // Title, board, mode title and menu, in that order at the default z-order.
    std::vector<engine::Node*> statics;
    for (engine::Node* child : scores->getChildren())
        if (child->getZOrder() == 0)
            statics.push_back(child);
    ASSERT_EQ(statics.size(), 4u);
    auto* title = dynamic_cast<engine::Sprite*>(statics[0]);
    auto* boardSprite = dynamic_cast<engine::Sprite*>(statics[1]);
    auto* menu = dynamic_cast<engine::Menu*>(statics[3]);
    ASSERT_TRUE(title && boardSprite && menu);
    EXPECT_EQ(statics[2], scores->modeTitle);
    EXPECT_EQ(title->getFrameName(), "scores_imgtxt_score.png");
    EXPECT_EQ(boardSprite->getFrameName(), "scores_board.png");

    const float titleHeight = title->getContentSize().height;
    EXPECT_EQ(title->getAnchorPoint(), engine::Vec2(0.5f, 1));
    EXPECT_EQ(title->getPosition(), engine::Vec2(w / 2, h));
    EXPECT_EQ(boardSprite->getAnchorPoint(), engine::Vec2(0.5f, 1));
    EXPECT_EQ(boardSprite->getPosition(), engine::Vec2(w / 2, h - titleHeight));
    EXPECT_EQ(scores->modeTitle->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(scores->modeTitle->getPosition(), engine::Vec2(w / 2, h - titleHeight));

    EXPECT_EQ(menu->getPosition(), engine::Vec2(0, 0));
    const auto items = menu->items();
    ASSERT_EQ(items.size(), 3u);
    const engine::Size boardSize = boardSprite->getContentSize();
    const float m = (w - boardSize.width) / 4;
    EXPECT_EQ(items[0]->getPosition(), engine::Vec2(m, h / 2));
    EXPECT_EQ(items[1]->getPosition(), engine::Vec2(w - m, h / 2));
    EXPECT_EQ(items[2]->getPosition(), engine::Vec2(w / 2, (h - boardSize.height) / 2));
    // The right arrow is the left one mirrored.
    auto* leftLook = dynamic_cast<engine::Sprite*>(items[0]->getChildren().front());
    auto* rightLook = dynamic_cast<engine::Sprite*>(items[1]->getChildren().front());
    ASSERT_TRUE(leftLook && rightLook);
    EXPECT_EQ(rightLook->getFrameName(), "scores_btn_back_normal.png");
    EXPECT_FALSE(leftLook->isFlipX());
    EXPECT_TRUE(rightLook->isFlipX());
}
