// A scene: the root of what the director shows, the size of the window.
#include "engine/Scene.h"

#include "engine/Director.h"

namespace engine {

RefPtr<Scene> Scene::create() {
    return makeRef<Scene>();
}

Scene::Scene() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
}

} // namespace engine
