// The parallax node moves each child by its ratio of the node's absolute position.
#include "EngineTestSupport.h"
#include "engine/Parallax.h"
#include "engine/Scene.h"

using namespace engine;
using enginetest::DirectorTest;

namespace {

TEST_F(DirectorTest, ChildrenFollowTheirRatioOfTheAbsolutePosition) {
    auto world = Node::create();
    auto parallax = ParallaxNode::create();
    auto far = Node::create(), near = Node::create();
    parallax->addChild(far, -1, Vec2(0.25f, 0.5f), Vec2(10, 20));
    parallax->addChild(near, 0, Vec2(1, 1), Vec2(0, 5));
    world->addChild(parallax);
    world->setPosition(-100, 0);
    parallax->setPosition(-300, 40);
    parallax->updatePositions();
    // P = (-400, 40): far goes to 400 - 100 + 10 = 310 and -40 + 20 + 20 = 0.
    EXPECT_EQ(far->getPosition(), Vec2(310, 0));
    EXPECT_EQ(near->getPosition(), Vec2(0, 5));
    // Seen from the window, the far child drifted a quarter of the way.
    EXPECT_EQ(far->convertToWorldSpace(Vec2(0, 0)), Vec2(-90, 40));
}

TEST_F(DirectorTest, ParallaxRepositionsOnlyWhenItMovedOrIsInvalidated) {
    Scene* scene = runScene();
    auto parallax = ParallaxNode::create();
    auto child = Node::create();
    parallax->addChild(child, 0, Vec2(0.5f, 0), Vec2(0, 0));
    scene->addChild(parallax);
    parallax->setPosition(-200, 0);
    frames(1); // drawing repositions
    EXPECT_EQ(child->getPosition(), Vec2(100, 0));
    child->setPosition(7, 7); // the game shifts a tile by hand
    frames(1);
    EXPECT_EQ(child->getPosition(), Vec2(7, 7));
    parallax->entries()[0].offset = Vec2(50, 0);
    parallax->invalidate();
    frames(1);
    EXPECT_EQ(child->getPosition(), Vec2(150, 0));
    parallax->removeChild(child.get());
    EXPECT_TRUE(parallax->entries().empty());
}

} // namespace

namespace {

// A parallax node inside a scaled world (a screen fitted to a window that matches no
// profile): ratio 0 holds a child still on the screen, ratio 1 carries it with the world,
// whatever the scale.
struct ScaledCase {
    float scaleX, scaleY;
};

class ScaledParallax : public DirectorTest, public ::testing::WithParamInterface<ScaledCase> {};

TEST_P(ScaledParallax, RatioZeroStaysStillOnTheScreenAndRatioOneMovesWithTheWorld) {
    Scene* scene = runScene();
    auto world = Node::create();
    world->setScaleX(GetParam().scaleX);
    world->setScaleY(GetParam().scaleY);
    auto parallax = ParallaxNode::create();
    auto still = Node::create(), carried = Node::create(), half = Node::create();
    parallax->addChild(still, 0, Vec2(0, 0), Vec2(200, 100));
    parallax->addChild(carried, 0, Vec2(1, 1), Vec2(30, 40));
    parallax->addChild(half, 0, Vec2(0.5f, 0), Vec2(0, 0));
    world->addChild(parallax);
    scene->addChild(world);
    frames(1);
    const Vec2 stillAt = still->convertToWorldSpace(Vec2(0, 0));
    EXPECT_NEAR(stillAt.x, 200 * GetParam().scaleX, 1e-3);
    EXPECT_NEAR(stillAt.y, 100 * GetParam().scaleY, 1e-3);
    for (float x : {-500.0f, -12000.0f, -250000.0f}) {
        SCOPED_TRACE(x);
        world->setPosition(x, -30);
        frames(1);
        const Vec2 s = still->convertToWorldSpace(Vec2(0, 0));
        EXPECT_NEAR(s.x, stillAt.x, 1e-2 * std::max(1.0f, -x / 10000));
        EXPECT_NEAR(s.y, stillAt.y, 1e-3);
        const Vec2 c = carried->convertToWorldSpace(Vec2(0, 0));
        EXPECT_NEAR(c.x, x + 30 * GetParam().scaleX, 1e-2 * std::max(1.0f, -x / 10000));
        EXPECT_NEAR(c.y, -30 + 40 * GetParam().scaleY, 1e-3);
        EXPECT_NEAR(half->convertToWorldSpace(Vec2(0, 0)).x, x / 2, 1e-2 * std::max(1.0f, -x / 10000));
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledParallax,
                         ::testing::Values(ScaledCase{1, 1}, ScaledCase{1.0675f, 1}, ScaledCase{2, 1.875f},
                                           ScaledCase{0.75f, 1.3333f}));

} // namespace
