// Host entry points shared by every platform.
#include "app/AppEntry.h"

#include <engine/Engine.h>

#include "app/GameApp.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"

void morvassoSurfaceCreated(int width, int height) {
    engine::Director* director = engine::Director::getInstance();
    if (director->getView()) {
        // A lost GL context came back: the GPU copies of the textures are gone, the
        // game and its scenes are not.
        director->getRenderer()->reloadTextures();
        return;
    }
    engine::View* view = engine::View::shared();
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    director->setView(view);
    GameApp* app = new GameApp();
    app->run();
}

void morvassoShutdown() {
    engine::Director* director = engine::Director::getInstance();
    director->end();
    director->reset();
    director->setView(nullptr);
    delete GameApp::sharedDelegate();
    engine::SpriteFrameCache::purgeSharedSpriteFrameCache();
    engine::TextureCache::shared().removeAllTextures();
}

void morvassoFocusLost() {
    GameScene* race = GameScene::sharedScene();
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    if (!race || !running || race->getParent() != running)
        return; // no race on screen (a menu, or a fade between two scenes)
    HUDLayer* hud = race->getHud();
    // Touches off means frozen: already paused, or the level or the race has ended.
    if (!hud || !hud->isTouchEnabled())
        return;
    race->pauseGame();
}
