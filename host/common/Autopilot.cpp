// The autopilot's reading of the race and its choice of joystick height.
#include "Autopilot.h"

#include <box2d/box2d.h>
#include <engine/Engine.h>

#include <algorithm>
#include <cmath>

#include "overlays/GameOverLayer.h"
#include "overlays/HUDLayer.h"
#include "overlays/JoystickGeometry.h"
#include "race/DriveState.h"
#include "race/GameScene.h"
#include "race/Player.h"
#include "race/RacePhysics.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 2 * kPi;
constexpr float kPhysicsStep = physics::kTimeStep;      // what the race steps per frame
constexpr float kMaxTiltSpeed = physics::kMaxTiltSpeed; // the race caps the tilt at this
constexpr int kMinJumpFrames = 12;                      // shorter flights are bounces, not jumps
constexpr float kFlipSeconds = 2.65f;                   // a full turn at the tilt cap takes 2.5 s
constexpr float kMetresPerDistance = 1.0f / 32;

// The overlay is a sibling of the race layer, so the search runs over the children of the race's
// parent. Null means that the race has no parent or that no overlay is up.
GameOverLayer* gameOverOf(GameScene& race) {
    engine::Node* scene = race.getParent();
    if (!scene)
        return nullptr;
    for (engine::Node* child : scene->getChildren())
        if (auto* over = dynamic_cast<GameOverLayer*>(child))
            return over;
    return nullptr;
}

bool inTransition() {
    return dynamic_cast<engine::TransitionFade*>(engine::Director::getInstance()->getRunningScene()) !=
           nullptr;
}

// The body's angle keeps adding up over full turns, so upright has to be sought in the turn the
// car is in. For angle 6.0 and slope 0.2, 5.8 / 6.28 rounds to 1 and the result is 6.48, not 0.2.
// It lies at most half a turn from angle.
float nearestUpright(float angle, float slope) {
    return slope + kTwoPi * std::round((angle - slope) / kTwoPi);
}

} // namespace

float Autopilot::groundHeight(const GameScene& race, float x) {
    const engine::Point* kp = race.getTerrain().hillKeyPoints;
    const int n = GameScene::kMaxHillKeyPoints;
    // Key points rise in x; the ones that stop advancing at the end of a table are flat.
    int lo = 0, hi = n - 1;
    if (x <= kp[0].x)
        return kp[0].y;
    // Throughout the search kp[lo].x <= x, and kp[hi] lies beyond x unless hi is still the last
    // index. Among points with equal x, lo ends on the last one.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (kp[mid].x <= x)
            lo = mid;
        else
            hi = mid;
    }
    const engine::Point p0 = kp[lo], p1 = kp[hi];
    // Covers x past the table and two points at the same x, which would otherwise divide by zero
    // below.
    if (p1.x <= p0.x || x >= p1.x)
        return p1.x <= p0.x ? p0.y : p1.y;
    const float u = (x - p0.x) / (p1.x - p0.x);
    // The hills follow half a cosine between key points.
    return (p0.y + p1.y) / 2 + (p0.y - p1.y) / 2 * std::cos(u * kPi);
}

float Autopilot::groundSlope(const GameScene& race, float x) {
    const float h = 4;
    // Measured from 4 points behind to 4 points ahead: a rise of 8 gives about 0.785 rad. The run
    // is positive, so the result stays between -pi/2 and pi/2.
    return std::atan2(groundHeight(race, x + h) - groundHeight(race, x - h), 2 * h);
}

// Only presses. The next update() releases and does nothing else, so a tap spans two frames. A
// held joystick is let go first, because the driver's calls carry a single touch.
void Autopilot::tap(TouchDriver& driver, float x, float y) {
    if (holding_)
        letGo(driver);
    driver.touch(x, y);
    tapPending_ = true;
}

void Autopilot::letGo(TouchDriver& driver) {
    driver.release();
    holding_ = false;
    heldStep_ = -1;
}

// The first call puts the finger down on the bar's centre and then moves it to hudY; later calls
// only move it. Both points are in HUD coordinates until converted. Without a bar nothing is
// touched and holding_ stays as it was.
void Autopilot::holdAt(TouchDriver& driver, GameScene& race, float hudY) {
    HUDLayer* hud = race.getHud();
    if (!hud || !hud->joystickBar)
        return;
    const engine::Point bar = hud->joystickBar->getPosition();
    if (!holding_) {
        const engine::Vec2 start = hud->convertToWorldSpace(bar);
        driver.touch(start.x, start.y);
        holding_ = true;
    }
    const engine::Vec2 to = hud->convertToWorldSpace(engine::Point(bar.x, hudY));
    driver.move(to.x, to.y);
}

bool Autopilot::pressAccept(TouchDriver& driver, GameScene& race) {
    GameOverLayer* over = gameOverOf(race);
    if (!over)
        return false;
    engine::Node* menu = over->getChildByTag(GameOverLayer::kMenuTag);
    if (!menu || menu->getChildren().empty())
        return false;
    // The first child of the menu is taken as the accept button. Its box is in the menu's
    // coordinates, so the menu does the conversion.
    const engine::Node* item = menu->getChildren().front();
    const engine::Rect box = item->getBoundingBox();
    const engine::Vec2 centre = menu->convertToWorldSpace(
        engine::Point(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2));
    tap(driver, centre.x, centre.y);
    return true;
}

void Autopilot::update(TouchDriver& driver) {
    // Comes before every check on the race, so the finger is lifted even if the tap itself led to
    // a fade or a new scene.
    if (tapPending_) {
        driver.release();
        tapPending_ = false;
        return;
    }
    GameScene* race = GameScene::sharedScene();
    if (!race || !race->isRunning() || inTransition())
        return;
    Player* car = race->getPlayer();
    if (!car || !car->body)
        return;

    if (race != race_) {
        // A new scene continues the last summary if it is a started race past level 1, in the same
        // mode, and that summary has not ended. Its totals then become the base for the new level:
        // after 300 m in level 1, level 2 counts on from 300. Otherwise a new summary begins.
        const bool continued = race->isRaceStarted() && race->getLevel() > 1 && !races_.empty() &&
                               !races_.back().ended && races_.back().mode == race->getMode();
        if (!continued) {
            if (!races_.empty())
                races_.back().ended = true;
            races_.push_back(RaceSummary());
            races_.back().mode = race->getMode();
            doneDistance_ = 0;
            doneFront_ = doneBack_ = 0;
        } else {
            doneDistance_ = races_.back().distanceMetres;
            doneFront_ = races_.back().frontFlips;
            doneBack_ = races_.back().backFlips;
        }
        levelDistance_ = 0;
        race_ = race;
        holding_ = false; // the director drops a touch held over the scene change
        heldStep_ = -1;
        flying_ = false;
        flightFrames_ = 0;
    }
    RaceSummary& summary = races_.back();

    if (gameOverOf(*race)) {
        // The first frame with the overlay is still counted, then the summary is closed. Later
        // frames only press accept, if the option is on.
        if (!summary.ended) {
            account(*race, *car);
            summary.ended = true;
            if (holding_)
                letGo(driver);
        }
        if (options_.continueAfterGameOver)
            pressAccept(driver, *race);
        return;
    }
    // A closed summary is not reopened once the overlay has gone; driving resumes when another
    // scene appears.
    if (summary.ended)
        return;
    account(*race, *car);

    if (!race->isRaceStarted()) {
        HUDLayer* hud = race->getHud();
        if (!hud || !hud->joystickBar)
            return;
        const engine::Vec2 p = hud->convertToWorldSpace(hud->joystickBar->getPosition());
        tap(driver, p.x, p.y);
        return;
    }
    if (car->isFlying())
        fly(driver, *race, *car);
    else
        drive(driver, *race, *car);
}

void Autopilot::account(GameScene& race, Player& car) {
    RaceSummary& s = races_.back();
    ++s.frames;
    s.levelsReached = std::max(s.levelsReached, race.getLevel());
    s.score = car.score;
    s.money = car.money;
    // The furthest point counts, so rolling back takes no distance away. A car distance of 640 is
    // 20 m.
    levelDistance_ = std::max(levelDistance_, car.distance * kMetresPerDistance);
    s.distanceMetres = doneDistance_ + levelDistance_;
    s.frontFlips = doneFront_ + car.frontFlips;
    s.backFlips = doneBack_ + car.backFlips;

    const bool flying = car.isFlying();
    if (flying) {
        ++flightFrames_;
    } else if (flying_) {
        // flying_ still holds the previous frame's state here, so this branch runs once, on the
        // landing frame. A flight of 12 frames or more is a jump, and it lands on its wheels if
        // the chassis touches nothing on that frame.
        s.longestFlightSeconds = std::max(s.longestFlightSeconds, flightFrames_ * kPhysicsStep);
        if (flightFrames_ >= kMinJumpFrames) {
            ++s.jumps;
            if (!car.isBodyCollidingWithObjectType(car.body))
                ++s.wheelLandings;
        }
        flightFrames_ = 0;
        flipPlanned_ = false;
    }
    flying_ = flying;
}

int Autopilot::groundStep(GameScene& race, Player& car) const {
    const float x = car.GetSprite()->getPositionX();
    const float ahead = race.getPTM_RATIO() * 2.5f;
    // Averages the slope under the car with the one 2.5 m ahead, so the throttle starts to change
    // before the hill does. The tests below run in order and pitch comes first. On flat ground,
    // speed 7 gives step 3, speed 10 gives 1 and speed 12 gives idle.
    const float slope = (groundSlope(race, x) + groundSlope(race, x + ahead)) / 2;
    const float pitch = car.body->GetAngle() - slope; // nose up is positive
    const float speed = car.body->GetLinearVelocity().x;

    // Torque on the wheels lifts the nose: ease off before the car rears over.
    if (pitch > 0.75f)
        return drive::kReverse;
    if (pitch > 0.5f)
        return drive::kIdle;
    if (slope > 0.35f)
        return speed < 9 ? 4 : 3;
    if (slope > 0.12f)
        return speed < 10 ? 3 : 2;
    if (slope < -0.12f)
        return speed < 4 ? 1 : drive::kIdle; // let the hill do the work
    return speed < 8 ? 3 : (speed < 12 ? 1 : drive::kIdle);
}

void Autopilot::drive(TouchDriver& driver, GameScene& race, Player& car) {
    const int step = groundStep(race, car);
    if (step == drive::kIdle) {
        if (holding_)
            letGo(driver);
        return;
    }
    const JoystickGeometry joystick =
        JoystickGeometry::forWindow(engine::Director::getInstance()->getWinSize());
    // The finger rests only if the car has taken up the step; otherwise the move is sent again.
    if (holding_ && step == heldStep_ && car.driveState == step)
        return;
    holdAt(driver, race, joystick.heightFor(step));
    heldStep_ = step;
}

float Autopilot::predictLanding(GameScene& race, Player& car, float& landingX) const {
    const float ptm = race.getPTM_RATIO();
    const b2Vec2 g = race.getWorld() ? race.getWorld()->GetGravity() : b2Vec2(0, physics::kStartGravityY);
    const float dt =
        race.getPowerUps().timeStepOverride != 0 ? race.getPowerUps().timeStepOverride : kPhysicsStep;
    b2Vec2 p = car.body->GetPosition();
    b2Vec2 v = car.body->GetLinearVelocity();
    // Where the chassis centre sits above the ground when the car stands on its wheels.
    const float clearance = car.GetSprite()->getContentSize().height * 0.9f / ptm;
    float t = 0;
    // Velocity is updated before position, the order Box2D uses. Positions are in metres and the
    // terrain in points, hence the factor ptm. If no ground is met within 600 steps, the last
    // position and the full time are returned.
    for (int i = 0; i < 600; ++i) {
        v += dt * g;
        v.y = std::min(v.y, physics::kMaxUpwardSpeed);
        p += dt * v;
        t += kPhysicsStep;
        if (p.y - groundHeight(race, p.x * ptm) / ptm < clearance)
            break;
    }
    landingX = p.x * ptm;
    return t;
}

Autopilot::Tilt Autopilot::airTilt(GameScene& race, Player& car) {
    float landingX = 0;
    const float t = predictLanding(race, car, landingX);
    const float slope = groundSlope(race, landingX);
    const float angle = car.body->GetAngle();
    const float omega = car.body->GetAngularVelocity();

    // account() has already counted this frame, so a flip can only be planned on the first frame
    // of a flight, and only if the predicted time is long enough for a full turn.
    if (flightFrames_ <= 1 && options_.tryFlips && race.getMode() != kGameModePractice && t >= kFlipSeconds) {
        flipPlanned_ = true;
        flipTarget_ = nearestUpright(angle, slope) + kTwoPi; // back flip: nose over the top
    }
    float target = nearestUpright(angle, slope);
    if (flipPlanned_) {
        // Swaps the slope expected at take-off for the latest prediction and keeps the full turn.
        // A target of 6.38 planned for slope 0.1 becomes 6.58 if the landing slope is now 0.3.
        target = flipTarget_ + (slope - (flipTarget_ - kTwoPi * std::round(flipTarget_ / kTwoPi)));
        const float left = target - angle;
        // Gives the flip up if the angle left, turned at 92% of the top tilt speed, would take
        // longer than the flight less 0.15 s. With half a radian or less to go it is always
        // finished.
        if (left > 0.5f && left / (kMaxTiltSpeed * 0.92f) > t - 0.15f)
            flipPlanned_ = false;
        if (!flipPlanned_)
            target = nearestUpright(angle, slope);
    }
    const float error = target - angle;
    // The turning speed aimed at shrinks as the error does, which slows the car before it reaches
    // the target. An error of 0.2 asks for 0.6 rad/s: at 0.3 the nose is pushed up, while at 0.5
    // the gap is within 0.15 and nothing is done.
    const float wanted = std::clamp(3.0f * error, -kMaxTiltSpeed, kMaxTiltSpeed);
    if (omega < wanted - 0.15f)
        return Tilt::NoseUp;
    if (omega > wanted + 0.15f)
        return Tilt::NoseDown;
    return Tilt::None;
}

void Autopilot::fly(TouchDriver& driver, GameScene& race, Player& car) {
    // No throttle in the air: it only drains the battery and twists the chassis.
    if (holding_ && drive::isDriving(car.driveState))
        letGo(driver);
    const Tilt tilt = airTilt(race, car);
    if (tilt == Tilt::None)
        return;
    const JoystickGeometry joystick =
        JoystickGeometry::forWindow(engine::Director::getInstance()->getWinSize());
    holdAt(driver, race, tilt == Tilt::NoseUp ? joystick.noseUpHeight() : joystick.noseDownHeight());
    // The finger is now at a tilt height, so no throttle step is held. This makes the first
    // drive() after landing move it to the right height.
    heldStep_ = -1;
}
