// The pause overlay over the frozen race: resume it, or leave it for a new race, the
// main menu, the garage or the settings.
#include "overlays/PauseLayer.h"

#include <functional>

#include "app/GameApp.h"
#include "race/GameScene.h"
#include "scenes/GarageScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SettingsScene.h"

namespace {
constexpr float kFadeSeconds = 0.3f;

void replaceThroughBlack(const engine::RefPtr<engine::Scene>& next) {
    // Without a next scene the running one simply stays.
    if (!next)
        return;
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(kFadeSeconds, next.get()));
}
} // namespace

engine::RefPtr<PauseLayer> PauseLayer::create() {
    auto layer = engine::makeRef<PauseLayer>();
    if (!layer->init())
        return nullptr;
    return layer;
}

PauseLayer::~PauseLayer() = default;

bool PauseLayer::init() {
    if (!Layer::init())
        return false;
    setNavigationEnabled(true);
    GameApp* app = GameApp::sharedDelegate();
    engine::Size size = app ? app->getSize() : engine::Director::getInstance()->getWinSize();
    float W = size.width, H = size.height;

    auto background = engine::Sprite::createWithSpriteFrameName("pause_background.png");
    background->setPosition(W / 2, H / 2);
    addChild(background, 0);

    // One row per button: its two frames and the method it calls. Resume and cancel share a
    // method, and the order of the rows is the order on screen from the top.
    struct Button {
        const char* normal;
        const char* selected;
        void (PauseLayer::*action)();
    };
    const Button buttons[] = {
        {"pause_btn_resume_normal.png", "pause_btn_resume_selected.png", &PauseLayer::resume},
        {"pause_btn_restart_normal.png", "pause_btn_restart_selected.png", &PauseLayer::restart},
        {"pause_btn_menu_normal.png", "pause_btn_menu_selected.png", &PauseLayer::menu},
        {"pause_btn_garage_normal.png", "pause_btn_garage_selected.png", &PauseLayer::garage},
        {"pause_btn_settings_normal.png", "pause_btn_settings_selected.png", &PauseLayer::settings},
        {"pause_btn_cancel_normal.png", "pause_btn_cancel_selected.png", &PauseLayer::resume},
    };
    auto menu = engine::Menu::create();
    for (const Button& b : buttons) {
        // Copied because the item calls it long after init has returned, when the table and the
        // reference b are gone.
        auto action = b.action;
        auto item = engine::MenuItemImage::createWithFrames(b.normal, b.selected,
                                                            [this, action]() { (this->*action)(); });
        menu->addItem(item.get());
    }
    // The negative padding pulls the rows into each other: at a height of 320 neighbours overlap
    // by 15.
    menu->alignItemsVerticallyWithPadding(-0.046875f * H);
    menu->setPosition(W / 2, H / 2 + H * -0.1f);
    addChild(menu, 0);

    setAnchorPoint(engine::Point(0, 0));
    // Stretches the layout from the app's size to the window, from the lower left corner set as
    // the anchor above.
    if (app && !app->getGotResolution()) {
        setScaleX(app->getWidthScale());
        setScaleY(app->getHeightScale());
    }
    return true;
}

bool PauseLayer::navigationKey(engine::NavKey key) {
    // The pause key closes the overlay just as it opened it; other keys are left to the caller.
    if (key != engine::NavKey::Back && key != engine::NavKey::Pause)
        return false;
    resume();
    return true;
}

void PauseLayer::resume() {
    engine::RefPtr<PauseLayer> hold(this); // removing ourselves must not free us mid-call
    if (GameApp* app = GameApp::sharedDelegate())
        app->playEffect("click.mp3");
    // The race is set going before the overlay is taken off, while the layer is still in place.
    if (GameScene* race = GameScene::sharedScene())
        race->resumeGame();
    removeFromParent(true);
}

// Leaving the race drops what it has earned: nothing is paid or saved.
static void abandonRace() {
    if (GameApp* app = GameApp::sharedDelegate()) {
        app->setTmpScore(0);
        app->setLevel(1);
    }
}

void PauseLayer::restart() {
    // The mode is read into a local before anything else. After resume the layer may already be
    // freed, since its hold ends there, so nothing below that call may use a member. The same goes
    // for the three methods that follow.
    GameScene* race = GameScene::sharedScene();
    kGameMode mode = race ? race->getMode() : kGameModeJuice;
    abandonRace();
    resume();
    replaceThroughBlack(GameScene::scene(mode, false));
}

void PauseLayer::menu() {
    // The score and level are reset before the next scene is built, so that it cannot pick up the
    // abandoned race's values.
    abandonRace();
    resume();
    replaceThroughBlack(MainMenuScene::scene());
}

void PauseLayer::garage() {
    abandonRace();
    // Takes the overlay away and unfreezes the race before the fade begins; it also plays the
    // click, so none is played here.
    resume();
    replaceThroughBlack(GarageScene::scene());
}

void PauseLayer::settings() {
    abandonRace();
    // The settings too are reached by leaving the race: there is no way back into it from there
    // through this overlay.
    resume();
    replaceThroughBlack(SettingsScene::scene());
}
