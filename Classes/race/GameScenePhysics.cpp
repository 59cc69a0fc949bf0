// The race's Box2D world, the car and its joints, the wall behind it, the fixed-step
// update, the drive torque with its engine sounds, and the tilt in the air.
#include "app/GameApp.h"
#include "app/Helper.h"
#include "race/CarArt.h"
#include "race/DriveState.h"
#include "race/GameScene.h"
#include "race/PhysicEntity.h"
#include "race/Player.h"
#include "race/RacePhysics.h"

namespace {
// Builds the physical side of the race and keeps the sprites in step with it. The car is a chassis
// body with two wheel bodies, each hung on a revolute joint, and a movable wall stands behind it.
// updateBox2DWorld() advances the world and copies each body's position and angle to its sprite;
// updateCarDirection() then applies the drive torque for the following step. Bodies are measured
// in metres and sprites in points, with PTM_RATIO converting between them.
constexpr float kRadiansToClockwiseDegrees = -57.29578f;
constexpr float kCarStartHeight = 0.725f; // of the window height
constexpr float kWheelStartAngle = 1.570795f;
constexpr float kChassisMass = 0.44165f;
constexpr float kBackWheelMass = 0.092806f;
constexpr float kFrontWheelMass = 0.069221f;
constexpr float kEngineLoopSeconds = 1.0f;
constexpr int kCarZOrder = 1;

// Replaces the mass only: the inertia stays the one the fixtures' density and shapes give.
// Every shape of the car is centred on its body, so the centre passed back is the origin
// and Box2D keeps the rotational inertia unchanged.
void overrideMass(b2Body* body, float mass) {
    b2MassData data;
    body->GetMassData(&data);
    data.mass = mass;
    body->SetMassData(&data);
}

void playEffect(const char* file) {
    if (GameApp* app = GameApp::sharedDelegate())
        app->playEffect(file);
}
} // namespace

void GameScene::initBox2DWorld() {
    world = new b2World(b2Vec2(0, physics::kStartGravityY));
    // A resting body may fall asleep, so the torques and impulses below pass true to wake it.
    world->SetAllowSleeping(true);
    // Keeps fast bodies from passing through thin static edges, such as the wall, within one step.
    world->SetContinuousPhysics(true);
}

void GameScene::createCar() {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float H = win.height;
    // In a window 320 high the car starts at y = 232 and drops onto the ground from there.
    const engine::Point start(0, kCarStartHeight * H);

    player = engine::makeRef<Player>(static_cast<CarEvents*>(this), mode != kGameModePractice);
    player->setSprite(engine::Sprite::createWithSpriteFrameName(CarArt::kChassisFrame).get());
    engine::Sprite* chassisSprite = player->GetSprite();
    chassisSprite->setPosition(start);
    addChild(chassisSprite, kCarZOrder);

    player->bodyDef->type = b2_dynamicBody;
    player->bodyDef->position.Set(start.x / PTM_RATIO, start.y / PTM_RATIO);
    player->bodyDef->angle = 0;
    player->body = world->CreateBody(player->bodyDef);
    const float w = chassisSprite->getContentSize().width;
    const float h = chassisSprite->getContentSize().height;
    // The collision box reaches a third of the sprite to each side, so it covers two thirds of the
    // picture: a sprite 96 wide at 32 points per metre collides as 2 m, not 3.
    const b2Vec2 box[4] = {
        b2Vec2(w / 3 / PTM_RATIO, h / 3 / PTM_RATIO),
        b2Vec2(-w / 3 / PTM_RATIO, h / 3 / PTM_RATIO),
        b2Vec2(-w / 3 / PTM_RATIO, -h / 3 / PTM_RATIO),
        b2Vec2(w / 3 / PTM_RATIO, -h / 3 / PTM_RATIO),
    };
    player->polygonShape.Set(box, 4);
    player->fixtureDef->shape = &player->polygonShape;
    player->fixtureDef->density = 0.25f;
    player->fixtureDef->friction = 0.25f;
    player->fixtureDef->restitution = 0;
    // The chassis meets only fixtures of category 1, Box2D's default, which the wall keeps. The
    // back wheel's category 16 is therefore ignored.
    player->fixtureDef->filter.categoryBits = 4;
    player->fixtureDef->filter.maskBits = 1;
    player->body->CreateFixture(player->fixtureDef);

    // The wheel centres sit a tenth of the sprite's height above its lower edge. With w = 100 they
    // lie at x = -36 and x = 44, so the wheelbase is 80.
    const float wheelY = kCarStartHeight * H - h / 2 + 0.1f * h;
    const engine::Point backCentre(0 - w / 2 + 0.14f * w, wheelY);
    const engine::Point frontCentre(0 - w / 2 + 0.94f * w, wheelY);

    GameApp* app = GameApp::sharedDelegate();
    int tires = app ? app->currentTires : 0;
    if (tires < 0 || tires > 2)
        tires = 0;

    backWheel = engine::makeRef<PhysicEntity>();
    createWheel(backWheel.get(), CarArt::tireFrame(tires, true), backCentre, true);
    frontWheel = engine::makeRef<PhysicEntity>();
    createWheel(frontWheel.get(), CarArt::tireFrame(tires, false), frontCentre, false);

    player->setWheels(backWheel.get(), frontWheel.get());

    // Has to follow CreateFixture(), which computes a body's mass afresh from its density and
    // would discard these values.
    overrideMass(player->body, kChassisMass);
    overrideMass(backWheel->body, kBackWheelMass);
    overrideMass(frontWheel->body, kFrontWheelMass);

    engine::log("================== CAR PROPERTIES =================");
    engine::log("createCar :: player->wheelTorque %f", player->wheelTorque);
}

// The chassis body must already exist at its start position, because the joint works out its
// anchors from where both bodies are at that moment.
void GameScene::createWheel(PhysicEntity* wheel, const char* frame, const engine::Point& centre,
                            bool isBack) {
    wheel->setSprite(engine::Sprite::createWithSpriteFrameName(frame).get());
    engine::Sprite* sprite = wheel->GetSprite();
    sprite->setPosition(centre);

    const b2Vec2 centreMetres(centre.x / PTM_RATIO, centre.y / PTM_RATIO);
    wheel->bodyDef->type = b2_dynamicBody;
    wheel->bodyDef->position = centreMetres;
    wheel->body = world->CreateBody(wheel->bodyDef);
    wheel->body->SetTransform(centreMetres, kWheelStartAngle);

    wheel->fixtureDef->density = 0.25f;
    // Box2D combines two frictions as the root of their product, so this high value grips even on
    // a surface with little friction.
    wheel->fixtureDef->friction = 10;
    wheel->fixtureDef->restitution = 0;
    if (isBack) {
        wheel->fixtureDef->filter.categoryBits = 16;
        wheel->fixtureDef->filter.maskBits = 1;
    }
    addChild(sprite, kCarZOrder);

    wheel->circleShape.m_p.SetZero();
    wheel->circleShape.m_radius = (sprite->getContentSize().width / 2) / PTM_RATIO;
    wheel->fixtureDef->shape = &wheel->circleShape;
    wheel->body->CreateFixture(wheel->fixtureDef);
    // The joint has no motor, so this damping is what makes a wheel's spin fade once the torque
    // stops.
    wheel->body->SetAngularDamping(1.0f);

    // Anchored at the wheel's centre, the joint lets it spin freely. Jointed bodies do not collide
    // with each other by default, so the wheel may overlap the chassis.
    b2RevoluteJointDef joint;
    joint.Initialize(wheel->body, player->body, centreMetres);
    world->CreateJoint(&joint);
}

// Needs the car first, since the wall is placed from the chassis sprite.
void GameScene::createLevel() {
    generateHills();
    resetHillVertices();
    genBackground();

    const float W = engine::Director::getInstance()->getWinSize().width;
    engine::Sprite* chassisSprite = player->GetSprite();
    // One full sprite width left of the car's centre: 96 points at 32 per metre put the wall at -3
    // m. The body sits at the origin, so this stays the edge's offset when moveWallBehindCar()
    // shifts the body.
    const float x0 = (chassisSprite->getPositionX() - chassisSprite->getContentSize().width) / PTM_RATIO;

    b2BodyDef wallDef;
    wallDef.position.Set(0, 0);
    wallBody = world->CreateBody(&wallDef);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(x0, 0), b2Vec2(x0, W / PTM_RATIO));
    b2FixtureDef fixture;
    fixture.shape = &edge;
    // Zero makes the combined friction zero too, so even the wheels find no grip to climb the
    // wall.
    fixture.friction = 0;
    fixture.restitution = 0;
    fixture.density = 0;
    // Box2D clones the shape, so the local edge may go out of scope.
    wallBody->CreateFixture(&fixture);
}

// The frame time is ignored: each call advances one fixed step, so a slow frame slows the race
// down and never enlarges the step. A nonzero override changes the pace of the whole world.
void GameScene::updateBox2DWorld(float) {
    const float step = powerUps.timeStepOverride != 0 ? powerUps.timeStepOverride : physics::kTimeStep;
    world->Step(step, physics::kVelocityIterations, physics::kPositionIterations);
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        // User data must hold a PhysicEntity pointer or nothing, as the cast cannot check it.
        // Bodies without one, like the wall, have no sprite to move.
        auto* entity = reinterpret_cast<PhysicEntity*>(body->GetUserData().pointer);
        if (!entity || !entity->GetSprite())
            continue;
        const b2Vec2 p = body->GetPosition();
        entity->GetSprite()->setPosition(p.x * PTM_RATIO, p.y * PTM_RATIO);
        // Box2D counts radians counterclockwise and sprites count degrees clockwise, hence the
        // negative factor: 0.5 rad becomes about -28.6 degrees.
        entity->GetSprite()->setRotation(body->GetAngle() * kRadiansToClockwiseDegrees);
    }
}

void GameScene::updateCarDirection() {
    float torque = 0;
    if (drive::wheelTorque(player->driveState, player->wheelTorque, torque)) {
        backWheel->body->ApplyTorque(torque, true);
        frontWheel->body->ApplyTorque(torque, true);
    }
    player->previousDriveState = player->driveState;

    // engineSoundOn remembers the last change, so the start and end sounds play once per change
    // and not every frame. The loop sound follows a second after the start.
    if (drive::isDriving(player->driveState) && engineSoundOn == 0) {
        playEffect("start.wav");
        runAction(Helper::actionWithTarget(
            this, [this] { test(); }, kEngineLoopSeconds));
        engineSoundOn = 1;
    } else if (!drive::isDriving(player->driveState) && engineSoundOn == 1) {
        // Pauses every effect, not just the engine, so the end sound has to be played after it.
        engine::AudioEngine::shared().pauseAllEffects();
        playEffect("end.wav");
        engineSoundOn = 0;
    }
}

// The engine loop: while the car drives it plays the sound and queues itself again a second later,
// and it ends when it finds the car idle. Being an action of this layer, it halts when the race is
// frozen.
void GameScene::test() {
    if (!drive::isDriving(player->driveState))
        return;
    playEffect("loop.wav");
    runAction(Helper::actionWithTarget(
        this, [this] { test(); }, kEngineLoopSeconds));
}

// Tilts clockwise, the negative direction. The limit applies to that direction only; a
// counterclockwise spin is merely reduced by the impulse.
void GameScene::giraDerecha() {
    b2Body* chassis = player->body;
    chassis->ApplyAngularImpulse(-player->tiltImpulse, true);
    if (chassis->GetAngularVelocity() < -physics::kMaxTiltSpeed)
        chassis->SetAngularVelocity(-physics::kMaxTiltSpeed);
}

// The mirror image, counterclockwise: the impulse is added first and the speed cut afterwards, so
// repeated calls cannot push the spin past the limit.
void GameScene::giraIzquierda() {
    b2Body* chassis = player->body;
    chassis->ApplyAngularImpulse(player->tiltImpulse, true);
    if (chassis->GetAngularVelocity() > physics::kMaxTiltSpeed)
        chassis->SetAngularVelocity(physics::kMaxTiltSpeed);
}
