// The opening sequence: the maker's picture, then the game's, then the main menu with the
// background music at the saved volumes.
#include "scenes/SplashScene.h"

#include "app/GameApp.h"
#include "app/ProfileAssets.h"
#include "scenes/MainMenuScene.h"

namespace {

constexpr float kFirstSplashSeconds = 5.0f;
constexpr float kSecondSplashSeconds = 3.0f;
constexpr float kFadeSeconds = 0.3f;

// The picture of the first (studio) or second (game) splash for the profile.
profile_assets::Image pictureFor(int profileWidth, bool first) {
    const std::vector<profile_assets::Image> images =
        profile_assets::sceneImages(first ? "splash" : "splash_second", profileWidth);
    return images.empty() ? profile_assets::Image{} : images.front();
}
} // namespace

engine::RefPtr<engine::Scene> SplashScene::scene(bool first) {
    auto scene = engine::Scene::create();
    auto layer = engine::makeRef<SplashScene>();
    if (!layer->init())
        return scene;

    GameApp* app = GameApp::sharedDelegate();
    layer->setAnchorPoint(engine::Vec2(0, 0));
    if (!app->getGotResolution()) {
        layer->setScaleX(app->getWidthScale());
        layer->setScaleY(app->getHeightScale());
    }
    layer->firstSplash = first;
    layer->renderFirstSplash();
    scene->addChild(layer);
    return scene;
}

bool SplashScene::init() {
    return engine::Layer::init();
}

void SplashScene::renderFirstSplash() {
    const engine::Size size = GameApp::sharedDelegate()->getSize();
    const profile_assets::Image picture = pictureFor(int(size.width), firstSplash);

    // The timer runs even when the picture is missing, so the game still reaches the menu.
    schedule(
        "showSplashs", [this](float) { showSplashs(); },
        firstSplash ? kFirstSplashSeconds : kSecondSplashSeconds);

    auto sprite = engine::Sprite::create(picture.file);
    if (!sprite) {
        engine::log("SplashScene :: renderFirstSplash. cannot load %s", picture.file.c_str());
        return;
    }
    if (picture.portrait) // stored a quarter turn clockwise
        sprite->setRotation(-90);
    sprite->setPosition(size.width / 2, size.height / 2);
    splash = sprite.get();
    addChild(sprite);
}

void SplashScene::showSplashs() {
    engine::Director* director = engine::Director::getInstance();
    if (firstSplash) {
        director->replaceScene(engine::TransitionFade::create(kFadeSeconds, SplashScene::scene(false).get()));
        return;
    }

    unscheduleAllCallbacks();
    director->replaceScene(engine::TransitionFade::create(kFadeSeconds, MainMenuScene::scene().get()));

    GameApp::sharedDelegate()->startMusic();
}
