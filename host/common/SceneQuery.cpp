// Walks the running scene the way the director draws it.
#include "SceneQuery.h"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "race/GameScene.h"

namespace {

using engine::Node;

// Depth first, each node before its children. Nothing stops the walk early, so the single-result
// searches keep their first hit by testing found themselves. A null node is accepted because
// callers pass the director's running scene in unchecked.
void walk(Node* node, const std::function<void(Node*)>& visitor) {
    if (!node)
        return;
    visitor(node);
    for (Node* child : node->getChildren())
        walk(child, visitor);
}

// A node's own flag is not enough, since a hidden parent hides everything below it: one false flag
// on the way up decides.
bool visibleUpToRoot(const Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    return true;
}

// Calls visitor for each visible, enabled item of each touch-enabled menu.
void forEachTappableItem(const std::function<void(engine::Menu*, engine::MenuItem*)>& visitor) {
    walk(engine::Director::getInstance()->getRunningScene(), [&](Node* node) {
        auto* menu = dynamic_cast<engine::Menu*>(node);
        if (!menu || !menu->isTouchEnabled() || !visibleUpToRoot(menu))
            return;
        // The check on the menu has covered the items' ancestors, so just the item's own two flags
        // are left to test.
        for (engine::MenuItem* item : menu->items())
            if (item->isVisible() && item->isEnabled())
                visitor(menu, item);
    });
}

// An item that is not an image item gives an empty name; menuItems still lists it.
std::string frameOf(engine::MenuItem* item) {
    auto* image = dynamic_cast<engine::MenuItemImage*>(item);
    return image ? image->getNormalFrameName() : std::string();
}

} // namespace

std::string SceneQuery::demangledClassName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with free, not
    // delete. When it fails, the raw type name is returned instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::vector<MenuItemInfo> SceneQuery::menuItems() {
    std::vector<MenuItemInfo> out;
    forEachTappableItem([&](engine::Menu* menu, engine::MenuItem* item) {
        // The item's rectangle is taken to be in the menu's space, so the menu's transform, not
        // the item's, carries it to the world.
        const engine::Rect world = menu->nodeToWorldTransform().applyToRect(item->rect());
        out.push_back({frameOf(item), world});
    });
    return out;
}

engine::MenuItemImage* SceneQuery::findMenuItem(const std::string& normalFrame) {
    engine::MenuItemImage* found = nullptr;
    forEachTappableItem([&](engine::Menu*, engine::MenuItem* item) {
        if (!found && frameOf(item) == normalFrame)
            found = dynamic_cast<engine::MenuItemImage*>(item);
    });
    return found;
}

engine::Node* SceneQuery::findByTag(int tag) {
    // Every untagged node carries kInvalidTag; asking for it finds nothing in particular.
    if (tag == Node::kInvalidTag)
        return nullptr;
    Node* found = nullptr;
    walk(engine::Director::getInstance()->getRunningScene(), [&](Node* node) {
        if (!found && node->getTag() == tag)
            found = node;
    });
    return found;
}

// Hidden sprites count too, as the walk ignores visibility. With several matches, a parent wins
// over its descendants.
engine::Sprite* SceneQuery::findByFrame(const std::string& frame) {
    const std::vector<engine::Sprite*> all = findAllByFrame(frame);
    return all.empty() ? nullptr : all.front();
}

std::vector<engine::Sprite*> SceneQuery::findAllByFrame(const std::string& frame) {
    std::vector<engine::Sprite*> out;
    walk(engine::Director::getInstance()->getRunningScene(), [&](Node* node) {
        auto* sprite = dynamic_cast<engine::Sprite*>(node);
        if (sprite && sprite->getFrameName() == frame)
            out.push_back(sprite);
    });
    return out;
}

std::string SceneQuery::runningLayerClass() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene)
        return std::string();
    if (dynamic_cast<engine::TransitionFade*>(scene))
        return demangledClassName(typeid(*scene));
    std::string firstLayer;
    for (Node* child : scene->getChildren()) {
        if (!dynamic_cast<engine::Layer*>(child))
            continue;
        // typeid on the dereferenced pointer gives the dynamic class. rfind at position 0 matches
        // a prefix only, so "engine::Layer" is merely remembered as the fallback, while
        // "GameScene" is returned at once.
        const std::string name = demangledClassName(typeid(*child));
        // Engine layers (a sky gradient, a colour wash) are scenery, not the screen.
        if (name.rfind("engine::", 0) != 0)
            return name;
        if (firstLayer.empty())
            firstLayer = name;
    }
    return firstLayer;
}

GameScene* SceneQuery::runningRace() {
    GameScene* race = GameScene::sharedScene();
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!race || !scene)
        return nullptr;
    // The shared race may exist without being part of what runs, so a non-null pointer is not
    // enough: the running scene must be among its ancestors.
    for (Node* node = race->getParent(); node; node = node->getParent())
        if (node == scene)
            return race;
    return nullptr;
}
