// The full-window node that can take touches. Touch handlers do nothing by default;
// game layers override the ones they need.
#include "engine/Layer.h"

#include "engine/Director.h"
#include "engine/Menu.h"

namespace engine {

// Gives a node the window's size and default input handlers, and finds the menu items that
// navigation can reach from it. navigationItems checks visibility upwards to the root, then
// collectItems walks down through the children. defaultNavigationItem chooses the starting item
// from a list of this kind.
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
    // A layer that overrides only touchesEnded receives cancelled touches there too, so one that
    // acts on a lift must override both to tell them apart.
    touchesEnded(touches);
}

bool Layer::navigationKey(NavKey) {
    return false;
}

namespace {
bool visibleUpToRoot(const Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    return true;
}

void collectItems(const Node* node, const Layer* root, std::vector<MenuItem*>& out) {
    if (!node->isVisible())
        return;
    // The root is exempt, or a layer with navigation enabled would stop at itself and find none of
    // its own items.
    if (node != root)
        if (auto* layer = dynamic_cast<const Layer*>(node); layer && layer->isNavigationEnabled())
            return; // a navigation layer of its own answers for its items
    if (auto* menu = dynamic_cast<const Menu*>(node)) {
        if (!menu->isTouchEnabled() || !menu->isRunning())
            return;
        // Only direct children of a menu are considered. An item without a callback is left out
        // here, although Menu::itemForTouch still lets a finger press it.
        for (Node* child : menu->getChildren()) {
            auto* item = dynamic_cast<MenuItem*>(child);
            if (item && item->isVisible() && item->isEnabled() && item->hasCallback())
                out.push_back(item);
        }
        return;
    }
    for (const Node* child : node->getChildren())
        collectItems(child, root, out);
}
} // namespace

void Layer::navigationItems(std::vector<MenuItem*>& out) {
    // collectItems tests visibility from this layer down, so hidden ancestors must be ruled out
    // first. Items are appended to out, which is not cleared.
    if (visibleUpToRoot(this))
        collectItems(this, this, out);
}

MenuItem* Layer::defaultNavigationItem(const std::vector<MenuItem*>& items) {
    if (items.empty())
        return nullptr;
    // Sorts a copy, so the caller's list keeps its order.
    std::vector<MenuItem*> ordered = items;
    Navigator::sortInReadingOrder(ordered);
    return ordered.front();
}

} // namespace engine
