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
