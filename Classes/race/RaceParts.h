// Named parts of the race's state, each kept by GameScene and read by the host tools and
// tests through its accessor (getCamera(), getTerrain(), getScenery(), getBonusRows(),
// getPowerUps());
// only the race writes them.
#pragma once
#include <box2d/box2d.h>
#include <engine/Sprite.h>
#include <engine/StripMesh.h>

#include <vector>

#include "race/GameMode.h"
#include "race/PowerUpsData.h"

// What the camera follows.
struct RaceCamera {
    float viewpointX = 0; // the largest car x the camera has followed; only grows
};

// The visible stretch of the level: the key points of the whole level, the window of them
// on screen, the hill strip and the physics ground built from that window.
struct TerrainWindow {
    static constexpr int kMaxHillKeyPoints = 1000;
    // Large enough for the widest window of any table on the largest profile (803 surface
    // points, 3196 strip vertices), with one more long interval for the ground that
    // reaches back to the wall.
    // After the level end the window also runs on ahead of the car, up to a window width of
    // distance past the camera (2.5 screens on the 1280 profile).
    static constexpr int kMaxHillVertices = 12288;
    static constexpr int kMaxSurfaceVertices = 3072;

    int builtFirstKeyPoint = -1; // the window the mesh and ground were last built for
    int builtLastKeyPoint = -1;
    float offsetX = 0;
    // After the level end the camera stands still but the car drives on to the hand-over:
    // the ground reaches at least this far (points), ahead of the car.
    float groundAheadX = 0;
    int windowFirstKeyPoint = 0;
    int windowLastKeyPoint = 0;
    int hillVertexCount = 0;
    int surfaceVertexCount = 0;
    engine::Point hillKeyPoints[kMaxHillKeyPoints];
    engine::Point hillVertices[kMaxHillVertices];
    engine::Point hillTexCoords[kMaxHillVertices];
    engine::Point surfaceVertices[kMaxSurfaceVertices];
    engine::RefPtr<engine::Sprite> hillTexture;
    b2Body* groundBody = nullptr;
    int rebuildCount = 0; // how many times the mesh and ground were rebuilt
    bool endOfTerrainReached = false;
    // Two-sided ground edges catch wheels at their joints; kept switchable so the seam
    // measurement can compare both kinds.
    bool twoSidedGround = false;
    b2Vec2 groundPoints[kMaxSurfaceVertices]; // the surface in metres, repeats dropped
    b2Fixture* endWallFixture = nullptr;      // on groundBody once the window reaches the end
    // The strip as the renderer keeps it, in the layer's own points: refilled once per
    // rebuild; each frame only the layer's transform goes with it.
    engine::StripMesh hillMesh;
    bool hillDrawBufferStale = true;
};

class ParallaxNodeExtras;

// The scenery behind and in front of the track: three parallax layers (children of the
// race layer) and the tiles they wrap.
struct RaceScenery {
    ParallaxNodeExtras* backgroundLayer = nullptr;
    ParallaxNodeExtras* foregroundLayer = nullptr;
    ParallaxNodeExtras* cloudsLayer = nullptr;
    std::vector<engine::Sprite*> mountains;
    std::vector<engine::Sprite*> walls;
    std::vector<engine::Sprite*> tireStacks;
    std::vector<engine::Sprite*> clouds;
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
