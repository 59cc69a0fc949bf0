// The scores board: the top entries of the juice or the time-trial leaderboard, name and
// score per row, switched with the two arrows. Rows are rebuilt only when a requested
// range arrives.
#include "scenes/ScoresScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "app/FileOperation.h"
#include "app/GameApp.h"
#include "app/ProfileAssets.h"
#include "online/ScoreLoopHelper.h"
#include "online/ScoreloopClient.h"
#include "scenes/MainMenuScene.h"

namespace {

constexpr float kFadeSeconds = 0.3f;
constexpr int kNameTagBase = 100;
constexpr int kScoreTagBase = 200;
constexpr int kRowZOrder = 5000;
constexpr int kRangeRank = 1;
constexpr int kRangeCount = 10;
constexpr const char* kRowFont = "fonts/arial.ttf";
constexpr const char* kNoScoresText = "no scores yet";
constexpr const char* kEllipsis = "\u2026";
// A long name first shrinks down to this share of the row's font size, and only then
// loses its end to an ellipsis.
constexpr float kSmallestNameScale = 0.7f;
constexpr float kSmallestNameSize = 9;
// The row whose run is the mode's ghost, in the gold of the board's title.
const engine::Color3B kPickedRowColour(255, 214, 64);
const engine::Color3B kRowColour(255, 255, 255);

kGameMode modeShown(bool juiceShown) {
    return juiceShown ? kGameModeJuice : kGameModeTimeTrial;
}

// Ghosts belong to the window they were driven in, not to the profile.
engine::Size windowSize() {
    return engine::Director::getInstance()->getWinSize();
}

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

// Where each character of a UTF-8 string starts (a malformed byte counts as one).
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

// The name label at most `room` points wide: the name at the row's size if it fits, else
// at the size that makes it fit (not below the smallest), else cut with an ellipsis at the
// smallest size.
engine::RefPtr<engine::LabelTTF> fittedName(const std::string& name, float fontSize, float room) {
    auto label = engine::LabelTTF::create(name, kRowFont, fontSize);
    const float width = label->getContentSize().width;
    if (width <= room || width <= 0)
        return label;
    const float smallest = std::min(fontSize, std::max(kSmallestNameSize, fontSize * kSmallestNameScale));
    const float size = std::max(smallest, std::floor(fontSize * room / width));
    label = engine::LabelTTF::create(name, kRowFont, size);
    if (label->getContentSize().width <= room)
        return label;
    // The longest start of the name that fits with the ellipsis after it.
    const std::vector<size_t> starts = characterStarts(name);
    size_t lo = 0, hi = starts.size(); // keep `lo` characters: fits; `hi`: known too wide
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        label->setString(name.substr(0, starts[mid]) + kEllipsis);
        if (label->getContentSize().width <= room)
            lo = mid;
        else
            hi = mid;
    }
    label->setString((lo > 0 ? name.substr(0, starts[lo]) : std::string()) + kEllipsis);
    return label;
}

} // namespace

void Delegates::ResponseGetScores(int status) {
    // The board releases its controller when it goes, so no answer should come after; if
    // one does, there is no board to show it and no dialog of the board is open.
    ScoresScene* board = ScoresScene::sharedScene();
    if (!board) {
        FileOperation::log("Delegates::ResponseGetScores without a board, dropped", status);
        return;
    }
    ScoreLoopHelper::sharedHelper()->hideProgressDialog();
    board->progressShown = false;
    if (status == -1) {
        ScoreLoopHelper::sharedHelper()->showErrorDialog();
    } else if (status == 0) {
        FileOperation::log("Delegates::ResponseGetScores result = 0");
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
    leaveBoard();
}

void ScoresScene::onExit() {
    leaveBoard();
    engine::Layer::onExit();
}

void ScoresScene::leaveBoard() {
    if (sharedBoard == this)
        sharedBoard = nullptr;
    if (left)
        return;
    left = true;
    if (scoresController) {
        // Drops the range still on its way: its completion never runs.
        Scoreloop::ScoresController::Release(scoresController);
        scoresController = nullptr;
    }
    if (progressShown) {
        ScoreLoopHelper::sharedHelper()->hideProgressDialog();
        progressShown = false;
    }
}

bool ScoresScene::init() {
    if (!engine::Layer::init())
        return false;
    sharedBoard = this;
    setNavigationEnabled(true);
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
    rowsLeftEdge = std::max(0.0f, (w - boardSize.width) / 2);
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
        progressShown = true;
        scoresController = Scoreloop::ScoresController::Create(Delegates::ResponseGetScores);
        Scoreloop::ScoresController::SetGameMode(scoresController, 0);
        Scoreloop::ScoresController::LoadRangeAtRank(scoresController, kRangeRank, kRangeCount);
    }
    return true;
}

void ScoresScene::loadSpritesSheets() {
    const int width = int(GameApp::sharedDelegate()->getSize().width);
    const std::string sheet = profile_assets::sheetFile("scores_sheet_000", width);
    if (!sheet.empty())
        engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);
}

void ScoresScene::printScores() {
    const engine::Size size = GameApp::sharedDelegate()->getSize();
    const float w = size.width;
    const RowStyle style = rowStyleFor(int(w));
    FileOperation::log("printScores");

    Scoreloop::ScoreListRef list = Scoreloop::ScoresController::GetScores(scoresController);
    const int count = Scoreloop::ScoreList::GetScoresCount(list);
    float y = modeTitle->getPositionY() - modeTitle->getContentSize().height;
    // The rows of the mode shown before never stay under the title of another mode.
    removeRows();
    if (count < 1) {
        FileOperation::log("totalScores = 0");
        auto note = engine::LabelTTF::create(kNoScoresText, kRowFont, style.fontSize);
        note->setAnchorPoint(engine::Vec2(0.5f, 1));
        note->setPosition(w / 2, y);
        addChild(note, kRowZOrder, kNoScoresTag);
        return;
    }
    FileOperation::log("Iniciando recorrido del ScoreList Count = ", count);

    const int rows = count < style.mostRows ? count : style.mostRows;
    ScoreloopClient* client = ScoreloopClient::current();
    const bool runsKept = client && client->servesRaces();
    engine::RefPtr<engine::Menu> rowsMenu = runsKept ? engine::Menu::create() : nullptr;
    for (int j = 0; j < rows; ++j) {
        Scoreloop::ScoreRef score = Scoreloop::ScoreList::GetScore(list, unsigned(j));
        const int result = wholeResult(Scoreloop::Score::GetResult(score));
        FileOperation::log("mode = ", Scoreloop::Score::GetMode(score));
        FileOperation::log("resut = ", result);
        const std::string name = Scoreloop::User::GetIdentifier(Scoreloop::Score::GetUser(score));

        char digits[16];
        std::snprintf(digits, sizeof digits, "%05d", result);
        auto scoreLabel = engine::LabelTTF::create(digits, kRowFont, style.fontSize);
        scoreLabel->setAnchorPoint(engine::Vec2(0.5f, 1));
        scoreLabel->setPosition(w - w / 3, y);

        // The name is centred at a third of the width; it may reach from the board's left
        // edge to a little short of its score, the same distance on both sides.
        const float gap = style.fontSize / 2;
        const float scoreLeft = w - w / 3 - scoreLabel->getContentSize().width / 2;
        const float half = std::min(w / 3 - rowsLeftEdge - gap, scoreLeft - gap - w / 3);
        auto nameLabel = fittedName(name, style.fontSize, std::max(0.0f, 2 * half));
        nameLabel->setAnchorPoint(engine::Vec2(0.5f, 1));
        nameLabel->setPosition(w / 3, y);
        addChild(nameLabel, kRowZOrder, kNameTagBase + j);
        addChild(scoreLabel, kRowZOrder, kScoreTagBase + j);

        // A row is as tall as the name at the row's size would be: a shrunk name (or none)
        // must not pull the next score up into this one.
        const float nameHeight = nameLabel->getContentSize().height;
        const float scoreHeight = scoreLabel->getContentSize().height;
        const float rowHeight = std::max(nameHeight, scoreHeight);
        rowNames.push_back(name);
        if (rowsMenu) {
            // The whole row, across the board, is the button that picks its run.
            auto row = engine::makeRef<engine::MenuItem>();
            row->setContentSize(engine::Size(w - 2 * rowsLeftEdge, rowHeight));
            row->setAnchorPoint(engine::Vec2(0.5f, 1));
            row->setPosition(w / 2, y);
            row->setCallback([this, j] { pickRow(j); });
            rowsMenu->addItem(row.get());
        }
        y -= rowHeight;
        FileOperation::log("---------------------------");
    }
    if (rowsMenu) {
        rowsMenu->setAnchorPoint(engine::Vec2(0, 0));
        rowsMenu->setPosition(0, 0);
        addChild(rowsMenu, kRowZOrder - 1, kRowsMenuTag);
    }
    markPickedRow();
}

void ScoresScene::markPickedRow() {
    GameApp* app = GameApp::sharedDelegate();
    const engine::Size win = windowSize();
    const std::string picked = app->ghosts.pickedName(modeShown(juiceShown), static_cast<int>(win.width),
                                                      static_cast<int>(win.height));
    bool marked = false;
    for (size_t j = 0; j < rowNames.size(); ++j) {
        // One row only, the highest of several with the same name.
        const bool isPicked = !marked && !picked.empty() && rowNames[j] == picked;
        marked = marked || isPicked;
        for (int tag : {kNameTagBase + int(j), kScoreTagBase + int(j)})
            if (engine::Node* label = getChildByTag(tag))
                label->setColor(isPicked ? kPickedRowColour : kRowColour);
    }
}

void ScoresScene::pickRow(int row) {
    if (row < 0 || row >= static_cast<int>(rowNames.size()))
        return;
    GameApp* app = GameApp::sharedDelegate();
    app->playEffect("click.mp3");
    const kGameMode mode = modeShown(juiceShown);
    const engine::Size win = windowSize();
    const int width = static_cast<int>(win.width), height = static_cast<int>(win.height);
    const std::string name = rowNames[row];
    if (!app->ghosts.pickedName(mode, width, height).empty() &&
        app->ghosts.pickedName(mode, width, height) == name) {
        app->ghosts.dropBoardRun(mode, width, height);
        FileOperation::log("ScoresScene :: the ghost is the player's own best again");
        markPickedRow();
        return;
    }
    ScoreloopClient* client = ScoreloopClient::current();
    if (!client)
        return;
    ScoreLoopHelper::sharedHelper()->showProgressDialog();
    progressShown = true;
    const unsigned rank = static_cast<unsigned>(kRangeRank + row);
    client->loadRace(static_cast<unsigned>(mode), rank,
                     [mode, width, height, name](int status, const std::string& race) {
                         ScoresScene* board = ScoresScene::sharedScene();
                         std::string error = "the board sent no run";
                         bool kept = false;
                         if (status == 0)
                             if (GameApp* app = GameApp::sharedDelegate())
                                 kept = app->ghosts.pickBoardRun(mode, width, height, race, name, error);
                         if (!kept)
                             engine::log("ScoresScene :: run not picked: %s", error.c_str());
                         // The board may have gone meanwhile; then its dialog went with it.
                         if (!board)
                             return;
                         ScoreLoopHelper::sharedHelper()->hideProgressDialog();
                         board->progressShown = false;
                         if (kept)
                             board->markPickedRow();
                         else
                             ScoreLoopHelper::sharedHelper()->showErrorDialog();
                     });
}

void ScoresScene::removeRows() {
    // Every row tag this board can have made, so no row of an earlier range stays behind.
    const int tagsInUse =
        std::max(rowStyleFor(int(GameApp::sharedDelegate()->getSize().width)).mostRows, kRangeCount);
    for (int j = 0; j < tagsInUse; ++j) {
        removeChildByTag(kNameTagBase + j, true);
        removeChildByTag(kScoreTagBase + j, true);
    }
    removeChildByTag(kNoScoresTag, true);
    removeChildByTag(kRowsMenuTag, true);
    rowNames.clear();
}

void ScoresScene::changeScoreTypePressed() {
    // Without a client at creation there is nothing to load and nothing to switch.
    if (!scoresController)
        return;
    ScoreLoopHelper::sharedHelper()->showProgressDialog();
    progressShown = true;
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
    leaveBoard();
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

bool ScoresScene::navigationKey(engine::NavKey key) {
    if (key != engine::NavKey::Back)
        return false;
    closePressed();
    return true;
}

engine::MenuItem* ScoresScene::defaultNavigationItem(const std::vector<engine::MenuItem*>& items) {
    for (engine::MenuItem* item : items)
        if (auto* image = dynamic_cast<engine::MenuItemImage*>(item))
            if (image->getNormalFrameName() == "scores_btn_cancel_normal.png")
                return item;
    return engine::Layer::defaultNavigationItem(items);
}
