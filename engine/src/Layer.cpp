// The full-window node that can take touches. Touch handlers do nothing by default;
// game layers override the ones they need.
#include "engine/Layer.h"

#include "engine/Director.h"

namespace engine {

RefPtr<Layer> Layer::create() {
    auto layer = makeRef<Layer>();
    layer->init();
    return layer;
}

Layer::Layer() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void Layer::touchesBegan(const TouchSet&) {}

void Layer::touchesMoved(const TouchSet&) {}

void Layer::touchesEnded(const TouchSet&) {}

void Layer::touchesCancelled(const TouchSet& touches) {
    touchesEnded(touches);
}

} // namespace engine
