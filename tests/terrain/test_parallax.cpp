// The scenery rows: their set-up, the wrap of a tile that left the screen, and the
// drifting clouds.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "race/GameScene.h"
#include "terrain/ParallaxNodeExtras.h"

namespace {

// Compares child pointers in the order the layer lists its entries, and returns null for a node
// that was never added. The tile test looks its entry up again after updateParallax instead of
// reusing the earlier pointer.
const engine::ParallaxNode::Entry* entryOf(ParallaxNodeExtras* layer, engine::Node* child) {
    for (const auto& e : layer->entries()) {
        if (e.child == child)
            return &e;
    }
    return nullptr;
}

// Both children share one ratio, so the child pointer is all that tells their entries apart. The
// increment is added to the stored offset: (20, 5) plus (100, 1) gives (120, 6). The call for a
// node that was never added must leave both entries as they were.
TEST(ParallaxNodeExtras, IncrementOffsetMovesOnlyTheNamedChild) {
    auto layer = ParallaxNodeExtras::create();
    auto a = engine::Node::create();
    auto b = engine::Node::create();
    auto stranger = engine::Node::create();
    layer->addChild(a.get(), 0, engine::Point(0.5f, 0), engine::Point(10, 0));
    layer->addChild(b.get(), 0, engine::Point(0.5f, 0), engine::Point(20, 5));
    layer->incrementOffset(engine::Point(100, 1), b.get());
    layer->incrementOffset(engine::Point(100, 1), stranger.get());
    EXPECT_EQ(entryOf(layer.get(), a.get())->offset, engine::Point(10, 0));
    EXPECT_EQ(entryOf(layer.get(), b.get())->offset, engine::Point(120, 6));
}

TEST(Parallax, TheRowsAreLaidOutAsTheSceneryTableSays) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    ASSERT_EQ(race->getScenery().mountains.size(), 3u);
    ASSERT_EQ(race->getScenery().tireStacks.size(), 3u);
    ASSERT_EQ(race->getScenery().clouds.size(), 2u);
    EXPECT_TRUE(race->getScenery().walls.empty());
    EXPECT_EQ(race->getScenery().backgroundLayer->getZOrder(), -4);
    EXPECT_EQ(race->getScenery().foregroundLayer->getZOrder(), 100);
    EXPECT_EQ(race->getScenery().cloudsLayer->getZOrder(), -5);
    EXPECT_EQ(race->getScenery().backgroundLayer->getTag(), 1);
    EXPECT_EQ(race->getScenery().mountains[0]->getFrameName(), "game_level_1_mountains.png");

    // The second stack is checked because the row is laid out by tile width. The first would sit
    // at offset 0 whatever the spacing, while this one must sit exactly one width along.
    engine::Sprite* stack = race->getScenery().tireStacks[1];
    const auto* e = entryOf(race->getScenery().foregroundLayer, stack);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ratio, engine::Point(0.7f, 0));
    EXPECT_FLOAT_EQ(e->offset.x, stack->getContentSize().width);
    // The row is sunk by 15 percent of the tile's height, so a stack 100 high starts at y -15.
    EXPECT_FLOAT_EQ(e->offset.y, -0.15f * stack->getContentSize().height);
    const auto* cloud = entryOf(race->getScenery().cloudsLayer, race->getScenery().clouds[1]);
    EXPECT_EQ(cloud->offset.y, 320);
    // With the anchor at (0, 1), the offset of 320 checked above places the cloud's y = 1 edge,
    // not its middle or its origin.
    EXPECT_EQ(race->getScenery().clouds[1]->getAnchorPoint(), engine::Point(0, 1));
    EXPECT_EQ(race->getScenery().clouds[1]->getFrameName(), "game_clouds_001.png");
    EXPECT_NE(h.findByFrame("game_sun_000.png"), nullptr);
}

TEST(Parallax, PracticeShowsTheWallOverTheSecondLevelsMountains) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModePractice);
    ASSERT_EQ(race->getScenery().walls.size(), 7u);
    EXPECT_EQ(race->getScenery().mountains[0]->getFrameName(), "game_level_2_mountains.png");
    // Index 6 is the last of the seven walls. Its offset of six widths shows that the tiles stand
    // edge to edge: with tiles 100 wide it would be at 600.
    const auto* e = entryOf(race->getScenery().backgroundLayer, race->getScenery().walls[6]);
    EXPECT_EQ(e->ratio, engine::Point(0, 0));
    EXPECT_FLOAT_EQ(e->offset.x, 6 * race->getScenery().walls[6]->getContentSize().width);
}

// The offset is solved backwards from where the tile should end up. 0.3 * (60 - offsetX) has to
// equal -(w + 2), so offsetX is 60 + (w + 2) / 0.3. For w = 300 that is about 1066.7, which puts
// the tile at screen x -302, two points past the left edge.
TEST(Parallax, ATileWhollyLeftOfTheScreenJumpsToTheEndOfItsRow) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    engine::Sprite* mountain = race->getScenery().mountains[0];
    const float w = mountain->getContentSize().width;
    // The mountain's screen x is 0.3 of the layer's absolute x, which is W/8 - offsetX.
    const float offset = 480.0f / 8 + (w + 2) / 0.3f;
    race->setOffsetX(offset);
    // The positions have to be worked out again for the new offset before the mountain's place is
    // read.
    race->getScenery().backgroundLayer->updatePositions();
    const float before = race->getScenery().backgroundLayer->convertToWorldSpace(mountain->getPosition()).x;
    // These two bounds guard the set-up: the tile must be wholly off the screen, but by less than
    // three points, so the test stays close to the threshold of the wrap.
    ASSERT_LT(before, -w);
    ASSERT_GT(before, -w - 3);
    const float oldOffset = entryOf(race->getScenery().backgroundLayer, mountain)->offset.x;
    race->updateParallax();
    // The row has three mountains, so a jump of three widths puts the first one directly behind
    // the third: offsets 0, w, 2w become 3w, w, 2w.
    EXPECT_FLOAT_EQ(entryOf(race->getScenery().backgroundLayer, mountain)->offset.x, oldOffset + 3 * w);
    // Its neighbours are still on screen and stay where they are.
    EXPECT_FLOAT_EQ(entryOf(race->getScenery().backgroundLayer, race->getScenery().mountains[1])->offset.x,
                    w);
}

TEST(Parallax, CloudsDriftFivePointsASecondWhileTheCarStands) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    h.advance(700); // the car comes to rest
    // The camera is noted so that the check after the wait can prove it stood still. If it had
    // moved, the cloud's shift would mix parallax with drift.
    const float camera = race->getCamera().viewpointX;
    engine::Sprite* cloud = race->getScenery().clouds[0];
    const float start = cloud->convertToWorldSpace(engine::Point(0, 0)).x;
    h.advance(120);
    ASSERT_EQ(race->getCamera().viewpointX, camera);
    const float end = cloud->convertToWorldSpace(engine::Point(0, 0)).x;
    // Five points a second over 120 frames makes -10 at 60 frames a second, and the minus sign
    // means the drift is to the left.
    EXPECT_NEAR(end - start, -10, 0.05f);
}

} // namespace

namespace {

struct WindowCase {
    int width, height;
};

class SceneryOnEveryWindow : public ::testing::TestWithParam<WindowCase> {};

// Goes through the tile's own transform, so its anchor and any scale above it are already part of
// the result, which can be compared with window coordinates directly.
engine::Point screenCentreOf(const engine::Sprite* tile) {
    const engine::Size s = tile->getContentSize();
    return tile->convertToWorldSpace(engine::Point(s.width / 2, s.height / 2));
}

} // namespace

// Windows that match no profile scale the race layer. Ratio 0 must still hold a tile still
// on the screen (the sun in the middle of the window, the practice wall in place) however
// far the camera goes, and the mountains must keep three tenths of the camera's pace.
TEST_P(SceneryOnEveryWindow, RatioZeroHoldsStillOnTheScreenAsTheCameraAdvances) {
    const WindowCase c = GetParam();
    HarnessOptions o;
    o.width = c.width;
    o.height = c.height;
    GameHarness h(o);
    GameScene* race = h.startRace(kGameModePractice);
    ASSERT_NE(race, nullptr);
    engine::Sprite* sun = h.findByFrame("game_sun_000.png");
    ASSERT_NE(sun, nullptr);
    // Brings the children to their places for the starting camera, so that the sun and wall
    // positions taken next are a valid reference for the loop.
    race->getScenery().backgroundLayer->updatePositions();
    const engine::Point sunAt = screenCentreOf(sun);
    // The expected place comes from the window and not from the design size: at 2560x1440 the
    // sun's centre must be at (1280, 720).
    EXPECT_NEAR(sunAt.x, c.width / 2.0f, 1);
    EXPECT_NEAR(sunAt.y, c.height / 2.0f, 1);
    const float wallAt = race->getScenery().walls[1]->convertToWorldSpace(engine::Point(0, 0)).x;
    const float startX = race->getTerrain().offsetX;
    // Each distance is counted from startX and does not add to the one before, so the last round
    // has the camera at startX + 60000.
    for (float distance : {1000.0f, 10000.0f, 60000.0f}) {
        SCOPED_TRACE(distance);
        const float mountainBefore =
            race->getScenery().backgroundLayer->convertToWorldSpace(engine::Point(0, 0)).x;
        race->setOffsetX(startX + distance);
        race->getScenery().backgroundLayer->updatePositions();
        const engine::Point now = screenCentreOf(sun);
        EXPECT_NEAR(now.x, sunAt.x, 1);
        EXPECT_NEAR(now.y, sunAt.y, 1);
        EXPECT_NEAR(race->getScenery().walls[1]->convertToWorldSpace(engine::Point(0, 0)).x, wallAt, 1);
        (void)mountainBefore;
    }
    // The mountains: their screen x moves by 0.3 of the world's screen movement.
    const float layerX = race->convertToWorldSpace(engine::Point(0, 0)).x;
    const engine::Sprite* mountain = race->getScenery().mountains[0];
    const float mountainX = mountain->convertToWorldSpace(engine::Point(0, 0)).x;
    // Moves on 100 from wherever the loop left the camera, since setOffsetX takes an absolute
    // offset.
    race->setOffsetX(race->getTerrain().offsetX + 100);
    race->getScenery().backgroundLayer->updatePositions();
    // The layer's movement is measured, not taken to be 100, because its scale depends on the
    // window. At a scale of 2 the layer would move 200 on the screen and the mountains 60.
    const float layerMoved = race->convertToWorldSpace(engine::Point(0, 0)).x - layerX;
    EXPECT_NEAR(mountain->convertToWorldSpace(engine::Point(0, 0)).x - mountainX, 0.3f * layerMoved, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Windows, SceneryOnEveryWindow,
                         ::testing::Values(WindowCase{480, 320}, WindowCase{854, 480}, WindowCase{2560, 1440},
                                           WindowCase{1024, 768}, WindowCase{640, 480}),
                         [](const auto& info) {
                             // GoogleTest wants unique parameter names made of letters, digits and
                             // underscores, so the size is joined with an x, as in 854x480.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });
