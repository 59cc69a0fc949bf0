// The race: one instance per level on screen. Owns the Box2D world, the car, the
// terrain and scenery of one level, the pickups and the race counters; tick() drives
// everything once per frame in a fixed order.
//
// The methods are spread over a few source files by concern:
//   app/RaceScene.cpp            the scene: the race, its display, its overlays and the sky,
//                                wired together (the one file that knows them all)
//   race/GameScene.cpp           construction, tick, camera, level end, pause/resume
//   race/GameScenePhysics.cpp    world, car, wall, stepping, drive torque, tilt, engine sound
//   race/GameScenePowerUps.cpp   battery drain timer, power-ups
//   race/GameSceneEnd.cpp        end of race
//   terrain/GameSceneTerrain.cpp key points, hill mesh, ground body, bonus rows, hill texture
//   terrain/GameSceneParallax.cpp scenery
#pragma once
#include <box2d/box2d.h>
#include <engine/Engine.h>
#include <engine/StripMesh.h>

#include <memory>
#include <vector>

#include "race/CarEvents.h"
#include "race/GameMode.h"
#include "race/PowerUpsData.h"
#include "race/RaceControls.h"
#include "race/RaceDisplay.h"
#include "race/RaceOverlays.h"
#include "race/RaceParts.h"

class Player;
class PhysicEntity;
class HUDLayer;
class ParallaxNodeExtras;
class GhostRun;

// The display reaches the race only as RaceControls and the car only as CarEvents, each
// handed over when it is built (app/RaceScene.cpp, createCar()); the race reaches its
// display as RaceDisplay and builds its pause and game-over overlays through RaceOverlays.
class GameScene : public engine::Layer, private RaceControls, private CarEvents {
  public:
    static constexpr int kMaxHillKeyPoints = TerrainWindow::kMaxHillKeyPoints;
    static constexpr int kMaxHillVertices = TerrainWindow::kMaxHillVertices;
    static constexpr int kMaxSurfaceVertices = TerrainWindow::kMaxSurfaceVertices;
    static constexpr int kBonusRowCapacity = 10;

    static engine::RefPtr<engine::Scene> scene(kGameMode mode, bool started);
    static GameScene* sharedScene();

    GameScene(kGameMode mode, bool started);
    ~GameScene() override;

    // ---- race control: pause and its overlay, a new race, the end
    void pauseGame();
    void resumeGame();
    void restartLevel();
    void gameOver();
    // The car distance past which the level ends: the level's length in window widths,
    // as whole window points, in distance units.
    static float levelEndThreshold(float windowWidth, int level, float percentPTMRATIO);

    // ---- single steps of the frame, for the tests that take one at a time
    void updateBox2DWorld(float dt);
    void updateCarDirection();
    void giraDerecha();
    void giraIzquierda();
    void ApplyPowerup(kPowerUp kind);
    void setOffsetX(float x);
    void updateParallax();
    engine::RefPtr<engine::Sprite> spriteWithColor(const engine::Color4F& colour, float size);
    void draw(engine::Renderer& renderer, const engine::AffineTransform& nodeToWorld) override;

    // ---- what the race is now, read by the overlays, the host tools and tests
    const RaceCamera& getCamera() const { return camera; }
    const RaceScenery& getScenery() const { return scenery; }
    const TerrainWindow& getTerrain() const { return terrain; }
    const BonusRows& getBonusRows() const { return bonusRows; }
    const PowerUpState& getPowerUps() const { return powerUps; }
    kGameMode getMode() const { return mode; }
    int getLevel() const { return level; }
    bool isRaceStarted() const override { return raceStarted; }
    bool isLevelEndReached() const { return levelEndReached; }
    int getScore() const; // the car's score so far; 0 without a car
    float getPTM_RATIO() const { return PTM_RATIO; }
    float getPercentPTMRATIO() const { return percentPTMRATIO; }
    b2World* getWorld() const { return world; }
    b2Body* getWallBody() const { return wallBody; }
    Player* getPlayer() const { return player.get(); }
    PhysicEntity* getBackWheel() const { return backWheel.get(); }
    PhysicEntity* getFrontWheel() const { return frontWheel.get(); }
    HUDLayer* getHud() const { return hud; }
    // The ghost side of this race: the recording of the car and the ghost shown, if any.
    GhostRun* getGhostRun() const { return ghostRun.get(); }

    // ---- driving it as the display does: start, throttle, tilt, pause
    RaceControls& controls() { return *this; }

    // ---- set-ups for the tests and measuring tools
    // Puts a battery bonus (a child of this layer) in a row, where the car can pick it up.
    void addBatteryBonus(engine::Sprite* bonus, bool upperRow);
    // One-sided ground edges (the default) or two-sided ones; the ground is rebuilt at once.
    void setTwoSidedGround(bool twoSided);
    // Another level's hills in this race, with the window back at their start and nothing
    // built yet (for walking every level's terrain).
    void showLevelTerrain(int level);
    // The ground body along these surface points (in points) instead of the hills', with
    // no end wall: for measuring the ground itself.
    void layGround(const std::vector<engine::Point>& surface);

  private:
    // ---- main loop
    void tick(float dt);
    void activateSchedules();
    void updateViewpointCenter();
    void loadSpritesSheets();
    void initVars(bool started);
    void goToNextLevel();
    void startGhost(bool started); // records this level's car and shows the ghost, if any
    void freezeRace();             // pauses this layer and switches off the race's touches
    void setRaceTouches(bool enabled);
    void checkEndOfTerrain(); // the wall at the last key point ends the race

    // ---- physics and car
    void initBox2DWorld();
    void createCar();
    void createLevel();
    void test();
    void moveWallBehindCar();
    void createWheel(PhysicEntity* wheel, const char* frame, const engine::Point& centre, bool isBack);

    // ---- terrain and scenery
    void generateHills();
    void resetHillVertices();
    void resetBox2DBody();
    void buildHillMesh();
    float wallLineX() const; // the wall's x in points; infinity before the wall exists
    bool appendSurfaceVertex(const engine::Point& p); // false (and logged) when full
    void placeBatteryBonuses(const engine::Point& q);
    void placeBonusInRow(const engine::Point& q, std::vector<engine::Sprite*>& row, int& counter,
                         float& lastRunX, int& recycleIndex, float gap, float y);
    void genBackground();
    void setupParallax();
    void wrapRow(ParallaxNodeExtras* layer, const std::vector<engine::Sprite*>& row);

    // ---- battery drain, power-ups
    void decrementBattery();
    void generatePowerUp();
    void resetAllPowerups();

    // ---- state, grouped as the race uses it
    // the profile's scale, copied from GameApp at construction
    float PTM_RATIO = 32;
    int DISTANCE_FACTOR_BATTERIES = 6;
    int MAX_COUNTER_BETTERIES = 60;
    float percentPTMRATIO = 100; // PTM_RATIO * 100 / 32: car x in points to a profile-free distance

    // physics and car
    b2World* world = nullptr; // owned
    b2Body* wallBody = nullptr;
    engine::RefPtr<Player> player;
    engine::RefPtr<PhysicEntity> backWheel;
    engine::RefPtr<PhysicEntity> frontWheel;

    kGameMode mode = kGameModeJuice;
    int level = 1;
    bool levelEndReached = false;
    bool raceStarted = false;
    int engineSoundOn = 0;

    std::unique_ptr<GhostRun> ghostRun;

    RaceCamera camera;
    TerrainWindow terrain;
    RaceScenery scenery;
    HUDLayer* hud = nullptr;          // held by the scene graph; getHud() for the host tools and tests
    RaceDisplay* display = nullptr;   // the same display, as the race talks to it
    RaceOverlays* overlays = nullptr; // builds the pause menu and the final score
    bool finalScoreShown = false;     // this race has ended and shows its final score
    BonusRows bonusRows;
    PowerUpState powerUps;

    // ---- RaceControls: what the display may ask
    bool isPracticeRace() const override { return mode == kGameModePractice; }
    void startRace() override;
    void pauseRace() override { pauseGame(); }
    void batteryEmpty() override { gameOver(); }
    bool hasCar() const override { return player.get() != nullptr; }
    bool carInAir() override;
    void setDriveState(int state) override;
    void tiltNoseUp() override { giraIzquierda(); }
    void tiltNoseDown() override { giraDerecha(); }

    // ---- CarEvents: what the car reports
    void flipsLanded(int bonus) override;
    void batteryPickedUp() override;
    void powerUpPickedUp(kPowerUp kind) override { ApplyPowerup(kind); }
    void overturned() override { gameOver(); }
};
