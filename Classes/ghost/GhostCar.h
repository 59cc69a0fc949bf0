// The ghost as the player sees it: the car's own chassis and wheel sprites, see-through,
// placed frame by frame where a recorded run had them. Only drawn; it has no body and
// takes no part in the race.
#pragma once
#include <engine/Node.h>
#include <engine/Sprite.h>

#include "ghost/GhostTrack.h"

class GhostCar : public engine::Node {
  public:
    // About 45 % opaque: the player's car stays the one that reads as solid.
    static constexpr uint8_t kOpacity = 115;

    // Frame names of the car's chassis and of the tires that were fitted.
    static engine::RefPtr<GhostCar> create(const char* chassisFrame, const char* backFrame,
                                           const char* frontFrame);

    void show(const GhostFrame& frame);
    const GhostPose& chassisPose() const { return shown_.chassis; }
    engine::Sprite* chassis() const { return chassis_; }
    engine::Sprite* backWheel() const { return back_; }
    engine::Sprite* frontWheel() const { return front_; }

  private:
    engine::Sprite* chassis_ = nullptr; // children of this node
    engine::Sprite* back_ = nullptr;
    engine::Sprite* front_ = nullptr;
    GhostFrame shown_;
};
