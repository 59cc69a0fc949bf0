// The scores board: the top entries of the juice or the time-trial leaderboard, name and
// score per row, switched with the two arrows. Rows are rebuilt only when a requested
// range arrives.
#include "scenes/ScoresScene.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "app/FileOperation.h"
#include "app/GameApp.h"
#include "online/ScoreLoopHelper.h"
#include "scenes/MainMenuScene.h"

namespace {

constexpr float kFadeSeconds = 0.3f;
constexpr int kNameTagBase = 100;
constexpr int kScoreTagBase = 200;
constexpr int kRowZOrder = 5000;
constexpr int kRangeRank = 1;
constexpr int kRangeCount = 10;
constexpr const char* kRowFont = "fonts/arial.ttf";

// The board that ScoresScene::scene() built last; cleared when that board goes, so a
// completion that arrives afterwards finds no board.
ScoresScene* sharedBoard = nullptr;

struct RowStyle {
    int mostRows;
    float fontSize;
};

RowStyle rowStyleFor(int profileWidth) {
    switch (profileWidth) {
    case 320:
        return {5, 14};
    case 480:
        return {5, 24};
    case 800:
        return {7, 24};
    case 1024:
    case 1280:
        return {13, 24};
    default:
        return {7, 24};
    }
}

const char* sheetFor(int profileWidth) {
    switch (profileWidth) {
    case 320:
        return "scores_sheet_000-320x240.plist";
    case 480:
        return "scores_sheet_000-480x320.plist";
    case 800:
        return "scores_sheet_000-800x480.plist";
    case 1024:
    case 1280:
        return "scores_sheet_000-1024x768.plist";
    default:
        return nullptr;
    }
}

// The result cut to an integer. A result from the network that no int can hold (or not
// a number at all) must not reach the conversion, whose behaviour would be undefined.
int wholeResult(double result) {
    if (std::isnan(result))
        return 0;
    if (result >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (result <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(result);
}

} // namespace

void Delegates::ResponseGetScores(int status) {
    ScoreLoopHelper::sharedHelper()->hideProgressDialog();
    if (status == -1) {
        ScoreLoopHelper::sharedHelper()->showErrorDialog();
    } else if (status == 0) {
        FileOperation::log("Delegates::ResponseGetScores result = 0");
        if (ScoresScene* board = ScoresScene::sharedScene())
            board->printScores();
    }
}

engine::RefPtr<engine::Scene> ScoresScene::scene() {
    engine::SpriteFrameCache::purgeSharedSpriteFrameCache();
    auto scene = engine::Scene::create();
    auto layer = engine::makeRef<ScoresScene>();
    if (layer->init())
        scene->addChild(layer);
    return scene;
}

ScoresScene* ScoresScene::sharedScene() {
    return sharedBoard;
}

ScoresScene::~ScoresScene() {
    if (sharedBoard == this)
        sharedBoard = nullptr;
    if (scoresController) {
        Scoreloop::ScoresController::Release(scoresController);
        scoresController = nullptr;
    }
}

bool ScoresScene::init() {
    if (!engine::Layer::init())
        return false;
    sharedBoard = this;
    GameApp* app = GameApp::sharedDelegate();
    const engine::Size size = app->getSize();
    const float w = size.width, h = size.height;

    loadSpritesSheets();

    auto title = engine::Sprite::createWithSpriteFrameName("scores_imgtxt_score.png");
    title->setAnchorPoint(engine::Vec2(0.5f, 1));
    title->setPosition(w / 2, h);
    const float titleHeight = title->getContentSize().height;

    auto board = engine::Sprite::createWithSpriteFrameName("scores_board.png");
    board->setAnchorPoint(engine::Vec2(0.5f, 1));
    board->setPosition(w / 2, h - titleHeight);
    const engine::Size boardSize = board->getContentSize();

    auto mode = engine::Sprite::createWithSpriteFrameName("scores_imgtxt_juice.png");
    mode->setPosition(w / 2, h - titleHeight);
    mode->setRotation(-7);
    modeTitle = mode.get();
    juiceShown = true;

    const float margin = (w - boardSize.width) / 4;
    auto left = engine::MenuItemImage::createWithFrames(
        "scores_btn_back_normal.png", "scores_btn_back_selected.png", [this] { changeScoreTypePressed(); });
    left->setPosition(margin, h / 2);
    auto rightNormal = engine::Sprite::createWithSpriteFrameName("scores_btn_back_normal.png");
    auto rightSelected = engine::Sprite::createWithSpriteFrameName("scores_btn_back_selected.png");
    rightNormal->setFlipX(true);
    rightSelected->setFlipX(true);
    auto right = engine::MenuItemImage::create(rightNormal.get(), rightSelected.get(),
                                               [this] { changeScoreTypePressed(); });
    right->setPosition(w - margin, h / 2);
    auto cancel = engine::MenuItemImage::createWithFrames(
        "scores_btn_cancel_normal.png", "scores_btn_cancel_selected.png", [this] { closePressed(); });
    cancel->setPosition(w / 2, (h - boardSize.height) / 2);

    auto menu = engine::Menu::createWith(left, right, cancel);
    menu->setAnchorPoint(engine::Vec2(0, 0));
    menu->setPosition(0, 0);

    addChild(title);
    addChild(board);
    addChild(mode);
    addChild(menu);

    setAnchorPoint(engine::Vec2(0, 0));
    if (!app->getGotResolution()) {
        setScaleX(app->getWidthScale());
        setScaleY(app->getHeightScale());
    }

    if (Scoreloop::Client::IsInitialized()) {
        ScoreLoopHelper::sharedHelper()->showProgressDialog();
        scoresController = Scoreloop::ScoresController::Create(Delegates::ResponseGetScores);
        Scoreloop::ScoresController::SetGameMode(scoresController, 0);
        Scoreloop::ScoresController::LoadRangeAtRank(scoresController, kRangeRank, kRangeCount);
    }
    return true;
}

void ScoresScene::loadSpritesSheets() {
    const int width = int(GameApp::sharedDelegate()->getSize().width);
    if (const char* sheet = sheetFor(width))
        engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);
}

void ScoresScene::printScores() {
    const engine::Size size = GameApp::sharedDelegate()->getSize();
    const float w = size.width;
    const RowStyle style = rowStyleFor(int(w));
    FileOperation::log("printScores");

    Scoreloop::ScoreListRef list = Scoreloop::ScoresController::GetScores(scoresController);
    const int count = Scoreloop::ScoreList::GetScoresCount(list);
    if (count < 1) {
        FileOperation::log("totalScores = 0");
        return;
    }
    FileOperation::log("Iniciando recorrido del ScoreList Count = ", count);

    // Every row tag this board can have made, so no row of an earlier range stays behind.
    const int tagsInUse = style.mostRows > kRangeCount ? style.mostRows : kRangeCount;
    for (int j = 0; j < tagsInUse; ++j) {
        removeChildByTag(kNameTagBase + j, true);
        removeChildByTag(kScoreTagBase + j, true);
    }

    const int rows = count < style.mostRows ? count : style.mostRows;
    float y = modeTitle->getPositionY() - modeTitle->getContentSize().height;
    for (int j = 0; j < rows; ++j) {
        Scoreloop::ScoreRef score = Scoreloop::ScoreList::GetScore(list, unsigned(j));
        const int result = wholeResult(Scoreloop::Score::GetResult(score));
        FileOperation::log("mode = ", Scoreloop::Score::GetMode(score));
        FileOperation::log("resut = ", result);
        const std::string name = Scoreloop::User::GetIdentifier(Scoreloop::Score::GetUser(score));

        auto nameLabel = engine::LabelTTF::create(name, kRowFont, style.fontSize);
        nameLabel->setAnchorPoint(engine::Vec2(0.5f, 1));
        nameLabel->setPosition(w / 3, y);
        addChild(nameLabel, kRowZOrder, kNameTagBase + j);

        char digits[16];
        std::snprintf(digits, sizeof digits, "%05d", result);
        auto scoreLabel = engine::LabelTTF::create(digits, kRowFont, style.fontSize);
        scoreLabel->setAnchorPoint(engine::Vec2(0.5f, 1));
        scoreLabel->setPosition(w - w / 3, y);
        addChild(scoreLabel, kRowZOrder, kScoreTagBase + j);

        // A player without a name still gets a row of its own.
        const float nameHeight = nameLabel->getContentSize().height;
        const float scoreHeight = scoreLabel->getContentSize().height;
        y -= nameHeight > 0 ? nameHeight : scoreHeight;
        FileOperation::log("---------------------------");
    }
}

void ScoresScene::changeScoreTypePressed() {
    // Without a client at creation there is nothing to load and nothing to switch.
    if (!scoresController)
        return;
    ScoreLoopHelper::sharedHelper()->showProgressDialog();
    if (juiceShown) {
        FileOperation::log("Loading mode 1");
        Scoreloop::ScoresController::SetGameMode(scoresController, 1);
    } else {
        FileOperation::log("Loading mode 0");
        Scoreloop::ScoresController::SetGameMode(scoresController, 0);
    }
    Scoreloop::ScoresController::LoadRangeAtRank(scoresController, kRangeRank, kRangeCount);
    changeDisplayFrame();
}

void ScoresScene::closePressed() {
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kFadeSeconds, MainMenuScene::scene().get()));
}

void ScoresScene::changeDisplayFrame() {
    if (juiceShown) {
        modeTitle->setDisplayFrameWithName("scores_imgtxt_timetrial.png");
        juiceShown = false;
    } else {
        modeTitle->setDisplayFrameWithName("scores_imgtxt_juice.png");
        juiceShown = true;
    }
}
