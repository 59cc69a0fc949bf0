// Named parts of the race's state, each kept by GameScene and read by the host tools and
// tests through its accessor (getCamera(), getBonusRows(), getPowerUps()); only the race
// writes them.
#pragma once
#include <engine/Sprite.h>

#include <vector>

#include "race/GameMode.h"
#include "race/PowerUpsData.h"

// What the camera follows.
struct RaceCamera {
    float viewpointX = 0; // the largest car x the camera has followed; only grows
};

// The battery bonuses: two rows above the track. The sprites are children of the race
// layer; a row keeps them to reuse as the terrain window moves on.
struct BonusRows {
    std::vector<engine::Sprite*> upperBonusRow;
    std::vector<engine::Sprite*> lowerBonusRow;
    float upperBonusLastRunX = 0;
    float lowerBonusLastRunX = 0;
    int upperBonusRecycleIndex = 0;
    int lowerBonusRecycleIndex = 0;
    int upperBonusCounter = 0;
    int lowerBonusCounter = 0;
};

// The level's power-ups and the effect running now.
struct PowerUpState {
    PowerUpsData powerUpPoints;
    kPowerUp powerUpKinds[4] = {};
    int powerUpIndex = 0;
    engine::Sprite* powerUpSprite = nullptr; // held by the scene graph
    float timeStepOverride = 0;              // the slow-motion step while it runs, else 0
    float speedBoostActive = 0;              // 1 while the speed boost multiplies the torque
};
