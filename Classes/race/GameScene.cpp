// Construction, the per-frame loop, the camera, the level end and pause/resume of the race.
#include "race/GameScene.h"

#include "app/GameApp.h"
#include "app/ProfileAssets.h"
#include "ghost/GhostRun.h"
#include "race/PhysicEntity.h"
#include "race/Player.h"
#include "race/RacePhysics.h"
#include "terrain/ParallaxNodeExtras.h"

namespace {
// Sets up one race, runs it a frame at a time and hands over to the next. The constructor builds
// world, car, level, scenery and ghost in that order, since each step uses what the ones before it
// made, and then schedules tick(). Every tick steps the physics first, so that pickups, camera,
// distance and score read this frame's positions. The race leaves the screen through
// goToNextLevel() or restartLevel(), which pass score and level on through GameApp because the new
// scene reads them while it is built. Pausing instead freezes this layer and the director until
// resumeGame().
GameScene* gSharedScene = nullptr;

constexpr const char* kTickKey = "tick";
constexpr int kPauseZOrder = 2000;
constexpr float kNextLevelFadeSeconds = 1.5f;
constexpr float kRestartFadeSeconds = 0.1f;
// Camera-to-wall gap per window point, in metres.
constexpr float kWallGapPerPoint = 0.0003125f;

// Level length in window widths; levels not listed are as long as the first.
int levelLengthInWidths(int level) {
    // Practice sets level to 0, which would land in the default, but tick() skips the length check
    // in that mode.
    switch (level) {
    case 2:
        return 208;
    case 3:
        return 416;
    case 4:
        return 2083;
    default:
        return 22;
    }
}

const char* modeLogLine(kGameMode mode) {
    switch (mode) {
    case kGameModeTimeTrial:
        return "Iniciando modo de juego: TIME TRIAL";
    case kGameModePractice:
        return "Iniciando modo de juego: PRACTICE";
    default:
        return "Iniciando modo de juego: JUICE";
    }
}

float windowWidth() {
    return engine::Director::getInstance()->getWinSize().width;
}
} // namespace

// The race built last, or null when there is none. A new race is built while the old one is still
// on screen, so the pointer can already name the successor.
GameScene* GameScene::sharedScene() {
    return gSharedScene;
}

GameScene::GameScene(kGameMode raceMode, bool started) {
    Layer::init();
    GameApp* app = GameApp::sharedDelegate();
    if (app) {
        PTM_RATIO = app->getPTM_RATIO();
        DISTANCE_FACTOR_BATTERIES = app->getDISTANCE_FACTOR_BATTERIES();
        MAX_COUNTER_BETTERIES = app->getMAX_COUNTER_BETTERIES();
    }
    // Relates the profile's scale to 32 points per metre: a ratio of 32 gives 100, 64 gives 200.
    // Dividing x * 100 by it makes distances equal on all profiles.
    percentPTMRATIO = PTM_RATIO * 100 / 32;
    level = app ? app->getLevel() : 1;
    // Must come before createCar(), which looks its sprite frames up by name in the cache.
    loadSpritesSheets();

    mode = raceMode;
    engine::log("%s", modeLogLine(mode));
    // Overrides the level just read from GameApp, so it has to precede createLevel() and
    // startGhost().
    if (mode == kGameModePractice)
        level = 0;

    gSharedScene = this;
    setTouchEnabled(true);
    // Clears the terrain window and the bonus rows, so it must run before createLevel() fills
    // them.
    initVars(started);

    initBox2DWorld();
    createCar();
    createLevel();
    setupParallax();
    startGhost(started);

    // The car starts at x = 0, so the camera and the wall are placed once here; later
    // updateViewpointCenter() moves both.
    camera.viewpointX = player->GetSprite()->getPositionX();
    setOffsetX(camera.viewpointX);
    moveWallBehindCar();

    schedule(kTickKey, [this](float dt) { tick(dt); });
    // Level 1 waits for startRace() to do this. Later levels, and practice with its level 0, get
    // their schedules at once.
    if (level != 1)
        activateSchedules();

    // With the anchor in the corner, the scaling below grows the layer from its origin and not
    // from its middle.
    setAnchorPoint(engine::Point(0, 0));
    if (app && !app->getGotResolution()) {
        engine::log("ScaleX %f", app->getWidthScale());
        engine::log("ScaleY %f", app->getHeightScale());
        setScaleX(app->getWidthScale());
        setScaleY(app->getHeightScale());
    }
    if (app)
        app->inGameScene = true;
    engine::log("GameScene :: Constructor. inGameScene = %d", 1);
}

GameScene::~GameScene() {
    if (GameApp* app = GameApp::sharedDelegate())
        app->inGameScene = false;
    engine::log("GameScene :: Destructor. inGameScene = %d", 0);
    unscheduleAllCallbacks();
    bonusRows.upperBonusRow.clear();
    bonusRows.lowerBonusRow.clear();
    terrain.hillTexture.reset();
    // The car's references are dropped while the world still exists. Deleting the world then frees
    // its bodies, which is why the ground and wall pointers are only cleared afterwards and not
    // destroyed one by one.
    player.reset();
    backWheel.reset();
    frontWheel.reset();
    delete world;
    world = nullptr;
    terrain.groundBody = nullptr;
    wallBody = nullptr;
    // A successor may already have registered itself, and its pointer must survive the end of this
    // race.
    if (gSharedScene == this)
        gSharedScene = nullptr;
}

// Needs the sprites from createCar(). Without a GameApp no ghost run is made, so ghostRun stays
// null and its users have to check it.
void GameScene::startGhost(bool started) {
    GameApp* app = GameApp::sharedDelegate();
    if (!app)
        return;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    GhostRun::Start start;
    start.mode = mode;
    start.level = level;
    // True only for a race from the very beginning: a level entered through goToNextLevel() passes
    // started as true, and a score carried over rules it out as well.
    start.freshStart = !started && level == 1 && app->getTmpScore() == 0;
    start.width = static_cast<int>(win.width);
    start.height = static_cast<int>(win.height);
    start.tires = app->currentTires;
    GhostRun::CarSprites car;
    car.chassis = player->GetSprite();
    car.backWheel = backWheel->GetSprite();
    car.frontWheel = frontWheel->GetSprite();
    ghostRun = std::make_unique<GhostRun>(app->ghosts, *this, start, car);
}

void GameScene::initVars(bool started) {
    powerUps.powerUpIndex = 0;
    powerUps.powerUpSprite = nullptr;
    // Zero stands for no override: updateBox2DWorld() then uses the normal physics step.
    powerUps.timeStepOverride = 0;
    powerUps.speedBoostActive = 0;
    levelEndReached = false;
    raceStarted = started;
    engineSoundOn = 0;
    camera.viewpointX = 0;
    // No key point has index -1, so the built range differs from the window, which starts at 0,
    // until something has been built.
    terrain.builtFirstKeyPoint = -1;
    terrain.builtLastKeyPoint = -1;
    terrain.offsetX = 0;
    terrain.windowFirstKeyPoint = 0;
    terrain.windowLastKeyPoint = 0;
    terrain.hillVertexCount = 0;
    terrain.surfaceVertexCount = 0;
    terrain.groundBody = nullptr;
    bonusRows.upperBonusLastRunX = 0;
    bonusRows.lowerBonusLastRunX = 0;
    bonusRows.upperBonusRecycleIndex = 0;
    bonusRows.lowerBonusRecycleIndex = 0;
    bonusRows.upperBonusCounter = 0;
    bonusRows.lowerBonusCounter = 0;
    bonusRows.upperBonusRow.clear();
    bonusRows.lowerBonusRow.clear();
    bonusRows.upperBonusRow.reserve(kBonusRowCapacity);
    bonusRows.lowerBonusRow.reserve(kBonusRowCapacity);
}

void GameScene::loadSpritesSheets() {
    auto& cache = engine::SpriteFrameCache::shared();
    GameApp* app = GameApp::sharedDelegate();
    const int profileWidth = app ? static_cast<int>(app->getSize().width) : 480;
    for (const char* family : {"textures_sheet", "pause_sheet_000", "game_sheet_ALL", "game_over_sheet_000"})
        cache.addSpriteFramesWithFile(profile_assets::sheetFile(family, profileWidth));
}

// The order matters. The ghost run is told right after the step, when the sprites match the
// bodies, and the torque set by updateCarDirection() takes effect in the next frame's step.
void GameScene::tick(float dt) {
    updateBox2DWorld(dt);
    if (ghostRun)
        ghostRun->frameStepped();
    updateCarDirection();
    updateParallax();
    if (mode != kGameModePractice)
        generatePowerUp();

    player->checkCollitionWithBatteryBonus(bonusRows.upperBonusRow);
    player->checkCollitionWithBatteryBonus(bonusRows.lowerBonusRow);
    // The index picks the entry of powerUpKinds, so anything outside 0 to 3 skips the check.
    if (powerUps.powerUpIndex >= 0 && powerUps.powerUpIndex < 4) {
        player->checkCollitionWithPowerup(powerUps.powerUpSprite,
                                          powerUps.powerUpKinds[powerUps.powerUpIndex]);
    }
    player->checkRotation();

    // Limits only the upward speed; falling and horizontal speed are written back as they were.
    b2Vec2 velocity = player->body->GetLinearVelocity();
    if (velocity.y > physics::kMaxUpwardSpeed)
        velocity.y = physics::kMaxUpwardSpeed;
    player->body->SetLinearVelocity(velocity);

    const float W = windowWidth();
    if (mode != kGameModePractice) {
        // The distance compared is the one stored by the previous tick, as it is updated further
        // down. Once set, levelEndReached stays set for this race.
        const float threshold = levelEndThreshold(W, level, percentPTMRATIO);
        if (player->distance > threshold)
            levelEndReached = true;
    }

    const float x = player->GetSprite()->getPositionX();
    const float realDistance = x * 100 / percentPTMRATIO;
    engine::log("SCORE -----> realDistance = %f, distanceInThisScreen = %f, percentPTMRATIO = %f",
                realDistance, x, percentPTMRATIO);

    // Until the level ends, camera and distance follow the car. Afterwards distance stands still,
    // so the difference measures how far the car has gone since: frozen at 10,562 with a window of
    // 480, the next level comes at 11,042.
    if (!levelEndReached) {
        updateViewpointCenter();
        player->distance = realDistance;
    } else if (realDistance - player->distance >= W) {
        goToNextLevel();
    } else {
        // The camera stays, the car drives on to the hand-over: the ground goes on under it
        // (half a screen ahead), off the screen if need be.
        terrain.groundAheadX = x + (W / 2) / getScaleX();
        resetHillVertices();
    }

    // One point for every four units of distance. The stored score only grows, so rolling back
    // costs nothing: at distance 10 it becomes 2, and at distance 6 the quarter of 1.5 leaves it
    // alone.
    const float quarter = player->distance / 4;
    if (static_cast<float>(player->distanceScore) < quarter) {
        player->distanceScore = static_cast<int>(quarter);
        GameApp* app = GameApp::sharedDelegate();
        // The temporary score holds what earlier levels earned; goToNextLevel() stores it there.
        player->score = (app ? app->getTmpScore() : 0) + player->distanceScore + player->trickBonus;
        if (display)
            display->showScore(player->score);
    }

    checkEndOfTerrain();
}

// Level 1 in a window of 480 gives 480 * 22 = 10,560 at a percentage of 100. A window of 960 at
// 200 gives 21,120 * 100 / 200, again 10,560, so both profiles drive equally far.
float GameScene::levelEndThreshold(float windowWidth, int level, float percentPTMRATIO) {
    // The whole points are taken before the factor 100; a 64-bit count keeps windows wider
    // than 10,309 points from overflowing, and is the same number for every smaller one.
    const auto points = static_cast<long long>(windowWidth * levelLengthInWidths(level));
    return static_cast<float>(points * 100) / percentPTMRATIO;
}

void GameScene::checkEndOfTerrain() {
    // The last key point carries a wall; a car pushed against it has nowhere left to go,
    // so the race ends there as an empty battery would end it.
    if (terrain.endOfTerrainReached || terrain.windowLastKeyPoint < kMaxHillKeyPoints - 1)
        return;
    engine::Sprite* car = player->GetSprite();
    const float lastX = terrain.hillKeyPoints[kMaxHillKeyPoints - 1].x;
    // Leaves a margin of one car width, because the wall stops the car before its centre gets
    // there: with a width of 100 and the last point at 5,000, the race ends from 4,900 on.
    if (car->getPositionX() + car->getContentSize().width < lastX)
        return;
    terrain.endOfTerrainReached = true;
    engine::log("GameScene :: end of the terrain reached at x = %f", car->getPositionX());
    gameOver();
}

void GameScene::goToNextLevel() {
    // Stops tick(), whose hand-over condition would otherwise still hold in the next frame and
    // start another transition.
    freezeRace();
    GameApp* app = GameApp::sharedDelegate();
    if (app) {
        app->setTmpScore(player->score);
        app->setLevel(level + 1);
    }
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kNextLevelFadeSeconds, GameScene::scene(mode, true).get()));
}

void GameScene::updateViewpointCenter() {
    const float x = player->GetSprite()->getPositionX();
    const b2Vec2 velocity = player->body->GetLinearVelocity();
    // The view only moves forward. When the car rolls back, camera and wall stay, so it can return
    // no further than the wall.
    if (velocity.x >= 0 && camera.viewpointX < x) {
        camera.viewpointX = x;
        setOffsetX(x);
        moveWallBehindCar();
    }
}

void GameScene::moveWallBehindCar() {
    if (!wallBody || !player || !player->body)
        return;
    // A window of 480 gives a gap of 0.15 m. That moves the body's origin; the edge itself lies
    // another car width to the left, at the x0 that createLevel() gave it.
    const float wallX = player->body->GetPosition().x - windowWidth() * kWallGapPerPoint;
    wallBody->SetTransform(b2Vec2(wallX, wallBody->GetPosition().y), wallBody->GetAngle());
}

void GameScene::setRaceTouches(bool enabled) {
    setTouchEnabled(enabled);
    if (display)
        display->setDisplayTouches(enabled);
}

void GameScene::freezeRace() {
    pauseSchedulerAndActions();
    setRaceTouches(false);
}

void GameScene::pauseGame() {
    freezeRace();
    // The overlay joins the parent scene, outside this layer's scale. With no parent or no
    // overlays the race still pauses, with nothing shown over it.
    if (engine::Node* raceScene = getParent(); raceScene && overlays) {
        engine::RefPtr<engine::Node> overlay = overlays->pauseMenu();
        if (overlay)
            raceScene->addChild(overlay, kPauseZOrder);
    }
    engine::Director::getInstance()->pause();
}

// Undoes pauseGame() except for the overlay, which its owner has to remove.
void GameScene::resumeGame() {
    resumeSchedulerAndActions();
    setRaceTouches(true);
    engine::Director::getInstance()->resume();
}

// Goes back to level 1 with no score, whichever level was running, and keeps the mode. Practice
// races also come here from gameOver().
void GameScene::restartLevel() {
    if (GameApp* app = GameApp::sharedDelegate()) {
        app->setTmpScore(0);
        app->setLevel(1);
    }
    freezeRace();
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kRestartFadeSeconds, GameScene::scene(mode, false).get()));
}

void GameScene::startRace() {
    raceStarted = true;
    activateSchedules();
}

int GameScene::getScore() const {
    return player ? player->score : 0;
}

bool GameScene::carInAir() {
    return player && player->isFlying();
}

// Only stores the request; updateCarDirection() turns it into torque and sound on the next tick.
void GameScene::setDriveState(int state) {
    if (player)
        player->driveState = state;
}

// Concerns the display alone: the score takes its trick points from player->trickBonus in tick().
void GameScene::flipsLanded(int bonus) {
    if (display)
        display->celebrateFlips(bonus);
}

void GameScene::batteryPickedUp() {
    if (display)
        display->changeBattery(true);
}

// The rows hold plain pointers and own nothing, so the sprite must stay alive as a child of the
// layer while it is listed.
void GameScene::addBatteryBonus(engine::Sprite* bonus, bool upperRow) {
    (upperRow ? bonusRows.upperBonusRow : bonusRows.lowerBonusRow).push_back(bonus);
}
