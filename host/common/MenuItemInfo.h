// What a player sees of one tappable menu item: its look and where it is on screen.
#pragma once
#include <engine/Types.h>

#include <string>

struct MenuItemInfo {
    std::string frame; // the normal look's frame name (or image file)
    engine::Rect rect; // in window points
};
