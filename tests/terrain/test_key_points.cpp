// The four built-in tables against the level rule and their pinned values, and the
// selection and scaling that a race applies to them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "GameHarness.h"
#include "app/GameApp.h"
#include "race/GameScene.h"
#include "terrain/HillKeyPoints.h"

namespace {

// Checks the hill tables at two stages: as the populate functions write them, and as a race holds
// them after choosing a table and scaling it to the window. Pattern and TableCase describe each
// table's step rule and pinned points, and allowedSteps turns the rule into the set of step
// lengths permitted from a given index. KeyPointTableTest applies that to the raw tables.
// SelectionTest and the scaling tests start real races and compare hillKeyPoints with the same
// tables scaled in the test, where the float arithmetic must run in the same order because the
// results are compared exactly.
enum class Pattern { NoShortSteps, ShortFromEven, Coin };

struct TableCase {
    const char* name;
    void (*populate)(engine::Point*, int);
    float longStep;
    Pattern pattern;
    // Index to expected point. The later indices include the ones where power-ups are placed, so a
    // shifted table shows up there too.
    std::map<int, engine::Point> pinned;
};

// In the tables without short steps x follows directly from the index: point 1 is at 0, so point
// 999 is at 998 * 450 = 449100 in Level1 and 998 * 170 = 169660 in Level5.
const TableCase kTables[] = {
    {"Level1",
     PopulateHillKeyPointsLevel1,
     450,
     Pattern::NoShortSteps,
     {{0, {-450, 80}},
      {1, {0, 160}},
      {2, {450, 71}},
      {3, {900, 154}},
      {4, {1350, 62}},
      {5, {1800, 151}},
      {29, {12600, 165}},
      {42, {18450, 76}},
      {57, {25200, 158}},
      {68, {30150, 91}},
      {999, {449100, 148}}}},
    {"Level2",
     PopulateHillKeyPointsLevel2,
     450,
     Pattern::ShortFromEven,
     {{0, {-450, 80}},
      {1, {0, 160}},
      {2, {450, 72}},
      {3, {650, 174}},
      {4, {1100, 66}},
      {5, {1350, 155}},
      {39, {12700, 181}},
      {56, {18200, 79}},
      {79, {25650, 164}},
      {94, {30500, 76}},
      {999, {326850, 153}}}},
    {"Level3",
     PopulateHillKeyPointsLevel3,
     450,
     Pattern::Coin,
     {{0, {-450, 80}},
      {1, {0, 160}},
      {2, {450, 71}},
      {3, {650, 154}},
      {4, {800, 62}},
      {5, {1050, 151}},
      {39, {13300, 152}},
      {54, {18550, 85}},
      {75, {25600, 175}},
      {90, {31000, 93}},
      {999, {349700, 173}}}},
    {"Level5",
     PopulateHillKeyPointsLevel5,
     170,
     Pattern::NoShortSteps,
     {{0, {-170, 80}},
      {1, {0, 160}},
      {2, {170, 66}},
      {3, {340, 169}},
      {4, {510, 86}},
      {5, {680, 177}},
      {115, {19380, 162}},
      {192, {32470, 63}},
      {363, {61540, 153}},
      {920, {156230, 81}},
      {999, {169660, 184}}}},
};

// The index i is the point where the step starts. In Level2, step 2 runs from 450 to 650, a short
// 200, and step 3 from 650 to 1100, the long 450.
std::set<float> allowedSteps(const TableCase& t, int i) {
    const std::set<float> shortSteps = {150, 200, 250};
    switch (t.pattern) {
    case Pattern::NoShortSteps:
        return {t.longStep};
    case Pattern::ShortFromEven:
        return i % 2 == 0 ? shortSteps : std::set<float>{t.longStep};
    case Pattern::Coin:
        // Multiples of 6 have to be handled first. Odd indices not divisible by 3 are always long,
        // and what remains, such as 2, 3, 4, 8 and 9, may be either.
        if (i % 6 == 0)
            return shortSteps;
        if (i % 2 == 1 && i % 3 != 0)
            return {t.longStep};
        return {150, 200, 250, t.longStep};
    }
    return {};
}

class KeyPointTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(KeyPointTableTest, ObeysTheLevelRuleAndHitsEveryPinnedPoint) {
    const TableCase& t = GetParam();
    // One entry more than the table needs, filled with a value no table contains, reveals a write
    // past the end.
    std::vector<engine::Point> p(GameScene::kMaxHillKeyPoints + 1, engine::Point(-1, -1));
    t.populate(p.data(), GameScene::kMaxHillKeyPoints);
    EXPECT_EQ(p[GameScene::kMaxHillKeyPoints], engine::Point(-1, -1)) << "wrote past entry 999";

    for (const auto& [index, point] : t.pinned)
        EXPECT_EQ(p[index], point) << t.name << " point " << index;
    for (int i = 0; i < GameScene::kMaxHillKeyPoints; ++i) {
        EXPECT_EQ(p[i].x, std::floor(p[i].x)) << t.name << " point " << i;
        EXPECT_EQ(p[i].y, std::floor(p[i].y)) << t.name << " point " << i;
    }
    // The step from point 0 is left out because it does not follow the rule: index 0 is even, yet
    // Level2 and Level3 start with a long step of 450.
    for (int i = 1; i + 1 < GameScene::kMaxHillKeyPoints; ++i) {
        const float step = p[i + 1].x - p[i].x;
        EXPECT_TRUE(allowedSteps(t, i).count(step)) << t.name << " step " << step << " from " << i;
        const float rise = p[i + 1].y - p[i].y;
        // Odd points are peaks and even points valleys, so the sign is flipped when leaving a peak
        // and the height difference comes out positive both ways. In Level1, 160 to 71 gives 89,
        // and 71 to 154 gives 83.
        const float drop = i % 2 == 1 ? -rise : rise;
        EXPECT_GE(drop, 80) << t.name << " from " << i;
        EXPECT_LE(drop, 129) << t.name << " from " << i;
        const float y = p[i + 1].y;
        EXPECT_TRUE(60 < y && y < 186.67f) << t.name << " point " << i + 1;
        // The valley and peak ranges do not overlap, so a table that lost its alternation would
        // fail here.
        if ((i + 1) % 2 == 0) {
            EXPECT_TRUE(61 <= y && y <= 106) << t.name << " valley " << i + 1 << " at " << y;
        } else {
            EXPECT_TRUE(141 <= y && y <= 186) << t.name << " peak " << i + 1 << " at " << y;
        }
    }
}

TEST_P(KeyPointTableTest, TheCountDoesNotChangeHowMuchIsWritten) {
    // Both buffers have the full size even though the first call passes 10, because the table is
    // expected to be written whole whatever the count.
    std::vector<engine::Point> a(GameScene::kMaxHillKeyPoints), b(GameScene::kMaxHillKeyPoints);
    GetParam().populate(a.data(), 10);
    GetParam().populate(b.data(), GameScene::kMaxHillKeyPoints);
    EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(Tables, KeyPointTableTest, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST(KeyPointTables, BothCoinOutcomesOccurWhereTheRuleAllowsThem) {
    // The level-3 character: where the coin decides, both kinds of step appear.
    std::vector<engine::Point> p(GameScene::kMaxHillKeyPoints);
    PopulateHillKeyPointsLevel3(p.data(), GameScene::kMaxHillKeyPoints);
    int shortAtOdd3 = 0, longAtOdd3 = 0, shortAtEven = 0, longAtEven = 0;
    // Indices divisible by 6 and odd ones not divisible by 3 are not counted, since their step
    // kind is fixed. In Level3 the step from 3 is 150, a short one at an odd index, and the step
    // from 2 is 200, a short one at an even index.
    for (int i = 1; i + 1 < GameScene::kMaxHillKeyPoints; ++i) {
        const bool isLong = p[i + 1].x - p[i].x == 450;
        if (i % 2 == 1 && i % 3 == 0)
            (isLong ? longAtOdd3 : shortAtOdd3)++;
        if (i % 2 == 0 && i % 3 != 0)
            (isLong ? longAtEven : shortAtEven)++;
    }
    EXPECT_GT(shortAtOdd3, 0);
    EXPECT_GT(longAtOdd3, 0);
    EXPECT_GT(shortAtEven, 0);
    EXPECT_GT(longAtEven, 0);
}

struct SelectionCase {
    kGameMode mode;
    int level;
    void (*table)(engine::Point*, int);
    // Key point indices of the four power-ups, or empty for a race that has none.
    std::vector<int> powerUpIndices;
};

class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, TheRaceGetsItsTableAndPowerUpsOnTheSurface) {
    const SelectionCase c = GetParam();
    GameHarness h;
    // The level is set before the scene is created, so that the new race is built for it. The
    // frame after replaceScene lets the change take effect before race() is asked.
    h.app()->setLevel(c.level);
    engine::Director::getInstance()->replaceScene(GameScene::scene(c.mode, false));
    h.advance(1);
    GameScene* race = h.race();
    ASSERT_NE(race, nullptr);
    std::vector<engine::Point> table(GameScene::kMaxHillKeyPoints);
    c.table(table.data(), GameScene::kMaxHillKeyPoints);
    // Even on the design profile the single-precision scaling may move a value by an ulp.
    for (engine::Point& p : table) {
        // The value becomes a percentage of the 480 by 320 design size and is then scaled back.
        // Simplifying the expression could change the last bit and break the exact comparison
        // below.
        p = engine::Point(480.0f * (p.x * 100 / 480.0f) / 100, 320.0f * (p.y * 100 / 320.0f) / 100);
    }
    for (int i = 0; i < GameScene::kMaxHillKeyPoints; ++i)
        ASSERT_EQ(race->getTerrain().hillKeyPoints[i], table[i]) << i;
    for (int k = 0; k < 4; ++k) {
        if (c.powerUpIndices.empty()) {
            // Without power-ups the slots must hold zeros and not points left from another table.
            EXPECT_EQ(race->getPowerUps().powerUpPoints.points[k], engine::Point(0, 0));
            EXPECT_EQ(race->getPowerUps().powerUpKinds[k], 0);
        } else {
            EXPECT_EQ(race->getPowerUps().powerUpPoints.points[k], table[c.powerUpIndices[k]])
                << "power-up " << k;
            // The listed indices alternate odd and even, so slow power-ups sit on peaks and speed
            // ones in valleys: in level 1, points 29 and 57 against 42 and 68.
            EXPECT_EQ(race->getPowerUps().powerUpKinds[k], k % 2 == 0 ? kPowerUpSlow : kPowerUpSpeed);
        }
    }
}

// Level 4 uses the table named Level5, and a practice race gets the Level3 table even though level
// 2 is set.
INSTANTIATE_TEST_SUITE_P(
    Levels, SelectionTest,
    ::testing::Values(SelectionCase{kGameModeJuice, 1, PopulateHillKeyPointsLevel1, {29, 42, 57, 68}},
                      SelectionCase{kGameModeTimeTrial, 2, PopulateHillKeyPointsLevel2, {39, 56, 79, 94}},
                      SelectionCase{kGameModeJuice, 3, PopulateHillKeyPointsLevel3, {39, 54, 75, 90}},
                      SelectionCase{kGameModeJuice, 4, PopulateHillKeyPointsLevel5, {115, 192, 363, 920}},
                      SelectionCase{kGameModePractice, 2, PopulateHillKeyPointsLevel3, {}}));

TEST(KeyPointScaling, TheSmallProfileScalesInSinglePrecision) {
    HarnessOptions o;
    o.width = 320;
    o.height = 240;
    GameHarness h(o);
    GameScene* race = h.startRace(kGameModeJuice);
    // Point 4 is (1350, 62) in the table: 1350 * 320 / 480 = 900 and 62 * 240 / 320 = 46.5. Width
    // and height scale by different factors.
    EXPECT_EQ(race->getTerrain().hillKeyPoints[4], engine::Point(900, 46.5f));
    std::vector<engine::Point> table(GameScene::kMaxHillKeyPoints);
    PopulateHillKeyPointsLevel1(table.data(), GameScene::kMaxHillKeyPoints);
    for (int i = 0; i < GameScene::kMaxHillKeyPoints; ++i) {
        const float x = 320.0f * (table[i].x * 100 / 480.0f) / 100;
        const float y = 240.0f * (table[i].y * 100 / 320.0f) / 100;
        ASSERT_EQ(race->getTerrain().hillKeyPoints[i], engine::Point(x, y)) << i;
    }
    // Power-up positions must be scaled like the surface, or they would leave it: point 29 at
    // (12600, 165) moves to about (8400, 123.75).
    EXPECT_EQ(race->getPowerUps().powerUpPoints.points[0],
              engine::Point(320.0f * (12600.0f * 100 / 480) / 100, 240.0f * (165.0f * 100 / 320) / 100));
}

TEST(KeyPointScaling, TheLargestProfileStretchesTheLongStep) {
    HarnessOptions o;
    o.width = 1280;
    o.height = 768;
    GameHarness h(o);
    GameScene* race = h.startRace(kGameModeJuice);
    // The step of 450 grows by 1280 / 480 to 1200 points, nearly a full window width.
    EXPECT_FLOAT_EQ(race->getTerrain().hillKeyPoints[2].x - race->getTerrain().hillKeyPoints[1].x, 1200);
}

} // namespace
