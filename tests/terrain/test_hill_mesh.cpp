// The visible window of key points, the hill strip and surface, the ground body, and the
// battery-bonus rows laid along the surface.
#include <gtest/gtest.h>

#include <cmath>

#include "GameHarness.h"
#include "app/GameApp.h"
#include "race/GameScene.h"
#include "terrain/HillKeyPoints.h"

namespace {

// Reads the terrain state that real races leave behind: key points, surface and strip arrays, the
// Box2D ground body and the bonus sprites. A test starts a race through GameHarness and, where the
// mesh has to move, shifts the camera with setOffsetX, which rebuilds the mesh once the window of
// key points changes. Counts and coordinates are then compared with values worked out by hand. The
// long camera runs also call updateBox2DWorld(0) after each shift, so that two rebuilds never
// follow each other without a physics update between them.
int fixtureCount(b2Body* body) {
    int n = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        ++n;
    return n;
}

TEST(HillMesh, TheFirstWindowIsBuiltWithTheLevel) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    ASSERT_NE(race, nullptr);
    // startRace has already advanced one frame, so a count of 1 also shows that this frame did not
    // build the same window again.
    EXPECT_EQ(race->getTerrain().rebuildCount, 1);
    EXPECT_EQ(race->getTerrain().builtFirstKeyPoint, 0);
    // The key points lie at -450, 0, 450 and 900: index 2 falls short of 540 and index 3 is the
    // first to reach it.
    EXPECT_EQ(race->getTerrain().builtLastKeyPoint, 3); // first key point at least 9/8 W = 540 ahead
    ASSERT_NE(race->getTerrain().groundBody, nullptr);
}

TEST(HillMesh, AnIntervalOf450PixelsHas90SegmentsOf5Pixels) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    const int intervals = race->getTerrain().builtLastKeyPoint - race->getTerrain().builtFirstKeyPoint;
    ASSERT_EQ(intervals, 3);
    // Neighbouring intervals both store the key point they share, so 90 segments take 91 points
    // per interval, 273 for the three intervals.
    EXPECT_EQ(race->getTerrain().surfaceVertexCount, 91 * intervals);
    // The strip shares no corners between segments: 90 segments of 4 vertices make 360 per
    // interval, 1080 in all.
    EXPECT_EQ(race->getTerrain().hillVertexCount, 360 * intervals);
    for (int j = 0; j <= 90; ++j) {
        EXPECT_NEAR(race->getTerrain().surfaceVertices[j].x, -450 + 5.0f * j, 1e-3f) << j;
    }
    // Half a cosine from the valley at 80 to the peak at 160.
    EXPECT_FLOAT_EQ(race->getTerrain().surfaceVertices[0].y, 80);
    // Halfway along the interval the cosine term is zero, which leaves the mean of 80 and 160.
    EXPECT_NEAR(race->getTerrain().surfaceVertices[45].y, 120, 1e-3f);
    EXPECT_NEAR(race->getTerrain().surfaceVertices[90].y, 160, 1e-3f);
    // Vertex 90 ends the first interval and vertex 91 starts the second at the same x. This is the
    // repeat that the ground body has to leave out.
    EXPECT_NEAR(race->getTerrain().surfaceVertices[91].x, race->getTerrain().surfaceVertices[90].x, 1e-3f);

    // The strip: bottom and top of each segment, t = 1 at the bottom, s repeating every 1.6 W.
    const engine::Point* v = race->getTerrain().hillVertices;
    const engine::Point* t = race->getTerrain().hillTexCoords;
    // Within a segment's four vertices, index 0 is a bottom corner at y = 0, and indices 2 and 3
    // are the top corners taken from two neighbouring surface points.
    EXPECT_EQ(v[0], engine::Point(race->getTerrain().surfaceVertices[0].x, 0));
    EXPECT_EQ(v[2], race->getTerrain().surfaceVertices[0]);
    EXPECT_EQ(v[3], race->getTerrain().surfaceVertices[1]);
    // At x = -450 this gives s = -450 / 768, about -0.586. Values outside 0 to 1 are expected
    // here, because the texture repeats along s.
    EXPECT_EQ(t[0], engine::Point(v[0].x / (1.6f * 480), 1));
    EXPECT_EQ(t[3], engine::Point(v[3].x / (1.6f * 480), 0));

    // One edge per surface segment, less the repeats where two intervals meet.
    EXPECT_EQ(fixtureCount(race->getTerrain().groundBody),
              race->getTerrain().surfaceVertexCount - 1 - (intervals - 1));
    // The 273 points form 272 neighbouring pairs, two of which are repeats at interval joints, so
    // this loop visits 270 edges.
    for (b2Fixture* f = race->getTerrain().groundBody->GetFixtureList(); f; f = f->GetNext()) {
        ASSERT_EQ(f->GetType(), b2Shape::e_edge);
        auto* edge = static_cast<b2EdgeShape*>(f->GetShape());
        // A repeated point that slipped through would make an edge of zero length, so the length
        // has to exceed Box2D's own tolerance.
        EXPECT_GT(b2Distance(edge->m_vertex1, edge->m_vertex2), b2_linearSlop);
        EXPECT_FLOAT_EQ(f->GetFriction(), 10);
        EXPECT_FLOAT_EQ(f->GetRestitution(), 0);
        // Facing the sky: the edge runs right to left.
        EXPECT_LT(edge->m_vertex2.x, edge->m_vertex1.x);
    }
}

TEST(HillMesh, MovingInsideOneWindowRebuildsNothing) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    const int rebuilds = race->getTerrain().rebuildCount;
    b2Body* ground = race->getTerrain().groundBody;
    // Ten points are far less than one 450-point interval, so the window keeps its key points and
    // even the body pointer must stay the same.
    race->setOffsetX(race->getTerrain().offsetX + 10);
    EXPECT_EQ(race->getTerrain().rebuildCount, rebuilds);
    EXPECT_EQ(race->getTerrain().groundBody, ground);
    // The node moves left as the offset grows, and the eighth of the window (60 points) keeps the
    // offset position in from the left edge.
    EXPECT_FLOAT_EQ(race->getPositionX(), 480.0f / 8 - race->getTerrain().offsetX);

    // A shift by one whole interval has to change the window, and it must cost exactly one
    // rebuild.
    race->setOffsetX(race->getTerrain().offsetX + 450);
    EXPECT_EQ(race->getTerrain().rebuildCount, rebuilds + 1);
    EXPECT_EQ(race->getTerrain().builtFirstKeyPoint, race->getTerrain().windowFirstKeyPoint);
    EXPECT_EQ(race->getTerrain().builtLastKeyPoint, race->getTerrain().windowLastKeyPoint);
    // If the previous ground stayed in the world after the rebuild, the count would be six.
    EXPECT_EQ(race->getWorld()->GetBodyCount(), 5); // car, wall and one ground
}

struct ProfileCase {
    int width, height;
};
class WindowRunTest : public ::testing::TestWithParam<ProfileCase> {};

// Runs the camera over the full length of the four levels at one window size. Larger windows
// stretch the key points and show more surface, so each size puts its own load on the fixed
// arrays.
TEST_P(WindowRunTest, EveryTableRunsItsWindowToTheLastKeyPointInsideTheArrays) {
    HarnessOptions o;
    o.width = GetParam().width;
    o.height = GetParam().height;
    GameHarness h(o);
    GameScene* race = h.startRace(kGameModeJuice);
    ASSERT_NE(race, nullptr);
    const float W = static_cast<float>(o.width);
    for (int level = 1; level <= 4; ++level) {
        race->showLevelTerrain(level);
        int largestSurface = 0;
        // Going two windows past the last key point makes sure the window reaches it. Level 1 at
        // width 480 ends at 449100 + 960 = 450060, which takes 1876 steps of 240.
        const float end = race->getTerrain().hillKeyPoints[GameScene::kMaxHillKeyPoints - 1].x + 2 * W;
        for (float x = 0; x < end; x += W / 2) {
            race->setOffsetX(x);
            race->updateBox2DWorld(0); // as in a race: at most one rebuild between steps
            // These are ASSERTs because going on after an overrun would read and write beyond the
            // arrays.
            ASSERT_LE(race->getTerrain().windowLastKeyPoint, GameScene::kMaxHillKeyPoints - 1);
            ASSERT_LE(race->getTerrain().surfaceVertexCount, GameScene::kMaxSurfaceVertices);
            ASSERT_LE(race->getTerrain().hillVertexCount, GameScene::kMaxHillVertices);
            largestSurface = std::max(largestSurface, race->getTerrain().surfaceVertexCount);
        }
        // The loop has left the camera past the end, so the window must now finish on entry 999
        // and the closing wall must exist.
        EXPECT_EQ(race->getTerrain().windowLastKeyPoint, GameScene::kMaxHillKeyPoints - 1)
            << "level " << level;
        EXPECT_NE(race->getTerrain().endWallFixture, nullptr) << "level " << level;
        std::printf("[ window ] %dx%d level %d: largest surface %d points\n", o.width, o.height, level,
                    largestSurface);
    }
    // A mesh cut off at its limit would still pass the bounds above, so the log is searched as
    // well.
    EXPECT_FALSE(h.logged("surface full"));
    EXPECT_FALSE(h.logged("hill strip full"));
}

INSTANTIATE_TEST_SUITE_P(Profiles, WindowRunTest,
                         ::testing::Values(ProfileCase{320, 240}, ProfileCase{480, 320},
                                           ProfileCase{800, 480}, ProfileCase{1024, 768},
                                           ProfileCase{1280, 768}));

TEST(HillMesh, TheEndWallStandsOnTheLastKeyPoint) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModePractice);
    const engine::Point last = race->getTerrain().hillKeyPoints[GameScene::kMaxHillKeyPoints - 1];
    // The wall is only expected once the window holds the last key point, so the camera goes to
    // 100 points before it.
    race->setOffsetX(last.x - 100);
    ASSERT_NE(race->getTerrain().endWallFixture, nullptr);
    auto* wall = static_cast<b2EdgeShape*>(race->getTerrain().endWallFixture->GetShape());
    // Box2D keeps the vertices in metres, and multiplying by the PTM ratio brings them back to
    // points. Equal x at both ends means the wall is vertical.
    EXPECT_FLOAT_EQ(wall->m_vertex1.x * race->getPTM_RATIO(), last.x);
    EXPECT_FLOAT_EQ(wall->m_vertex2.x * race->getPTM_RATIO(), last.x);
    // The top must be higher than three screens, here 960 points.
    EXPECT_GT(wall->m_vertex2.y * race->getPTM_RATIO(), 3 * 320);
}

// ---- battery bonuses

std::vector<engine::Sprite*> placedBonuses(GameScene* race, float windowWidth, int widths) {
    // Quarter-window steps let the rows fill as the camera travels. For 12 widths of 480 that is
    // 49 positions, 0 to 5760, with both ends included.
    for (float x = 0; x <= widths * windowWidth; x += windowWidth / 4) {
        race->setOffsetX(x);
        race->updateBox2DWorld(0);
    }
    // The result copies the pointers, not the sprites, so it must not be used after the race is
    // gone.
    std::vector<engine::Sprite*> all = race->getBonusRows().upperBonusRow;
    all.insert(all.end(), race->getBonusRows().lowerBonusRow.begin(),
               race->getBonusRows().lowerBonusRow.end());
    return all;
}

TEST(BonusRows, OnlyJuiceRacesGetBonuses) {
    for (kGameMode mode : {kGameModeTimeTrial, kGameModePractice}) {
        GameHarness h;
        GameScene* race = h.startRace(mode);
        EXPECT_TRUE(placedBonuses(race, 480, 12).empty()) << "mode " << mode;
        // Searching by frame also catches a bonus sprite that was added to the scene without being
        // listed in either row.
        EXPECT_TRUE(h.findAllByFrame("game_energy_bar_normal_000.png").empty());
    }
}

TEST(BonusRows, RowsStartPastTheirGapAndSitAboveTheSurface) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    // At offset 720 the upper row must already hold sprites, yet none may stand before 1.75 * 480
    // = 840.
    race->setOffsetX(1.5f * 480);
    ASSERT_FALSE(race->getBonusRows().upperBonusRow.empty());
    const float W = 480, H = 320;
    // Zero means that no sprite has been seen yet. It cannot be mistaken for a real position,
    // since those lie beyond 840.
    float previous = 0;
    for (engine::Sprite* bonus : race->getBonusRows().upperBonusRow) {
        EXPECT_GT(bonus->getPositionX(), 1.75f * W);
        EXPECT_EQ(bonus->getAnchorPoint(), engine::Point(0.5f, 0));
        EXPECT_EQ(bonus->getZOrder(), 1000);
        EXPECT_EQ(bonus->getParent(), race);
        if (previous != 0) {
            // A spacing of 30 points is six surface segments of 5 points.
            EXPECT_NEAR(bonus->getPositionX() - previous, 30, 0.5f);
        }
        previous = bonus->getPositionX();
    }
    // On a surface point, a third of the screen plus a little above it.
    engine::Sprite* first = race->getBonusRows().upperBonusRow.front();
    // The x values are compared exactly, so the sprite must take its x from a surface point
    // unchanged. Its height is then that point's y plus 320 / 120 + 320 / 3, about 109.33.
    bool onSurface = false;
    for (int k = 0; k < race->getTerrain().surfaceVertexCount; ++k) {
        if (race->getTerrain().surfaceVertices[k].x == first->getPositionX()) {
            EXPECT_FLOAT_EQ(first->getPositionY(), race->getTerrain().surfaceVertices[k].y + H / 120 + H / 3);
            onSurface = true;
        }
    }
    EXPECT_TRUE(onSurface);
    // The lower row has a longer gap than the upper one: nothing before 2.5 * 480 = 1200.
    for (engine::Sprite* bonus : race->getBonusRows().lowerBonusRow)
        EXPECT_GT(bonus->getPositionX(), 2.5f * W);
}

TEST(BonusRows, RowsArePooledAtTenSpritesAndRunsDoNotRepeat) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    // Forty widths are 19200 points of travel, enough to need far more than ten bonuses per row if
    // sprites were not used again.
    placedBonuses(race, 480, 40);
    EXPECT_EQ(race->getBonusRows().upperBonusRow.size(), 10u);
    EXPECT_EQ(race->getBonusRows().lowerBonusRow.size(), 10u);
    EXPECT_EQ(h.findAllByFrame("game_energy_bar_normal_000.png").size(), 20u);
    // Two sprites of one row at the same x would mean that a run was laid twice, so each pair
    // within a row is compared.
    for (const auto* row : {&race->getBonusRows().upperBonusRow, &race->getBonusRows().lowerBonusRow}) {
        for (size_t i = 0; i < row->size(); ++i) {
            for (size_t j = i + 1; j < row->size(); ++j) {
                EXPECT_NE((*row)[i]->getPositionX(), (*row)[j]->getPositionX());
            }
        }
    }
    // Recycled sprites moved on with the window.
    EXPECT_GT(race->getBonusRows().upperBonusRow[0]->getPositionX(), 10 * 480);
}

} // namespace
