// The car at rest. The chassis box and the wheels come from the car's sprites; their
// proportions must let a car that nobody drives come to rest on its wheels: standing in
// any valley of any table at any profile its chassis box stays off the ground, and an
// untouched car is never ended (or its practice restarted) by the overturn rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GameHarness.h"
#include "RaceSetup.h"
#include "race/GameScene.h"
#include "race/PhysicEntity.h"
#include "race/Player.h"

namespace {

struct Profile {
    int width, height;
};
const Profile kProfiles[] = {{320, 240}, {480, 320}, {800, 480}, {1024, 768}, {1280, 768}};

// The car as the physics has it, in the race's points: chassis box half sizes, and each
// wheel's centre (relative to the chassis centre, car upright) and radius.
struct CarShape {
    float halfWidth = 0, halfHeight = 0;
    b2Vec2 back, front;
    float backRadius = 0, frontRadius = 0;
};

CarShape shapeOf(GameScene* race) {
    CarShape car;
    const float ptm = race->getPTM_RATIO();
    const b2Body* chassis = race->getPlayer()->body;
    const auto* box = static_cast<const b2PolygonShape*>(chassis->GetFixtureList()->GetShape());
    for (int i = 0; i < box->m_count; ++i) {
        car.halfWidth = std::max(car.halfWidth, std::fabs(box->m_vertices[i].x) * ptm);
        car.halfHeight = std::max(car.halfHeight, std::fabs(box->m_vertices[i].y) * ptm);
    }
    const auto wheel = [&](PhysicEntity* part, b2Vec2& centre, float& radius) {
        centre = ptm * chassis->GetLocalPoint(part->body->GetPosition());
        radius = part->body->GetFixtureList()->GetShape()->m_radius * ptm;
    };
    wheel(race->getBackWheel(), car.back, car.backRadius);
    wheel(race->getFrontWheel(), car.front, car.frontRadius);
    return car;
}

// The level's surface between two key points, as the hill builder lays it (half a cosine
// wave between neighbours, sampled every 5 points), sampled again every half point.
std::vector<b2Vec2> surface(const GameScene* race, int first, int last) {
    std::vector<b2Vec2> coarse;
    for (int i = first; i < last; ++i) {
        const engine::Point p0 = race->getTerrain().hillKeyPoints[i],
                            p1 = race->getTerrain().hillKeyPoints[i + 1];
        const int n = static_cast<int>(std::floor((p1.x - p0.x) / 5));
        const float dx = (p1.x - p0.x) / n, ymid = (p0.y + p1.y) / 2, ampl = (p0.y - p1.y) / 2;
        for (int j = 0; j < n; ++j)
            coarse.push_back(b2Vec2(p0.x + j * dx, ymid + ampl * std::cos(j * float(M_PI) / n)));
    }
    coarse.push_back(
        b2Vec2(race->getTerrain().hillKeyPoints[last].x, race->getTerrain().hillKeyPoints[last].y));
    std::vector<b2Vec2> fine;
    for (size_t k = 0; k + 1 < coarse.size(); ++k) {
        const int parts = std::max(1, static_cast<int>(std::ceil(2 * (coarse[k + 1].x - coarse[k].x))));
        for (int q = 0; q < parts; ++q)
            fine.push_back(coarse[k] + (float(q) / parts) * (coarse[k + 1] - coarse[k]));
    }
    fine.push_back(coarse.back());
    return fine;
}

// Height of a wheel's centre resting on the surface at x.
float restingHeight(const std::vector<b2Vec2>& ground, float x, float radius) {
    float y = -1e9f;
    auto p = std::lower_bound(ground.begin(), ground.end(), x - radius,
                              [](const b2Vec2& v, float left) { return v.x < left; });
    for (; p != ground.end() && p->x <= x + radius; ++p) {
        const float d = p->x - x;
        y = std::max(y, p->y + std::sqrt(std::max(0.0f, radius * radius - d * d)));
    }
    return y;
}

struct Pose {
    b2Vec2 centre;
    float angle; // radians, counter-clockwise
};

// Where a car standing on both wheels comes to rest in the valley at key point i: of all
// the places where both wheels touch the surface between the two neighbouring peaks,
// the lowest for the car's weight (chassis and wheels, by their masses).
bool restInValley(const GameScene* race, const CarShape& car, int i, const std::vector<b2Vec2>& ground,
                  Pose& pose) {
    const float x0 = race->getTerrain().hillKeyPoints[i - 1].x,
                x1 = race->getTerrain().hillKeyPoints[i + 1].x;
    const b2Vec2 axle = car.front - car.back;
    const float span = axle.Length(), upright = std::atan2(axle.y, axle.x);
    const float mc = race->getPlayer()->body->GetMass(), mb = race->getBackWheel()->body->GetMass(),
                mf = race->getFrontWheel()->body->GetMass();
    const float step = 0.5f;
    std::vector<float> xs, backY, frontY;
    for (float x = x0; x < x1; x += step) {
        xs.push_back(x);
        backY.push_back(restingHeight(ground, x, car.backRadius));
        frontY.push_back(restingHeight(ground, x, car.frontRadius));
    }
    float best = 1e30f;
    size_t j = 0;
    for (size_t k = 0; k < xs.size(); ++k) {
        j = std::max(j, k);
        while (j + 1 < xs.size() && std::hypot(xs[j + 1] - xs[k], frontY[j + 1] - backY[k]) < span)
            ++j;
        if (j + 1 >= xs.size())
            break;
        const float d0 = std::hypot(xs[j] - xs[k], frontY[j] - backY[k]);
        const float d1 = std::hypot(xs[j + 1] - xs[k], frontY[j + 1] - backY[k]);
        const float a = d1 > d0 ? (span - d0) / (d1 - d0) : 0;
        const b2Vec2 back(xs[k], backY[k]);
        const b2Vec2 front(xs[j] + a * step, frontY[j] + a * (frontY[j + 1] - frontY[j]));
        const float angle = std::atan2(front.y - back.y, front.x - back.x) - upright;
        const b2Rot rot(angle);
        const b2Vec2 centre = back - b2Mul(rot, car.back);
        const float weight = mc * centre.y + mb * back.y + mf * front.y;
        if (weight < best) {
            best = weight;
            pose = {centre, angle};
        }
    }
    return best < 1e30f;
}

// How far the chassis box stays above the surface (negative: it cuts into it).
float boxClearance(const CarShape& car, const Pose& pose, const std::vector<b2Vec2>& ground) {
    const b2Rot rot(pose.angle);
    float clearance = 1e9f;
    const float reach = car.halfWidth + car.halfHeight;
    auto first = std::lower_bound(ground.begin(), ground.end(), pose.centre.x - reach,
                                  [](const b2Vec2& v, float left) { return v.x < left; });
    for (auto p = first; p != ground.end() && p->x <= pose.centre.x + reach; ++p) {
        const b2Vec2 local = b2MulT(rot, *p - pose.centre);
        if (std::fabs(local.x) <= car.halfWidth)
            clearance = std::min(clearance, -car.halfHeight - local.y);
    }
    return clearance;
}

struct TableCase {
    const char* name;
    kGameMode mode;
    int level;
};
const TableCase kTables[] = {{"level1", kGameModeJuice, 1},
                             {"level2", kGameModeJuice, 2},
                             {"level3_and_practice", kGameModeJuice, 3},
                             {"level4", kGameModeJuice, 4}};

class CarInEveryValley : public ::testing::TestWithParam<Profile> {};

} // namespace

TEST_P(CarInEveryValley, StandsOnItsWheelsWithTheChassisBoxOffTheGround) {
    HarnessOptions o;
    o.width = GetParam().width;
    o.height = GetParam().height;
    GameHarness h(o);
    for (const TableCase& table : kTables) {
        SCOPED_TRACE(table.name);
        GameScene* race = startLevel(h, table.mode, table.level);
        ASSERT_NE(race, nullptr);
        const CarShape car = shapeOf(race);
        ASSERT_GT(car.halfWidth, 0);
        float worst = 1e9f;
        int worstValley = -1, valleys = 0;
        for (int i = 2; i + 1 < GameScene::kMaxHillKeyPoints; i += 2) {
            const std::vector<b2Vec2> ground = surface(race, i - 1, i + 1);
            Pose pose{};
            ASSERT_TRUE(restInValley(race, car, i, ground, pose)) << "valley " << i;
            const float clearance = boxClearance(car, pose, ground);
            ++valleys;
            if (clearance < worst) {
                worst = clearance;
                worstValley = i;
            }
        }
        EXPECT_EQ(valleys, 499);
        // A margin of a tenth of the box's height, for the rocking of a car coming to rest.
        EXPECT_GT(worst, 0.2f * car.halfHeight) << "the chassis box comes down to " << worst
                                                << " points above the ground in valley " << worstValley;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, CarInEveryValley, ::testing::ValuesIn(kProfiles), [](const auto& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

// Nobody touches the joystick: the car rolls off its start into the first valleys and
// comes to rest there on its wheels. The overturn rule must not end the race (or start a
// practice race again), whatever the car's chassis box leans on: ground or wall.
struct UntouchedCase {
    Profile profile;
    kGameMode mode;
    int level;
};

class UntouchedCar : public ::testing::TestWithParam<UntouchedCase> {};

TEST_P(UntouchedCar, ComesToRestOnItsWheels) {
    const UntouchedCase c = GetParam();
    HarnessOptions o;
    o.width = c.profile.width;
    o.height = c.profile.height;
    GameHarness h(o);
    GameScene* race = c.level > 1 ? startLevel(h, c.mode, c.level) : h.startRace(c.mode);
    ASSERT_NE(race, nullptr);
    int longestContact = 0, contact = 0;
    for (int frame = 0; frame < 900; ++frame) {
        h.advance(1);
        ASSERT_EQ(h.race(), race) << "the race was replaced after " << frame << " frames";
        Player* car = race->getPlayer();
        contact = car->isBodyCollidingWithObjectType(car->body) ? contact + 1 : 0;
        longestContact = std::max(longestContact, contact);
    }
    EXPECT_FALSE(race->getPlayer()->gameOverStarted);
    EXPECT_LT(longestContact, 50) << "the chassis box lay on something for " << longestContact << " frames";
}

namespace {
std::vector<UntouchedCase> untouchedCases() {
    std::vector<UntouchedCase> cases;
    for (const Profile& p : kProfiles) {
        cases.push_back({p, kGameModePractice, 1});
        cases.push_back({p, kGameModeTimeTrial, 1});
        for (int level = 2; level <= 4; ++level)
            cases.push_back({p, kGameModeTimeTrial, level});
    }
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Starts, UntouchedCar, ::testing::ValuesIn(untouchedCases()), [](const auto& info) {
    const UntouchedCase& c = info.param;
    return std::to_string(c.profile.width) + "x" + std::to_string(c.profile.height) +
           (c.mode == kGameModePractice ? "_practice" : "_level" + std::to_string(c.level));
});
