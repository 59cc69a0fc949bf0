// Read-only questions about the running scene that tools and tests ask: which menu items
// a player could tap, which nodes carry a tag or show a frame, and which screen is up.
#pragma once
#include <engine/Engine.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "MenuItemInfo.h"

class GameScene;

class SceneQuery {
  public:
    // Visible, enabled items of the touch-enabled menus of the running scene, in drawing
    // and menu order, with their rectangles in window points.
    static std::vector<MenuItemInfo> menuItems();
    // The item itself, for taps; null when no visible enabled item has that frame.
    static engine::MenuItemImage* findMenuItem(const std::string& normalFrame);
    static engine::Node* findByTag(int tag);
    static engine::Sprite* findByFrame(const std::string& frame);
    static std::vector<engine::Sprite*> findAllByFrame(const std::string& frame);
    // The demangled class of the screen's layer: the first Layer child of the running
    // scene that is the game's own (so a race answers "GameScene", not its sky gradient),
    // or the fade's class while a transition runs. Empty when nothing runs.
    static std::string runningLayerClass();
    // The race layer when it belongs to the running scene.
    static GameScene* runningRace();
    static std::string demangledClassName(const std::type_info& type);
};
