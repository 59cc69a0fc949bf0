// The game-over overlay: the final score in large digits and the accept button that
// starts a new race of the same mode.
#include "overlays/GameOverLayer.h"

#include <cstdio>

#include "app/GameApp.h"
#include "app/ProfileAssets.h"
#include "race/GameScene.h"
#include "scenes/MainMenuScene.h"

namespace {
constexpr float kFadeSeconds = 0.3f;

} // namespace

engine::RefPtr<GameOverLayer> GameOverLayer::create() {
    // A failed init gives the caller null, and the half-built layer goes with the local reference.
    auto layer = engine::makeRef<GameOverLayer>();
    if (!layer->init())
        return nullptr;
    return layer;
}

GameOverLayer::~GameOverLayer() = default;

bool GameOverLayer::init() {
    if (!initWithColor(engine::Color4B(0, 0, 0, 0)))
        return false;
    setNavigationEnabled(true);
    GameApp* app = GameApp::sharedDelegate();
    // Everything below is laid out in the app's own size; the window size stands in only when
    // there is no app.
    engine::Size size = app ? app->getSize() : engine::Director::getInstance()->getWinSize();
    float W = size.width, H = size.height;

    auto background = engine::Sprite::createWithSpriteFrameName("game_over_background.png");
    auto accept = engine::MenuItemImage::createWithFrames(
        "game_over_btn_accept_normal.png", "game_over_btn_accept_selected.png", [this]() { close(); });
    auto menu = engine::Menu::create({accept.get()});

    const profile_assets::Font font = profile_assets::font("hud_fnt_score", static_cast<int>(W));
    GameScene* race = GameScene::sharedScene();
    // Without a running race the overlay still opens and shows 00000.
    int score = race ? race->getScore() : 0;
    char text[16];
    // Pads to five digits, so 420 reads 00420; a longer score is shown in full, as 16 bytes hold
    // any 32-bit int with its sign.
    std::snprintf(text, sizeof text, "%05d", score);
    auto label = engine::LabelAtlas::create("00000", font.file, font.cellWidth, font.cellHeight, '0');
    // The label can be null, and then the overlay comes up without a score but still with its
    // button.
    if (label) {
        label->setString(text);
        label->setRotation(-2);
        label->setAnchorPoint(engine::Point(0.5f, 0));
    }

    background->setAnchorPoint(engine::Point(0, 0));
    accept->setAnchorPoint(engine::Point(0, 0));
    accept->setPosition(0, 0);
    menu->setAnchorPoint(engine::Point(0, 0));

    background->setPosition(0, 0);
    // The item sits at the menu's origin by its lower left corner, so moving the menu in by the
    // item's width puts the button flush with the right edge.
    menu->setPosition(W - accept->getContentSize().width, 0);
    addChild(background, 0);
    addChild(menu, 5, kMenuTag);
    if (label) {
        label->setPosition(W / 2, 0.75f * H);
        addChild(label, 0);
    }

    setAnchorPoint(engine::Point(0, 0));
    // The layout used the app's size, so it is stretched to the window here. The corner anchor set
    // above keeps the origin in place while scaling.
    if (app && !app->getGotResolution()) {
        setScaleX(app->getWidthScale());
        setScaleY(app->getHeightScale());
    }
    return true;
}

// The mode must be taken from the race before the scene is replaced; without a race the new one is
// a Juice race.
void GameOverLayer::close() {
    if (GameApp* app = GameApp::sharedDelegate())
        app->playEffect("click.mp3");
    GameScene* race = GameScene::sharedScene();
    kGameMode mode = race ? race->getMode() : kGameModeJuice;
    auto next = GameScene::scene(mode, false);
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(kFadeSeconds, next.get()));
}

void GameOverLayer::backToMenu() {
    if (GameApp* app = GameApp::sharedDelegate()) {
        app->playEffect("click.mp3");
        app->setTmpScore(0);
        app->setLevel(1);
    }
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kFadeSeconds, MainMenuScene::scene().get()));
}

// Only Back is consumed. Returning false leaves the other keys, such as the one that activates the
// accept button, to the caller.
bool GameOverLayer::navigationKey(engine::NavKey key) {
    if (key != engine::NavKey::Back)
        return false;
    backToMenu();
    return true;
}
