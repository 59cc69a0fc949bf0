// Builds the scene of one race: the race layer, its display and the sky, and hands each
// side the narrow interface it may use of the other. The only file that knows both the
// race and its overlays.
#include "overlays/GameOverLayer.h"
#include "overlays/HUDLayer.h"
#include "overlays/PauseLayer.h"
#include "race/GameScene.h"

namespace {
constexpr int kRaceZOrder = 50;
constexpr int kHudZOrder = 1000;
constexpr int kSkyZOrder = -100;

// The two overlays as every race shows them; they keep nothing of their own.
class SceneOverlays : public RaceOverlays {
  public:
    engine::RefPtr<engine::Node> pauseMenu() override { return PauseLayer::create(); }
    engine::RefPtr<engine::Node> finalScore() override { return GameOverLayer::create(); }
};
SceneOverlays gSceneOverlays;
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
    race->overlays = &gSceneOverlays;
    scene->addChild(race, kRaceZOrder);
    auto sky = engine::LayerGradient::create(engine::Color4B(10, 157, 253, 255),
                                             engine::Color4B(255, 255, 204, 255));
    scene->addChild(sky, kSkyZOrder);
    return scene;
}
