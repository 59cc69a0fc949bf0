// Reads the state through the same accessors the game's own overlays use.
#include "StateDump.h"

#include <engine/Engine.h>

#include "SceneQuery.h"
#include "app/GameApp.h"
#include "ghost/GhostRun.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

using json = nlohmann::ordered_json;

namespace {

json rect(const engine::Rect& r) {
    return {{"x", r.origin.x}, {"y", r.origin.y}, {"w", r.size.width}, {"h", r.size.height}};
}

} // namespace

// Converting to plain json sorts the keys by name, so callers that need the documented order must
// use line() instead.
nlohmann::json StateDump::state() {
    return nlohmann::json(ordered());
}

// Keys come out in the order they are assigned here, so moving a line changes the text of line().
// The race key is absent, not null, when no race belongs to the running scene.
json StateDump::ordered() {
    json out;
    out["frame"] = engine::Director::getInstance()->getTotalFrames();
    out["scene"] = SceneQuery::runningLayerClass();
    out["app"] = app();
    out["menuItems"] = menuItems();
    if (SceneQuery::runningRace())
        out["race"] = race();
    return out;
}

// dump() without an indent puts the whole object on one line.
std::string StateDump::line() {
    return ordered().dump();
}

json StateDump::app() {
    const GameApp* a = GameApp::sharedDelegate();
    if (!a)
        return nullptr;
    json resolution = nullptr;
    if (a->resolution)
        resolution = {{"width", a->resolution->getWidth()}, {"height", a->resolution->getHeight()}};
    // The nested braces become an object because each element is a pair that starts with a string.
    // The purchased lists hold three plain values each, so they become arrays.
    return {
        {"resolution", resolution},
        {"heightScale", a->heightScale},
        {"widthScale", a->widthScale},
        {"gotResolution", a->gotResolution},
        {"PTM_RATIO", a->PTM_RATIO},
        {"DISTANCE_FACTOR_BATTERIES", a->DISTANCE_FACTOR_BATTERIES},
        {"MAX_COUNTER_BETTERIES", a->MAX_COUNTER_BETTERIES},
        {"currentEngine", a->currentEngine},
        {"currentTires", a->currentTires},
        {"purchasedEngines", {a->purchasedEngines[0], a->purchasedEngines[1], a->purchasedEngines[2]}},
        {"purchasedTires", {a->purchasedTires[0], a->purchasedTires[1], a->purchasedTires[2]}},
        {"totalMoney", a->totalMoney},
        {"maxscore", a->maxscore},
        {"timeTrialMaxScore", a->timeTrialMaxScore},
        {"settingAudio", a->settingAudio},
        {"settingEffect", a->settingEffect},
        {"isProfileUpdated", a->isProfileUpdated},
        {"level", a->level},
        {"tmpScore", a->tmpScore},
        {"inGameScene", a->inGameScene},
    };
}

json StateDump::menuItems() {
    // Starting from an explicit array makes an empty menu list print as [] and not as null.
    json items = json::array();
    for (const MenuItemInfo& item : SceneQuery::menuItems()) {
        json entry = {{"frame", item.frame}};
        // Merges the rectangle's keys into the entry, giving one flat object with frame, x, y, w
        // and h.
        entry.update(rect(item.rect));
        items.push_back(entry);
    }
    return items;
}

// Call only after runningRace() has returned non-null, as ordered() does: the scene is used here
// without another check.
json StateDump::race() {
    const GameScene* scene = SceneQuery::runningRace();
    json out;
    out["mode"] = gameModeName(scene->getMode());
    out["level"] = scene->getLevel();
    out["paused"] = scene->isPaused();
    out["powerUpIndex"] = scene->getPowerUps().powerUpIndex;

    // A missing player, sprite or body leaves its keys out altogether, so readers must allow for
    // their absence.
    const Player* player = scene->getPlayer();
    if (player) {
        if (const engine::Sprite* sprite = player->GetSprite()) {
            out["carX"] = sprite->getPositionX();
            out["carY"] = sprite->getPositionY();
            out["angle"] = sprite->getRotation();
        }
        // Position and angle come from the drawn sprite, but these velocities come straight from
        // Box2D, unscaled, with omega in radians per second. The two groups must not be assumed to
        // share units.
        if (const b2Body* body = player->body) {
            out["vx"] = body->GetLinearVelocity().x;
            out["vy"] = body->GetLinearVelocity().y;
            out["omega"] = body->GetAngularVelocity();
        }
        out["driveState"] = player->driveState;
        out["distance"] = player->distance;
        out["score"] = player->score;
        out["money"] = player->money;
        out["trickBonus"] = player->trickBonus;
        out["frontFlips"] = player->frontFlips;
        out["backFlips"] = player->backFlips;
    }

    // Where the ghost is drawn, null when this race shows none.
    out["ghost"] = nullptr;
    // Overwrites the null set above only when the run has a ghost car. Its keys are named like the
    // player's carX, carY and angle, so the two can be compared directly.
    if (const GhostRun* run = scene->getGhostRun()) {
        if (const GhostCar* ghost = run->ghost()) {
            const GhostPose& pose = ghost->chassisPose();
            out["ghost"] = {{"carX", pose.x}, {"carY", pose.y}, {"angle", pose.rotation}};
        }
    }

    // The battery is read as the width of the indicator's texture rectangle, not from the player.
    // Unlike the car's keys this one is present in every race, as null in practice mode or without
    // an indicator.
    const HUDLayer* hud = scene->getHud();
    if (scene->getMode() != kGameModePractice && hud && hud->batteryIndicator)
        out["batteryWidth"] = hud->batteryIndicator->getTextureRect().size.width;
    else
        out["batteryWidth"] = nullptr;
    return out;
}
