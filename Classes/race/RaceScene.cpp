// Builds the scene of one race: the race layer, its display and the sky, and hands each
// side the narrow interface it may use of the other. The only file that knows both the
// race and its display.
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"

namespace {
constexpr int kRaceZOrder = 50;
constexpr int kHudZOrder = 1000;
constexpr int kSkyZOrder = -100;
} // namespace

engine::RefPtr<engine::Scene> GameScene::scene(kGameMode mode, bool started) {
    engine::SpriteFrameCache::shared().removeSpriteFrames();
    engine::SpriteFrameCache::purgeSharedSpriteFrameCache();

    auto scene = engine::Scene::create();
    auto race = engine::RefPtr<GameScene>::adopt(new GameScene(mode, started));
    engine::RefPtr<HUDLayer> hud = HUDLayer::create(static_cast<RaceControls*>(race.get()));
    if (hud) {
        scene->addChild(hud, kHudZOrder);
        race->hud = hud.get();
        race->display = hud.get();
    }
    scene->addChild(race, kRaceZOrder);
    auto sky = engine::LayerGradient::create(engine::Color4B(10, 157, 253, 255),
                                             engine::Color4B(255, 255, 204, 255));
    scene->addChild(sky, kSkyZOrder);
    return scene;
}
