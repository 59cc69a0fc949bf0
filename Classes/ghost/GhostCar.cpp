// The ghost car's three sprites.
#include "ghost/GhostCar.h"

namespace {
engine::Sprite* addPart(engine::Node* ghost, const char* frame) {
    engine::RefPtr<engine::Sprite> sprite = engine::Sprite::createWithSpriteFrameName(frame);
    sprite->setOpacity(GhostCar::kOpacity);
    // Drawn in the order the car's own parts are, so that the two batch together.
    ghost->addChild(sprite.get(), 0);
    return sprite.get();
}

void place(engine::Sprite* sprite, const GhostPose& pose) {
    sprite->setPosition(pose.x, pose.y);
    sprite->setRotation(pose.rotation);
}
} // namespace

engine::RefPtr<GhostCar> GhostCar::create(const char* chassisFrame, const char* backFrame,
                                          const char* frontFrame) {
    auto ghost = engine::makeRef<GhostCar>();
    ghost->setName("ghost");
    ghost->chassis_ = addPart(ghost.get(), chassisFrame);
    ghost->back_ = addPart(ghost.get(), backFrame);
    ghost->front_ = addPart(ghost.get(), frontFrame);
    return ghost;
}

void GhostCar::show(const GhostFrame& frame) {
    shown_ = frame;
    place(chassis_, frame.chassis);
    place(back_, frame.backWheel);
    place(front_, frame.frontWheel);
}
