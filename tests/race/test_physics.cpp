// The physics world and the car: fixed stepping, repeatability, the car's build, driving,
// tilting and the engine sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "GameHarness.h"
#include "RaceSetup.h"
#include "app/GameApp.h"
#include "race/DriveState.h"
#include "race/GameScene.h"
#include "race/PhysicEntity.h"
#include "race/Player.h"

namespace {

struct BodyState {
    b2Vec2 position;
    float angle;
    b2Vec2 velocity;
};

// The order is chassis, back wheel, front wheel, so "body 0" in a failure message means the
// chassis.
std::vector<BodyState> carState(const GameScene* race) {
    std::vector<BodyState> out;
    for (b2Body* b : {race->getPlayer()->body, race->getBackWheel()->body, race->getFrontWheel()->body}) {
        out.push_back({b->GetPosition(), b->GetAngle(), b->GetLinearVelocity()});
    }
    return out;
}

// Compares floats exactly on purpose: the runs must repeat bit for bit, and a tolerance would hide
// a small drift. The size check comes first because the loop indexes both lists by the length of
// the first.
void expectIdentical(const std::vector<BodyState>& a, const std::vector<BodyState>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].position.x, b[i].position.x) << "body " << i;
        EXPECT_EQ(a[i].position.y, b[i].position.y) << "body " << i;
        EXPECT_EQ(a[i].angle, b[i].angle) << "body " << i;
        EXPECT_EQ(a[i].velocity.x, b[i].velocity.x) << "body " << i;
    }
}

TEST(RacePhysics, WorldIsSetUpAsTheRaceNeedsIt) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    b2World* world = race->getWorld();
    EXPECT_EQ(world->GetGravity(), b2Vec2(0, -6.6f));
    EXPECT_TRUE(world->GetAllowSleeping());
    EXPECT_TRUE(world->GetContinuousPhysics());
    EXPECT_EQ(world->GetJointCount(), 2);
}

TEST(RacePhysics, TheStepIsTheSameWhateverTheFrameTime) {
    std::vector<BodyState> results[3];
    // A normal frame, a long hitch and a very short frame. If the frame time reached the physics,
    // 120 updates would cover 2, 30 and 0.12 seconds and the states would differ widely.
    const float frameTimes[3] = {1.0f / 60, 0.25f, 0.001f};
    for (int run = 0; run < 3; ++run) {
        // A new harness for each run, so that nothing carries over from the one before.
        GameHarness h;
        GameScene* race = h.startRace(kGameModeTimeTrial);
        race->controls().setDriveState(drive::kStrongest);
        for (int i = 0; i < 120; ++i)
            race->updateBox2DWorld(frameTimes[run]);
        results[run] = carState(race);
    }
    expectIdentical(results[0], results[1]);
    expectIdentical(results[0], results[2]);
}

TEST(RacePhysics, TheSlowMotionStepReplacesTheFixedStep) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    // High above the hill, so only gravity acts. placeCar leaves no vertical velocity, and one
    // slow step therefore gives -6.6 * 0.007 = -0.0462.
    placeCar(race, 100, 300);
    race->ApplyPowerup(kPowerUpSlow); // the slow-motion step: 0.007 s
    race->updateBox2DWorld(1.0f / 60);
    // Free fall from rest during one step: v = g * dt.
    EXPECT_NEAR(race->getPlayer()->body->GetLinearVelocity().y, -6.6f * 0.007f, 1e-5f);
}

// Unlike the test of the frame time, this one runs whole frames, so everything the scene does in a
// frame has to be repeatable too, including the change from forward to reverse.
TEST(RacePhysics, TwoRunsGiveIdenticalStates) {
    std::vector<BodyState> runs[2];
    for (auto& run : runs) {
        GameHarness h;
        GameScene* race = h.startRace(kGameModeTimeTrial);
        race->controls().setDriveState(drive::kStrongest);
        h.advance(200);
        race->controls().setDriveState(drive::kReverse);
        h.advance(50);
        run = carState(race);
    }
    expectIdentical(runs[0], runs[1]);
}

TEST(RacePhysics, SpritesShowTheirBodiesAfterTheStep) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    h.advance(30);
    for (PhysicEntity* part :
         {static_cast<PhysicEntity*>(race->getPlayer()), race->getBackWheel(), race->getFrontWheel()}) {
        EXPECT_FLOAT_EQ(part->GetSprite()->getPositionX(),
                        part->body->GetPosition().x * race->getPTM_RATIO());
        EXPECT_FLOAT_EQ(part->GetSprite()->getPositionY(),
                        part->body->GetPosition().y * race->getPTM_RATIO());
        // Box2D angles are radians counter-clockwise and sprite rotations are degrees clockwise,
        // hence the factor -180 / pi.
        EXPECT_FLOAT_EQ(part->GetSprite()->getRotation(), part->body->GetAngle() * -57.29578f);
        // The user data holds the entity as a PhysicEntity pointer, so code that reads it must
        // cast back to that type and not to a derived one.
        EXPECT_EQ(reinterpret_cast<PhysicEntity*>(part->body->GetUserData().pointer), part);
    }
}

TEST(RacePhysics, TheCarIsBuiltFromItsTable) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    Player* car = race->getPlayer();
    const engine::Size chassis = car->GetSprite()->getContentSize();

    struct Part {
        b2Body* body;
        float mass;
        float density, friction;
        uint16_t category, mask;
    };
    // Box2D lets two fixtures collide when the category of each is in the other's mask, group
    // index aside. Chassis (4) and back wheel (16) both have mask 1, so they pass through each
    // other and meet only things of category 1.
    const Part parts[] = {
        {car->body, 0.44165f, 0.25f, 0.25f, 4, 1},
        {race->getBackWheel()->body, 0.092806f, 0.25f, 10, 16, 1},
        {race->getFrontWheel()->body, 0.069221f, 0.25f, 10, 1, 0xFFFF},
    };
    for (const Part& p : parts) {
        b2Fixture* f = p.body->GetFixtureList();
        ASSERT_NE(f, nullptr);
        // One fixture per body, so the head of the fixture list is the whole shape.
        EXPECT_EQ(f->GetNext(), nullptr);
        EXPECT_FLOAT_EQ(p.body->GetMass(), p.mass);
        // The inertia stays the one the shape and density give.
        b2MassData shapeMass;
        f->GetShape()->ComputeMass(&shapeMass, p.density);
        // The tolerance grows with the inertia; the small constant keeps it above zero for very
        // light parts.
        EXPECT_NEAR(p.body->GetInertia(), shapeMass.I, 1e-6f * shapeMass.I + 1e-9f);
        EXPECT_FLOAT_EQ(f->GetFriction(), p.friction);
        EXPECT_FLOAT_EQ(f->GetRestitution(), 0);
        EXPECT_EQ(f->GetFilterData().categoryBits, p.category);
        EXPECT_EQ(f->GetFilterData().maskBits, p.mask);
    }
    auto* box = static_cast<b2PolygonShape*>(car->body->GetFixtureList()->GetShape());
    ASSERT_EQ(box->m_count, 4);
    for (int i = 0; i < 4; ++i) {
        // Half the box is a third of the sprite, so the box covers two thirds of the picture each
        // way: a sprite 60 points wide gives a box from -20 to 20. The absolute value is needed
        // because the corners lie on both sides of the centre.
        EXPECT_NEAR(std::fabs(box->m_vertices[i].x) * race->getPTM_RATIO(), chassis.width / 3, 1e-3f);
        EXPECT_NEAR(std::fabs(box->m_vertices[i].y) * race->getPTM_RATIO(), chassis.height / 3, 1e-3f);
    }

    const float wheelWidth = race->getBackWheel()->GetSprite()->getContentSize().width;
    EXPECT_FLOAT_EQ(race->getBackWheel()->body->GetFixtureList()->GetShape()->m_radius,
                    wheelWidth / 2 / race->getPTM_RATIO());
    EXPECT_FLOAT_EQ(race->getBackWheel()->body->GetAngularDamping(), 1.0f);
    EXPECT_TRUE(h.logged("================== CAR PROPERTIES ================="));
    EXPECT_TRUE(h.logged("createCar :: player->wheelTorque 0.500000"));
}

struct ProfileCase {
    int width, height;
};
class SettleTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(SettleTest, ACarLeftAloneRestsOnTheHillWithoutSinking) {
    HarnessOptions o;
    o.width = GetParam().width;
    o.height = GetParam().height;
    GameHarness h(o);
    GameScene* race = h.startRace(kGameModeJuice);
    ASSERT_NE(race, nullptr);
    // Declared outside the loop because its final value is the result: below 1800 the car came to
    // rest, at 1800 the thirty seconds ran out.
    int frame = 0;
    for (; frame < 1800; ++frame) {
        h.advance(1);
        for (PhysicEntity* wheel : {race->getBackWheel(), race->getFrontWheel()}) {
            const float x = wheel->GetSprite()->getPositionX();
            // The lowest point of the wheel, its radius being half the width of its sprite.
            const float bottom =
                wheel->GetSprite()->getPositionY() - wheel->GetSprite()->getContentSize().width / 2;
            // Allows one point of overlap with the surface. Where the polyline does not reach x,
            // surfaceHeightAt returns -1, and the check only asks for a bottom above -2.
            ASSERT_GT(bottom, surfaceHeightAt(race, x) - 1.0f)
                << "wheel sank at x " << x << ", frame " << frame;
        }
        // The first second does not count, since a car that has only just started to move is slow
        // as well.
        if (frame > 60 && race->getPlayer()->body->GetLinearVelocity().Length() < 0.01f)
            break;
    }
    EXPECT_LT(frame, 1800) << "the car never came to rest";
    std::printf("[ settle ] %dx%d: at rest after %d frames, x = %.1f\n", o.width, o.height, frame,
                race->getPlayer()->GetSprite()->getPositionX());
}

INSTANTIATE_TEST_SUITE_P(Profiles, SettleTest,
                         ::testing::Values(ProfileCase{320, 240}, ProfileCase{480, 320},
                                           ProfileCase{800, 480}, ProfileCase{1024, 768},
                                           ProfileCase{1280, 768}));

TEST(RaceDriving, FullThrottleClimbsToTheRight) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    // Two seconds to settle, so that the drop onto the hill and the first rolling do not count as
    // driving.
    h.advance(120);
    Player* car = race->getPlayer();
    const float start = car->GetSprite()->getPositionX();
    race->controls().setDriveState(drive::kStrongest);
    h.advance(300);
    const float ahead = car->GetSprite()->getPositionX();
    EXPECT_GT(ahead, start + 200);
    EXPECT_GT(race->getCamera().viewpointX, start + 200);
    // The camera has to keep up with the car, but may lead it by no more than one point.
    EXPECT_LE(race->getCamera().viewpointX, ahead + 1);
}

TEST(RaceDriving, ReverseRollsBack) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    h.advance(120);
    Player* car = race->getPlayer();
    const float start = car->GetSprite()->getPositionX();
    race->controls().setDriveState(drive::kReverse);
    h.advance(30);
    // Positive is counter-clockwise in Box2D, which rolls a wheel to the left.
    EXPECT_GT(race->getBackWheel()->body->GetAngularVelocity(), 0);
    EXPECT_LT(car->GetSprite()->getPositionX(), start - 1);
}

TEST(RaceDriving, TorqueFollowsTheDriveLevel) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    Player* car = race->getPlayer();
    const float T = car->wheelTorque;
    // Indexed by drive state. Negative torque turns the wheel clockwise and drives to the right:
    // states 0 to 4 rise from a quarter of the torque to twice it, 5 is idle and 6 is a quarter
    // backwards. With T = 0.5 the values run from -0.125 to -1, then 0 and 0.125.
    const float expected[] = {T / -4, T / -3, T / -2, -T, -2 * T, 0, T / 4};
    for (int state = 0; state <= 6; ++state) {
        // Lifts the car off the hill before each state, so that friction with the ground does not
        // affect the wheel, and clears the spin left by the previous round.
        placeCar(race, 500, 300);
        race->controls().setDriveState(state);
        race->updateCarDirection();
        b2Body* wheel = race->getBackWheel()->body;
        // A torque changes the angular velocity by torque * dt / I in the next step.
        const float before = wheel->GetAngularVelocity();
        // Without gravity the torque set just before is the main thing acting during the step. The
        // race's gravity is put back afterwards for the next round.
        race->getWorld()->SetGravity(b2Vec2(0, 0));
        race->getWorld()->Step(0.03f, 8, 3);
        race->getWorld()->SetGravity(b2Vec2(0, -6.6f));
        const float change = wheel->GetAngularVelocity() - before;
        if (expected[state] == 0) {
            EXPECT_NEAR(change, 0, 1e-4f) << "state " << state;
        } else {
            // The product is positive exactly when both have the same sign, so this checks the
            // direction of the torque and not its size.
            EXPECT_GT(change * expected[state], 0) << "state " << state;
        }
        EXPECT_EQ(car->previousDriveState, state);
    }
}

struct TiltCase {
    bool clockwise;
    float spin;
    float expected;
};
class TiltTest : public ::testing::TestWithParam<TiltCase> {};

// Starts from a spin beyond the cap, from none and from one the other way. One tilt has to reach
// the cap in each case: from 3 to -2.5 it must change the spin by at least 5.5.
TEST_P(TiltTest, ATiltPastTheCapLandsExactlyOnIt) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    placeCar(race, 400, 300);
    // Comes after placeCar, which sets the spin to zero.
    race->getPlayer()->body->SetAngularVelocity(GetParam().spin);
    if (GetParam().clockwise) {
        race->giraDerecha();
    } else {
        race->giraIzquierda();
    }
    // An exact comparison works because a capped spin is the limit itself and not a rounded sum.
    EXPECT_EQ(race->getPlayer()->body->GetAngularVelocity(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Caps, TiltTest,
                         ::testing::Values(TiltCase{true, -3.0f, -2.5f}, TiltCase{true, 0.0f, -2.5f},
                                           TiltCase{true, 3.0f, -2.5f}, TiltCase{false, 3.0f, 2.5f},
                                           TiltCase{false, -3.0f, 2.5f}));

TEST(RaceDriving, AWeakTiltIsNotCapped) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    placeCar(race, 400, 300);
    b2Body* chassis = race->getPlayer()->body;
    // A chassis heavy enough that one impulse turns it at only 0.1 rad/s.
    b2MassData mass;
    // Reads the present values first, so that only the inertia changes and mass and centre stay as
    // they are.
    chassis->GetMassData(&mass);
    // An impulse J changes the spin by J / I, so I = J / 0.1 gives 0.1 rad/s, far below the cap of
    // 2.5.
    mass.I = race->getPlayer()->tiltImpulse / 0.1f;
    chassis->SetMassData(&mass);
    chassis->SetAngularVelocity(0);
    race->giraIzquierda();
    EXPECT_NEAR(chassis->GetAngularVelocity(), 0.1f, 1e-5f);
}

// Keeps the order of the calls and drops all other sounds, so that tests can compare whole
// sequences.
std::vector<std::string> engineSounds(GameHarness& h) {
    std::vector<std::string> out;
    for (const std::string& call : h.audio().calls) {
        if (call.find("start.wav") != std::string::npos || call.find("loop.wav") != std::string::npos ||
            call.find("end.wav") != std::string::npos || call == "pauseAllEffects") {
            out.push_back(call);
        }
    }
    return out;
}

TEST(RaceDriving, EngineSoundsStartLoopOnceASecondAndEnd) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    h.audio().calls.clear();
    race->controls().setDriveState(3);
    h.advance(1);
    EXPECT_EQ(engineSounds(h), std::vector<std::string>{"playEffect start.wav"});
    // The wait starts after the frame that started the engine: one second is the next 60.
    h.advance(59);
    EXPECT_EQ(engineSounds(h).size(), 1u);
    h.advance(1);
    EXPECT_EQ(engineSounds(h).back(), "playEffect loop.wav");
    // The second loop comes 60 frames after the first, which makes three sounds with the start.
    h.advance(60);
    EXPECT_EQ(engineSounds(h).size(), 3u);
    race->controls().setDriveState(drive::kIdle);
    h.advance(1);
    // The pause has to come before the end sound; the other way round it would silence that sound
    // as well.
    const std::vector<std::string> expected = {"playEffect start.wav", "playEffect loop.wav",
                                               "playEffect loop.wav", "pauseAllEffects",
                                               "playEffect end.wav"};
    EXPECT_EQ(engineSounds(h), expected);
    // Three more seconds without a new call show that the repeating loop sound has really stopped.
    h.advance(180);
    EXPECT_EQ(engineSounds(h), expected);
}

} // namespace
