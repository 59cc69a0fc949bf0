// The overlays the race lays over itself: the pause menu when it pauses and the final
// score when it ends. The race is handed one when its scene is built (app/RaceScene.cpp)
// and adds what it builds to that scene; the overlays reach the running race through
// GameScene::sharedScene().
#pragma once
#include <engine/Node.h>

class RaceOverlays {
  public:
    virtual ~RaceOverlays() = default;

    // Each is null when the overlay cannot be built.
    virtual engine::RefPtr<engine::Node> pauseMenu() = 0;
    virtual engine::RefPtr<engine::Node> finalScore() = 0;
};
