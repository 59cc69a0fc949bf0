// Frame-by-frame glue between a host and its tools.
#include "HostTools.h"

#include <engine/Engine.h>

#include "ReplayCodec.h"
#include "race/GameScene.h"

namespace {

// The row texts carry no action; the juice row's selection button is the first of its menu.
const char* const kModeButtonFrame = "main_menu_btn_selection_normal.png";

// The button and the menu whose space it is placed in.
engine::MenuItemImage* firstModeButton(engine::Node* node, engine::Menu*& owner) {
    // An invisible node ends the search for its whole subtree, so a button on a hidden layer is
    // not found even when its own visible flag is set.
    if (!node || !node->isVisible())
        return nullptr;
    if (auto* menu = dynamic_cast<engine::Menu*>(node)) {
        if (!menu->isTouchEnabled())
            return nullptr;
        // The first visible, enabled item with the right frame name wins. owner is set only here,
        // together with a non-null result, so callers may use it only when a button came back.
        for (engine::MenuItem* item : menu->items()) {
            auto* image = dynamic_cast<engine::MenuItemImage*>(item);
            if (image && image->isVisible() && image->isEnabled() &&
                image->getNormalFrameName() == kModeButtonFrame) {
                owner = menu;
                return image;
            }
        }
    }
    for (engine::Node* child : node->getChildren())
        if (engine::MenuItemImage* found = firstModeButton(child, owner))
            return found;
    return nullptr;
}

} // namespace

HostTools::HostTools(const std::string& dataDir) : recorder_(dataDir) {}

void HostTools::startDemo() {
    Autopilot::Options options;
    options.continueAfterGameOver = true;
    pilot_ = std::make_unique<Autopilot>(options);
}

bool HostTools::loadReplay(const std::string& path, std::string& error) {
    Replay replay;
    if (!ReplayCodec::load(path, replay, error))
        return false;
    player_ = std::make_unique<ReplayPlayer>(std::move(replay));
    startPending_ = true;
    return true;
}

void HostTools::beforeFrame(TouchDriver& driver) {
    // A loaded replay takes precedence: the autopilot gets no turn while player_ is set, even if
    // startDemo was also called.
    if (player_) {
        // Playback starts in steps. The first call here clears startPending_ and starts the race,
        // the frameEnded that follows calls raceShown and sets playing_, and recorded touches go
        // out from the next beforeFrame on.
        if (startPending_) {
            startPending_ = false;
            player_->startRace(); // shown at the end of this frame
            return;
        }
        if (playing_ && !player_->finished())
            player_->deliver(driver);
        return;
    }
    if (!pilot_)
        return;
    if (GameScene::sharedScene()) {
        idleFrames_ = 0;
        pilot_->update(driver);
    } else {
        tapJuiceButton(driver);
    }
}

void HostTools::tapJuiceButton(TouchDriver& driver) {
    // A tap spans two frames: the touch goes out in one call and the release in the next.
    if (menuTapHeld_) {
        driver.release();
        menuTapHeld_ = false;
        return;
    }
    // The button is looked for on the 60th, 120th, 180th counted frame and so on, so a tap that
    // had no effect is tried again. A race sets the count back to 0.
    if (++idleFrames_ % 60 != 0)
        return; // let the menu settle in first
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    // During a fade the running scene is the transition itself, so the tap waits for a later try.
    if (!scene || dynamic_cast<engine::TransitionFade*>(scene))
        return;
    engine::Menu* menu = nullptr;
    engine::MenuItemImage* button = firstModeButton(scene, menu);
    if (!button)
        return;
    const engine::Rect box = button->getBoundingBox();
    // The bounding box is in the menu's space while the driver is given world coordinates. A box
    // at x 100 with width 40 gives a centre of 120 before the conversion.
    const engine::Vec2 centre = menu->convertToWorldSpace(
        engine::Vec2(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2));
    driver.touch(centre.x, centre.y);
    menuTapHeld_ = true;
}

void HostTools::frameEnded() {
    if (player_) {
        if (!playing_) {
            // If no beforeFrame has started the race yet, this frame did not show it and playback
            // must not begin.
            if (!startPending_) {
                player_->raceShown();
                playing_ = true;
            }
        } else if (!player_->finished()) {
            player_->frameEnded();
        }
        return; // a replay is not recorded again
    }
    recorder_.frameEnded();
}
