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

// Both pointers are null until openScores has filled them, so a test touches them only after that
// call. They stay with the test, which changes the answers and reads the recorded calls while the
// scene runs.
struct Board {
    std::shared_ptr<ScriptedLeaderboard> leaderboard;
    std::shared_ptr<RecordingHostDialogs> dialogs;
};

// Installs the scripted leaderboard, then opens the board from the main menu.
ScoresScene* openScores(GameHarness& game, Board& board, const std::vector<LeaderboardEntry>& juice,
                        const std::vector<LeaderboardEntry>& timeTrial = {}) {
    // The game is brought to its menu first, and the boards are filled before the tap, because the
    // scene asks for its first range on opening. Index 0 is the juice board and index 1 the time
    // trial, the same numbers that requestedModes reports.
    game.skipToMainMenu();
    board.leaderboard = ScriptedLeaderboard::install();
    board.leaderboard->boards[0] = juice;
    board.leaderboard->boards[1] = timeTrial;
    // Recording starts once the menu is up, so the name dialog which the menu asks for itself is
    // not among the calls. What the opening of the board shows is recorded.
    board.dialogs = recordDialogs();
    // A failed tap or a scene that never appears gives null, which callers must check before they
    // use the result.
    if (!game.tapItem("main_menu_btn_score_normal.png"))
        return nullptr;
    if (!advanceUntilShown<ScoresScene>(game))
        return nullptr;
    game.advance(2); // the answer of the first request
    return runningLayer<ScoresScene>();
}

// Reads the rows back through their tags: base 100 gives the names, base 200 the scores. A tag
// without a label is skipped, so the size of the result is the number of rows, in tag order. The
// 20 tags looked at are more than the ten rows expected at most, so surplus rows would show up
// too.
std::vector<std::string> rowTexts(ScoresScene* scores, int tagBase) {
    std::vector<std::string> texts;
    for (int j = 0; j < 20; ++j)
        if (auto* label = dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(tagBase + j)))
            texts.push_back(label->getString());
    return texts;
}

// The number of entries is what the leaderboard holds; the number of rows is what the board must
// show of them. The two differ where the window is too low for all entries.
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

    // The size is asserted before front() and the loop, since front() on an empty vector is
    // undefined.
    const auto names = rowTexts(scores, 100);
    ASSERT_EQ(names.size(), c.rows);
    EXPECT_EQ(rowTexts(scores, 200).size(), c.rows);
    EXPECT_EQ(names.front(), "driver1");
    const float w = game.app()->getSize().width;
    // Heights grow upwards, so each row must have a smaller y than the one before. The huge start
    // value lets the first row pass.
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
        // Names stand at one third of the width and scores at two thirds: 160 and 320 in a width
        // of 480.
        EXPECT_FLOAT_EQ(name->getPositionX(), w / 3);
        EXPECT_FLOAT_EQ(score->getPositionX(), w - w / 3);
        EXPECT_EQ(name->getPositionY(), score->getPositionY());
        EXPECT_LT(name->getPositionY(), previousTop); // each row below the one before
        previousTop = name->getPositionY();
    }
    // The first row lies one full height of the mode title below that title's position. The loop
    // above checks only the order of the rows, so this fixes where the list begins.
    EXPECT_FLOAT_EQ(dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(100))->getPositionY(),
                    scores->modeTitle->getPositionY() - scores->modeTitle->getContentSize().height);
}

// With three entries the entries run out first and each size shows all three. With ten, the size
// sets the limit: five rows at 320x240 and 480x320, seven at a height of 480, all ten at a height
// of 768. Only 320x240 uses the smaller font.
INSTANTIATE_TEST_SUITE_P(Profiles, ScoresRows,
                         testing::Values(RowsCase{320, 240, 3, 3, 14}, RowsCase{480, 320, 3, 3, 24},
                                         RowsCase{800, 480, 3, 3, 24}, RowsCase{1024, 768, 3, 3, 24},
                                         RowsCase{1280, 768, 3, 3, 24}, RowsCase{320, 240, 10, 5, 14},
                                         RowsCase{480, 320, 10, 5, 24}, RowsCase{800, 480, 10, 7, 24},
                                         RowsCase{1024, 768, 10, 10, 24}, RowsCase{1280, 768, 10, 10, 24},
                                         RowsCase{854, 480, 10, 7, 24}),
                         [](const testing::TestParamInfo<RowsCase>& info) {
                             // Sizes occur twice in the list, and test names must be unique, so
                             // the number of entries is added, as in 480x320_10entries.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_" +
                                    std::to_string(info.param.entries) + "entries";
                         });

TEST(Scores, ResultsAreCutToWholeNumbersWithAtLeastFiveDigits) {
    GameHarness game;
    Board board;
    std::vector<LeaderboardEntry> juice = ScriptedLeaderboard::entries(3);
    // The three values cover the three cases of the format: seven digits stay whole, 42.9 tells
    // cutting from rounding because rounding would give 00043, and zero is padded to five digits.
    juice[0].result = 1234567;
    juice[1].result = 42.9;
    juice[2].result = 0;
    ScoresScene* scores = openScores(game, board, juice);
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(rowTexts(scores, 200), (std::vector<std::string>{"1234567", "00042", "00000"}));
}

TEST(Scores, AnEmptyBoardShowsNoRowsAndSaysSo) {
    GameHarness game;
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(3), /*time trial*/ {});
    ASSERT_NE(scores, nullptr);
    ASSERT_EQ(rowTexts(scores, 100).size(), 3u);
    EXPECT_EQ(scores->getChildByTag(ScoresScene::kNoScoresTag), nullptr);

    // Both arrows carry this image; tapItem takes the left one. The three frames leave time for
    // the request and its answer.
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(3);
    // Mode 0 was requested when the board opened, mode 1 by the tap.
    EXPECT_EQ(board.leaderboard->requestedModes, (std::vector<int>{0, 1}));
    EXPECT_FALSE(scores->juiceShown);
    EXPECT_TRUE(rowTexts(scores, 100).empty());
    EXPECT_TRUE(rowTexts(scores, 200).empty());
    EXPECT_TRUE(game.logged("totalScores = 0"));
    auto* note = dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(ScoresScene::kNoScoresTag));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->getString(), "no scores yet");
    EXPECT_TRUE(note->isVisible());
    EXPECT_GT(note->getContentSize().width, 0);
    const float w = game.app()->getSize().width;
    EXPECT_FLOAT_EQ(note->getPositionX(), w / 2);
    // The note takes the height of the first row, the same distance below the mode title that the
    // rows test expects for tag 100, but is centred on the width.
    EXPECT_FLOAT_EQ(note->getPositionY(),
                    scores->modeTitle->getPositionY() - scores->modeTitle->getContentSize().height);

    // Back to a board with rows: the note goes.
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(3);
    EXPECT_EQ(rowTexts(scores, 100).size(), 3u);
    // A null child means that the note was taken out of the scene, not merely hidden.
    EXPECT_EQ(scores->getChildByTag(ScoresScene::kNoScoresTag), nullptr);
}

TEST(Scores, ANewRangeReplacesEveryOldRow) {
    GameHarness game;
    Board board;
    // Generated names repeat between the boards, driver2 being on both, so the first entry gets a
    // name of its own to show which range is on screen.
    std::vector<LeaderboardEntry> timeTrial = ScriptedLeaderboard::entries(2, 1);
    timeTrial[0].name = "fast";
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(5), timeTrial);
    ASSERT_NE(scores, nullptr);
    ASSERT_EQ(rowTexts(scores, 100).size(), 5u);
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(3);
    // Going from five rows to two is the telling direction: old rows left at tags 102 to 104 would
    // make this list longer.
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
    // The right arrow is the second item with the same image, hence index 1. There are only two
    // modes, so either arrow leads to the other one.
    ASSERT_TRUE(tapNthItem(game, "scores_btn_back_normal.png", 1)); // the right arrow
    game.advance(2);
    EXPECT_EQ(scores->modeTitle->getFrameName(), "scores_imgtxt_juice.png");
    EXPECT_TRUE(scores->juiceShown);
    EXPECT_EQ(board.leaderboard->requestedModes, (std::vector<int>{0, 1, 0}));
    // Each of the three requests shows the progress dialog and hides it before the next begins.
    // The first pair belongs to the opening of the board.
    EXPECT_EQ(board.dialogs->calls(),
              (std::vector<std::string>{"showProgressDialog", "hideProgressDialog", "showProgressDialog",
                                        "hideProgressDialog", "showProgressDialog", "hideProgressDialog"}));
}

TEST(Scores, AFailedRangeShowsTheErrorDialogAndKeepsTheRows) {
    GameHarness game;
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(4));
    ASSERT_NE(scores, nullptr);
    // The calls from opening are dropped, and failures are switched on only now, so that there are
    // four loaded rows to keep and one failing load to observe.
    board.dialogs->clear();
    board.leaderboard->failRanges = true;
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(3);
    // The order counts: the progress dialog goes before the error dialog comes.
    EXPECT_EQ(board.dialogs->calls(),
              (std::vector<std::string>{"showProgressDialog", "hideProgressDialog", "showErrorDialog"}));
    EXPECT_EQ(rowTexts(scores, 100).size(), 4u);
}

TEST(Scores, AnAnswerArrivingAfterTheBoardWasLeftIsDropped) {
    GameHarness game;
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(3));
    ASSERT_NE(scores, nullptr);
    // Set after the first range has arrived, so only the request made by the next tap stays
    // unanswered.
    board.leaderboard->hold = true;
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(1);
    ASSERT_TRUE(game.tapItem("scores_btn_cancel_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    game.advance(2);
    EXPECT_EQ(ScoresScene::sharedScene(), nullptr);
    // Without an answer still held back, the rest of the test would pass without testing anything.
    ASSERT_GT(board.leaderboard->heldAnswers(), 0u);

    // The logs of the first range are cleared, so a printScores line could come only from the late
    // answer.
    game.clearLogs();
    board.leaderboard->releaseHeld();
    game.advance(3);
    EXPECT_EQ(board.leaderboard->heldAnswers(), 0u);
    EXPECT_FALSE(game.logged("printScores"));
    EXPECT_NE(runningLayer<MainMenuScene>(), nullptr);
}

// Leaving the board while a range is on its way: by the cancel button or by going to the
// background. The progress dialog must go with the board, and the answer that comes later
// (a range or a failure) must show nothing.
struct LeaveCase {
    // Two ways of leaving are combined with two kinds of late answer. The first flag picks the
    // background instead of the cancel button, the second makes the answer a failure instead of a
    // range.
    const char* name;
    bool background;
    bool answerFails;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Failure messages then show the case's name instead of its raw bytes.
void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.name;
}

class ScoresLeft : public testing::TestWithParam<LeaveCase> {};

TEST_P(ScoresLeft, WithALoadPendingHidesTheProgressDialogAndDropsTheAnswer) {
    const LeaveCase& c = GetParam();
    GameHarness game;
    Board board;
    ScoresScene* scores = openScores(game, board, ScriptedLeaderboard::entries(3));
    ASSERT_NE(scores, nullptr);
    // Both settings precede the tap, so the request meets them from the start. The dialogs are
    // cleared as well, leaving just this load's calls to compare.
    board.leaderboard->hold = true;
    board.leaderboard->failRanges = c.answerFails;
    board.dialogs->clear();
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(1);
    // A progress dialog shown and not yet hidden proves that the load is still pending when the
    // board is left.
    ASSERT_EQ(board.dialogs->calls(), std::vector<std::string>{"showProgressDialog"});

    if (c.background) {
        // Going to the background puts the main menu in place by itself, so this way needs no
        // button.
        game.app()->applicationDidEnterBackground();
        game.advance(1);
        game.app()->applicationWillEnterForeground();
        game.advance(1);
    } else {
        ASSERT_TRUE(game.tapItem("scores_btn_cancel_normal.png"));
        ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    }
    EXPECT_NE(runningLayer<MainMenuScene>(), nullptr);
    // The main menu asks for the name dialog each time it is built; that one is its own.
    const auto boardDialogs = [&] {
        // Filtering out the menu's own dialog allows an exact comparison below, in which a missing
        // hide, a second hide or an error dialog would all fail.
        std::vector<std::string> calls;
        for (const std::string& call : board.dialogs->calls())
            if (call != "showScoreloopUserDialog")
                calls.push_back(call);
        return calls;
    };
    EXPECT_EQ(boardDialogs(), (std::vector<std::string>{"showProgressDialog", "hideProgressDialog"}));

    // Dialogs and logs start empty here, so whatever appears from now on was caused by the
    // released answer.
    board.dialogs->clear();
    game.clearLogs();
    board.leaderboard->releaseHeld();
    game.advance(3);
    EXPECT_EQ(board.leaderboard->heldAnswers(), 0u);
    EXPECT_TRUE(boardDialogs().empty());
    EXPECT_FALSE(game.logged("printScores"));
    EXPECT_EQ(ScoresScene::sharedScene(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, ScoresLeft,
                         testing::Values(LeaveCase{"cancel", false, false},
                                         LeaveCase{"background", true, false},
                                         LeaveCase{"cancel_then_failure", false, true},
                                         LeaveCase{"background_then_failure", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scores, LeavingWithNothingPendingHidesNothing) {
    GameHarness game;
    Board board;
    ASSERT_NE(openScores(game, board, ScriptedLeaderboard::entries(2)), nullptr);
    board.dialogs->clear();
    ASSERT_TRUE(game.tapItem("scores_btn_cancel_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    // The list need not be empty, because the main menu asks for its name dialog when it is built.
    // Only a hide without a matching show is ruled out.
    for (const std::string& call : board.dialogs->calls())
        EXPECT_NE(call, "hideProgressDialog");
}

// Every name fits the room left of its score: long names shrink, then lose their end to
// an ellipsis; a name that fits keeps its text and size.
struct NameCase {
    // The last field tells whether the name is too long for its room at this size, and so must end
    // in an ellipsis in a smaller font.
    int width, height;
    const char* name;
    bool cut;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " \"" << c.name << "\"";
}

class ScoresNames : public testing::TestWithParam<NameCase> {};

TEST_P(ScoresNames, FitLeftOfTheirScore) {
    const NameCase& c = GetParam();
    HarnessOptions options;
    options.width = c.width;
    options.height = c.height;
    GameHarness game(options);
    Board board;
    // The long name sits beside a seven-digit score, which leaves it less room than a five-digit
    // one. The second entry keeps its short generated name for comparison.
    std::vector<LeaderboardEntry> juice = ScriptedLeaderboard::entries(2);
    juice[0].name = c.name;
    juice[0].result = 1234567;
    ScoresScene* scores = openScores(game, board, juice);
    ASSERT_NE(scores, nullptr);
    auto* name = dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(100));
    auto* score = dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(200));
    ASSERT_TRUE(name && score);

    // Both labels are children of the same scene, so their bounding boxes share one coordinate
    // system and can be compared directly.
    const engine::Rect n = name->getBoundingBox(), r = score->getBoundingBox();
    const float w = game.app()->getSize().width;
    EXPECT_GT(n.size.width, 0);
    EXPECT_LT(n.getMaxX(), r.getMinX()) << "the name runs into its score";
    EXPECT_GE(n.getMinX(), 0) << "the name runs past the left edge";
    EXPECT_LE(n.getMaxX(), w);
    // Fitting changes the size and the text of a name, never its position.
    EXPECT_FLOAT_EQ(name->getPositionX(), w / 3);
    const std::string shown = name->getString();
    // One character, but three bytes in UTF-8. The sizes and substr calls below count bytes, so
    // its length is taken from the string.
    const std::string ellipsis = "\u2026";
    if (c.cut) {
        // Something of the name must remain before the ellipsis. This also keeps the subtraction
        // in the next check from wrapping around.
        ASSERT_GT(shown.size(), ellipsis.size());
        EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
        // rfind with position 0 tries only the start of the string, so a result of 0 means "begins
        // with". For a shown "abc…" it looks for "abc" at the start of the full name.
        EXPECT_EQ(std::string(c.name).rfind(shown.substr(0, shown.size() - ellipsis.size()), 0), 0u)
            << "the shown name is not the start of the name: " << shown;
        // Shrinking comes before cutting, so a name that was cut must also be in a smaller font
        // than its score.
        EXPECT_LT(name->getFontSize(), score->getFontSize());
    } else {
        EXPECT_EQ(shown, c.name);
    }
    // The score keeps its size and its digits whatever the name.
    EXPECT_EQ(score->getString(), "1234567");
    // The second, short name is untouched.
    auto* second = dynamic_cast<engine::LabelTTF*>(scores->getChildByTag(101));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getString(), "driver2");
    // Shrinking applies to one name at a time and does not spread to the other rows.
    EXPECT_FLOAT_EQ(second->getFontSize(), score->getFontSize());
    // A shrunk name keeps its row as tall as the others: the next row starts below the score.
    EXPECT_LE(second->getPositionY(), score->getPositionY() - score->getContentSize().height);
}

// Wide letters are tried at each size; ordinary letters and multi-byte characters at 480x320. The
// last two names fit and must stay as they are. Names with spaces or other signs are not valid in
// test names, so the index is used: n0, n1 and so on.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ScoresNames,
    testing::Values(NameCase{320, 240, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true},
                    NameCase{480, 320, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true},
                    NameCase{800, 480, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true},
                    NameCase{1024, 768, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true},
                    NameCase{1280, 768, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true},
                    NameCase{854, 480, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true},
                    NameCase{480, 320, "abcdefghijklmnopqrstuvwxyz012345", true},
                    NameCase{480, 320,
                             "\u30c9\u30e9\u30a4\u30d0\u30fc\u306e\u540d\u524d\u3067\u3059\u3088\u3001"
                             "\u3068\u3066\u3082\u9577\u3044\u540d\u524d\u3067\u3059",
                             true},
                    NameCase{480, 320, "Ana", false}, NameCase{1280, 768, "Speedy Gonzalez", false}),
    [](const auto& info) { return "n" + std::to_string(info.index); });

TEST(Scores, CancelReturnsToTheMenuWithoutAClick) {
    GameHarness game;
    Board board;
    ASSERT_NE(openScores(game, board, ScriptedLeaderboard::entries(1)), nullptr);
    // Remembers how many audio calls there were, since getting here may have played clicks of its
    // own. Only calls after this point are checked.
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
    // The scene is put in place directly instead of through the menu's scores button, with the
    // dialogs already being recorded.
    engine::Director::getInstance()->replaceScene(ScoresScene::scene());
    ASSERT_TRUE(advanceUntilShown<ScoresScene>(game));
    ScoresScene* scores = runningLayer<ScoresScene>();
    EXPECT_EQ(scores->scoresController, nullptr);
    ASSERT_TRUE(game.tapItem("scores_btn_back_normal.png"));
    game.advance(2);
    // Without a controller the tap changes neither the mode nor its title, and no progress dialog
    // appears for a request that cannot be made.
    EXPECT_TRUE(scores->juiceShown);
    EXPECT_EQ(scores->modeTitle->getFrameName(), "scores_imgtxt_juice.png");
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_TRUE(rowTexts(scores, 100).empty());
}

TEST(Scores, APlayerWithoutANameStillGetsARowOfItsOwn) {
    GameHarness game;
    Board board;
    std::vector<LeaderboardEntry> juice = ScriptedLeaderboard::entries(3);
    // The nameless entry is in the middle, so the test sees both its own place and that of the row
    // after it.
    juice[1].name = "";
    ScoresScene* scores = openScores(game, board, juice);
    ASSERT_NE(scores, nullptr);
    // Heights are read from the scores, which have text in every row. If a row's height came from
    // its empty name alone, the third row could land on the second.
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
    // Score rows have z-order 5000, so keeping only z-order 0 leaves the fixed parts, whose
    // indices the checks below rely on.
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
    // An anchor of (0.5, 1) is the middle of the top edge: the title touches the top of the window
    // and the board begins where the title ends.
    EXPECT_EQ(title->getAnchorPoint(), engine::Vec2(0.5f, 1));
    EXPECT_EQ(title->getPosition(), engine::Vec2(w / 2, h));
    EXPECT_EQ(boardSprite->getAnchorPoint(), engine::Vec2(0.5f, 1));
    EXPECT_EQ(boardSprite->getPosition(), engine::Vec2(w / 2, h - titleHeight));
    // Anchored at its centre, the mode title straddles the board's top edge.
    EXPECT_EQ(scores->modeTitle->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(scores->modeTitle->getPosition(), engine::Vec2(w / 2, h - titleHeight));

    // With the menu at the origin, item positions are also scene positions and compare directly
    // with the window size.
    EXPECT_EQ(menu->getPosition(), engine::Vec2(0, 0));
    const auto items = menu->items();
    ASSERT_EQ(items.size(), 3u);
    const engine::Size boardSize = boardSprite->getContentSize();
    // Half of the free strip on one side of the board, so each arrow is centred in its strip. With
    // a width of 480 and a board 320 wide, the strips are 80 and the arrows stand at 40 and 440.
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
