// How smoothly bodies cross the joints between the ground's edges, for the one-sided
// edges with ghost vertices the race builds and, for comparison, plain two-sided edges.
// Each case prints its measurement: the largest change of vertical speed in one step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "GameHarness.h"
#include "race/DriveState.h"
#include "race/GameScene.h"
#include "race/PhysicEntity.h"
#include "race/Player.h"

namespace {

constexpr float kStep = 0.03f;
constexpr float kStartX = 20000; // points, far from the car

enum class Surface { Flat, Curved };
enum class Probe { Wheel, Box };

// Lays a surface sampled every 5 points through the race's own ground builder.
void layGround(GameScene* race, Surface surface, bool twoSided) {
    race->setTwoSidedGround(twoSided);
    std::vector<engine::Point> points;
    for (int k = 0; k < 1000; ++k) {
        const float x = kStartX + 5.0f * k;
        const float y =
            surface == Surface::Flat ? 100 : 120 + 40 * std::cos(3.14159265f * (x - kStartX) / 450);
        points.push_back(engine::Point(x, y));
    }
    race->layGround(points);
}

// The largest change of vertical speed in one step while the probe travels the surface.
float largestVerticalJump(GameScene* race, Surface surface, Probe probe) {
    const float ptm = race->getPTM_RATIO();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    const float radius = 0.35f;
    def.position.Set((kStartX + 100) / ptm, (surface == Surface::Flat ? 100 : 160) / ptm + radius + 0.01f);
    b2Body* body = race->getWorld()->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = radius;
    b2PolygonShape box;
    box.SetAsBox(0.6f, 0.3f);
    b2FixtureDef fixture;
    fixture.density = 0.25f;
    fixture.friction = probe == Probe::Wheel ? 10.0f : 0.0f;
    fixture.shape = probe == Probe::Wheel ? static_cast<b2Shape*>(&circle) : &box;
    body->CreateFixture(&fixture);
    if (probe == Probe::Box)
        def.position.y += 0.3f - radius;
    body->SetTransform(def.position, 0);
    const float speed = 4;
    body->SetLinearVelocity(b2Vec2(speed, 0));
    if (probe == Probe::Wheel)
        body->SetAngularVelocity(-speed / radius);

    float largest = 0, previous = 0;
    for (int i = 0; i < 200; ++i) {
        if (probe == Probe::Wheel)
            body->ApplyTorque(-0.02f, true);
        race->getWorld()->Step(kStep, 8, 3);
        const float vy = body->GetLinearVelocity().y;
        if (i > 15)
            largest = std::max(largest, std::fabs(vy - previous));
        previous = vy;
    }
    EXPECT_GT(body->GetPosition().x, (kStartX + 300) / ptm) << "the probe did not travel";
    race->getWorld()->DestroyBody(body);
    return largest;
}

struct SeamCase {
    const char* name;
    Surface surface;
    Probe probe;
    float smoothLimit; // largest one-step change of vy allowed with the race's edges
};

class GroundSeamTest : public ::testing::TestWithParam<SeamCase> {};

TEST_P(GroundSeamTest, BodiesCrossEdgeJointsWithoutJumps) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    ASSERT_NE(race, nullptr);
    const SeamCase c = GetParam();
    layGround(race, c.surface, false);
    const float oneSided = largestVerticalJump(race, c.surface, c.probe);
    layGround(race, c.surface, true);
    const float twoSided = largestVerticalJump(race, c.surface, c.probe);
    std::printf("[ seams ] %s: largest |dvy| per step one-sided %.4f m/s, two-sided %.4f m/s\n", c.name,
                oneSided, twoSided);
    EXPECT_LT(oneSided, c.smoothLimit);
}

// On the curve vy changes smoothly by about v^2 * curvature * dt per step (<= 0.3 m/s here).
INSTANTIATE_TEST_SUITE_P(Surfaces, GroundSeamTest,
                         ::testing::Values(SeamCase{"wheel_flat", Surface::Flat, Probe::Wheel, 0.02f},
                                           SeamCase{"box_flat", Surface::Flat, Probe::Box, 0.02f},
                                           SeamCase{"wheel_curved", Surface::Curved, Probe::Wheel, 0.4f},
                                           SeamCase{"box_curved", Surface::Curved, Probe::Box, 0.4f}),
                         [](const ::testing::TestParamInfo<SeamCase>& info) { return info.param.name; });

// The real car at full throttle over level 1: the wheels' largest one-frame change of
// vertical speed with each kind of ground, while the wheel rolls on the ground (a landing
// after a jump is a jolt of its own, whichever the edges).
float carWheelJumps(bool twoSided) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    race->setTwoSidedGround(twoSided);
    h.advance(120);
    race->controls().setDriveState(3);
    float largest = 0;
    float previous[2] = {0, 0};
    bool wasRolling[2] = {false, false};
    for (int frame = 0; frame < 900; ++frame) {
        h.advance(1);
        b2Body* wheels[2] = {race->getBackWheel()->body, race->getFrontWheel()->body};
        for (int w = 0; w < 2; ++w) {
            const float vy = wheels[w]->GetLinearVelocity().y;
            const bool rolling = race->getPlayer()->isBodyCollidingWithObjectType(wheels[w]);
            if (frame > 0 && rolling && wasRolling[w])
                largest = std::max(largest, std::fabs(vy - previous[w]));
            previous[w] = vy;
            wasRolling[w] = rolling;
        }
    }
    std::printf("[ seams ] car over level 1, %s edges: largest wheel |dvy| per frame %.4f m/s, x = %.0f\n",
                twoSided ? "two-sided" : "one-sided", largest,
                race->getPlayer()->GetSprite()->getPositionX());
    return largest;
}

TEST(GroundSeams, TheCarDrivesOverTheRealGround) {
    const float oneSided = carWheelJumps(false);
    const float twoSided = carWheelJumps(true);
    EXPECT_LE(oneSided, twoSided + 0.5f);
}

} // namespace
