// The virtual finger follows the race's own rules for touches: it goes down in the middle
// of the joystick (a touch there makes the joystick active) and moves to its height.
#include "KeyControls.h"

#include <engine/Director.h>

#include <cmath>
#include <vector>

#include "overlays/HUDLayer.h"
#include "overlays/JoystickGeometry.h"
#include "race/GameScene.h"

namespace {

void toDirector(int id, int phase, const engine::Vec2& p) {
    engine::Director* d = engine::Director::getInstance();
    const std::vector<int> ids{id};
    const std::vector<engine::Vec2> points{p};
    if (phase == KeyControls::kBegan)
        d->handleTouchesBegan(ids, points);
    else if (phase == KeyControls::kMoved)
        d->handleTouchesMoved(ids, points);
    else
        d->handleTouchesEnded(ids, points);
}

// The race on screen that takes touches now, or null (menus, fades, a frozen race).
GameScene* liveRace() {
    engine::Director* director = engine::Director::getInstance();
    GameScene* race = GameScene::sharedScene();
    if (!race || director->isPaused() || race->getParent() != director->getRunningScene())
        return nullptr;
    HUDLayer* hud = race->getHud();
    return hud && hud->isTouchEnabled() ? race : nullptr;
}

} // namespace

void KeyControls::touchAt(int id, int phase, const engine::Vec2& p) {
    if (sink_)
        sink_(phase, id, p);
    else
        toDirector(id, phase, p);
}

engine::Vec2 KeyControls::joystickPoint(float direction, const engine::Size& window) {
    // Full push: the middle of the strongest forward step (clear of the rounding at its
    // top), and as far below the centre for reverse; part of a push, part of the way.
    const JoystickGeometry joystick = JoystickGeometry::forWindow(window);
    const float travel = joystick.heightFor(drive::kStrongest) - joystick.centre;
    return engine::Vec2(joystick.x, joystick.centre + direction * travel);
}

void KeyControls::setJoystick(float direction) {
    direction = std::fmax(-1.0f, std::fmin(1.0f, direction));
    if (std::isnan(direction))
        direction = 0;
    direction_ = direction;
    update();
}

void KeyControls::update() {
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    GameScene* race = liveRace();
    if (fingerDown_ && (!race || direction_ == 0)) {
        touchAt(kFingerId, kEnded, finger_);
        fingerDown_ = false;
    }
    if (!race || direction_ == 0)
        return;
    if (!race->isRaceStarted()) {
        if (direction_ > 0) {
            // Touch to start: the first touch to end starts the race, wherever it was.
            const engine::Vec2 centre = joystickPoint(0, window);
            touchAt(kTapId, kBegan, centre);
            touchAt(kTapId, kEnded, centre);
        }
        if (!race->isRaceStarted() || !liveRace())
            return;
    }
    const engine::Vec2 target = joystickPoint(direction_, window);
    if (!fingerDown_) {
        finger_ = joystickPoint(0, window);
        touchAt(kFingerId, kBegan, finger_);
        fingerDown_ = true;
    }
    if (target.y != finger_.y) {
        finger_ = target;
        touchAt(kFingerId, kMoved, finger_);
    }
}
