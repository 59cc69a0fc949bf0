// The scenery: the sun, mountains and (in practice) a wall behind the hills, drifting
// clouds, and tire stacks in front; rows wrap so they never run out.
#include <cstdio>
#include <string>

#include "app/GameApp.h"
#include "race/GameScene.h"
#include "terrain/ParallaxNodeExtras.h"

namespace {
constexpr int kParallaxTag = 1;
constexpr int kBackZOrder = -4;
constexpr int kForegroundZOrder = 100;
constexpr int kCloudsZOrder = -5;
constexpr int kMountainCount = 3;
constexpr int kWallCount = 7;
constexpr int kTireStackCount = 3;
constexpr int kCloudCount = 2;
constexpr float kCloudDriftSeconds = 200000;
constexpr float kCloudDriftDistance = -10000000;

std::string numberedFrame(const char* pattern, int n) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}

// Adds `count` tiles side by side and returns them in row order.
std::vector<engine::Sprite*> addRow(ParallaxNodeExtras* layer, int count, int z, const engine::Point& anchor,
                                    const engine::Point& ratio, float offsetY, float offsetYPerHeight,
                                    const std::function<std::string(int)>& frameOf) {
    std::vector<engine::Sprite*> row;
    for (int i = 0; i < count; ++i) {
        auto tile = engine::Sprite::createWithSpriteFrameName(frameOf(i));
        tile->setAnchorPoint(anchor);
        const engine::Size size = tile->getContentSize();
        layer->addChild(tile.get(), z, ratio,
                        engine::Point(i * size.width, offsetY + offsetYPerHeight * size.height));
        row.push_back(tile.get());
    }
    return row;
}
} // namespace

void GameScene::setupParallax() {
    // The window in the race layer's own units: on a window that matches no profile the
    // layer is scaled to fit (it is not yet when the scenery is built), and the sun and the
    // clouds are placed on the screen through that scale.
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    GameApp* app = GameApp::sharedDelegate();
    const bool fitted = app && !app->getGotResolution();
    const float W = win.width / (fitted ? app->getWidthScale() : 1.0f);
    const float H = win.height / (fitted ? app->getHeightScale() : 1.0f);

    auto back = ParallaxNodeExtras::create();
    auto foreground = ParallaxNodeExtras::create();
    auto cloudLayer = ParallaxNodeExtras::create();
    for (ParallaxNodeExtras* layer : {back.get(), foreground.get(), cloudLayer.get()}) {
        layer->setAnchorPoint(engine::Point(0, 0));
    }

    scenery.tireStacks =
        addRow(foreground.get(), kTireStackCount, 5, engine::Point(0, 0), engine::Point(0.7f, 0), 0, -0.15f,
               [](int) { return std::string("game_tirespack_000.png"); });

    auto sun = engine::Sprite::createWithSpriteFrameName("game_sun_000.png");
    back->addChild(sun.get(), 2, engine::Point(0, 0), engine::Point(W / 2, H / 2));

    scenery.clouds = addRow(cloudLayer.get(), kCloudCount, 3, engine::Point(0, 1), engine::Point(0.1f, 0), H,
                            0, [](int i) { return numberedFrame("game_clouds_00%d.png", i); });

    const int mountainLevel = mode == kGameModePractice ? 2 : level;
    const std::string mountainFrame = numberedFrame("game_level_%d_mountains.png", mountainLevel);
    scenery.mountains = addRow(back.get(), kMountainCount, 4, engine::Point(0, 0), engine::Point(0.3f, 0), 0,
                               0, [&](int) { return mountainFrame; });
    scenery.walls.clear();
    if (mode == kGameModePractice) {
        scenery.walls = addRow(back.get(), kWallCount, 5, engine::Point(0, 0), engine::Point(0, 0), 0, 0,
                               [](int) { return std::string("game_practice_wall.png"); });
    }

    addChild(back.get(), kBackZOrder, kParallaxTag);
    addChild(foreground.get(), kForegroundZOrder, kParallaxTag);
    addChild(cloudLayer.get(), kCloudsZOrder, kParallaxTag);
    scenery.backgroundLayer = back.get();
    scenery.foregroundLayer = foreground.get();
    scenery.cloudsLayer = cloudLayer.get();

    scenery.cloudsLayer->runAction(engine::RepeatForever::create(
        engine::MoveBy::create(kCloudDriftSeconds, engine::Point(kCloudDriftDistance, 0))));
}

void GameScene::updateParallax() {
    wrapRow(scenery.foregroundLayer, scenery.tireStacks);
    wrapRow(scenery.cloudsLayer, scenery.clouds);
    wrapRow(scenery.backgroundLayer, scenery.mountains);
    if (mode == kGameModePractice)
        wrapRow(scenery.backgroundLayer, scenery.walls);
}

void GameScene::wrapRow(ParallaxNodeExtras* layer, const std::vector<engine::Sprite*>& row) {
    if (!layer)
        return;
    const float tiles = static_cast<float>(row.size());
    // Moving a tile on changes only its own offset, never the layer: one transform serves
    // the whole row.
    const engine::AffineTransform layerToWorld = layer->nodeToWorldTransform();
    for (engine::Sprite* tile : row) {
        const float w = tile->getContentSize().width;
        const float x = layerToWorld.apply(tile->getPosition()).x;
        // Wholly left of the screen: its width on the screen is its width times the scale
        // the race layer is drawn with.
        if (x < -w * layerToWorld.a)
            layer->incrementOffset(engine::Point(tiles * w, 0), tile);
    }
}
