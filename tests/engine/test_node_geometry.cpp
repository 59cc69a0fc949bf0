// Node transforms: where the anchor lands, clockwise rotation with y up, scale about the
// anchor, layers that ignore the anchor for position, and the conversions both ways.
#include "EngineTestSupport.h"
#include "engine/Layer.h"
#include "engine/Scene.h"

using namespace engine;
using enginetest::DirectorTest;

namespace {

// Builds small nodes with a known size, anchor and position, then compares the points, boxes and
// child order they yield with figures worked out by hand. Mapped points and boxes pass through two
// helpers that allow an error of 0.001, because sines, cosines and float products seldom land
// exactly. The transform tests work on loose nodes. The later ones use the director fixture, where
// a layer takes its size from the window and children need a running scene to be drawn or entered.
void expectNear(const Vec2& actual, const Vec2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << "x";
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << "y";
}

void expectRectNear(const Rect& actual, const Rect& expected) {
    expectNear(actual.origin, expected.origin);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-3);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-3);
}

RefPtr<Node> box(float w, float h, Vec2 anchor, Vec2 position) {
    auto n = Node::create();
    n->setContentSize(Size(w, h));
    n->setAnchorPoint(anchor);
    n->setPosition(position);
    return n;
}

struct GeometryCase {
    const char* name;
    Vec2 anchor;
    float rotation, scaleX, scaleY;
    Vec2 nodePoint, expectedInParent;
};

class NodeToParent : public ::testing::TestWithParam<GeometryCase> {};

// A 100 x 50 node positioned at (200, 100).
TEST_P(NodeToParent, MapsNodePointsIntoTheParent) {
    const GeometryCase& c = GetParam();
    auto n = box(100, 50, c.anchor, Vec2(200, 100));
    n->setRotation(c.rotation);
    n->setScaleX(c.scaleX);
    n->setScaleY(c.scaleY);
    // Scale acts first, then rotation, both about the anchor, and the position comes last. In
    // scaleAboutAnchor the corner (100, 50) is (50, 25) from the anchor, becomes (100, 75) after
    // scaling and lands at (300, 175). In scaleThenRotate (10, 0) stretches to (20, 0), turns down
    // to (0, -20) and lands at (200, 80).
    expectNear(n->nodeToParentTransform().apply(c.nodePoint), c.expectedInParent);
}

// The lambda turns the case name into part of the test name, so a new case needs a unique name
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeToParent,
    ::testing::Values(GeometryCase{"anchorCentre", {0.5f, 0.5f}, 0, 1, 1, {50, 25}, {200, 100}},
                      GeometryCase{"anchorBottomLeft", {0, 0}, 0, 1, 1, {0, 0}, {200, 100}},
                      GeometryCase{"anchorTopRight", {1, 1}, 0, 1, 1, {0, 0}, {100, 50}},
                      // 90 degrees clockwise: a point right of the anchor ends up below it.
                      GeometryCase{"rotateClockwise", {0.5f, 0.5f}, 90, 1, 1, {100, 25}, {200, 50}},
                      GeometryCase{"rotateBack", {0.5f, 0.5f}, -90, 1, 1, {100, 25}, {200, 150}},
                      GeometryCase{"scaleAboutAnchor", {0.5f, 0.5f}, 0, 2, 3, {100, 50}, {300, 175}},
                      GeometryCase{"scaleThenRotate", {0, 0}, 90, 2, 1, {10, 0}, {200, 80}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(NodeGeometry, BoundingBoxIsTheAxisAlignedHullInTheParent) {
    auto n = box(100, 50, {0.5f, 0.5f}, Vec2(200, 100));
    expectRectNear(n->getBoundingBox(), Rect(150, 75, 100, 50));
    // A quarter turn swaps width and height around the fixed centre (200, 100), so the box starts
    // at 200 - 25 = 175 and 100 - 50 = 50.
    n->setRotation(90);
    expectRectNear(n->getBoundingBox(), Rect(175, 50, 50, 100));
    n->setRotation(45);
    // At 45 degrees both sides add their length divided by the root of two to both extents. The
    // hull is a square about 106.07 wide, reaching 53.03 either way from the centre.
    const float half = (100 + 50) / std::sqrt(2.0f) / 2;
    expectRectNear(n->getBoundingBox(), Rect(200 - half, 100 - half, 2 * half, 2 * half));
}

TEST(NodeGeometry, WorldAndNodeSpaceRoundTripThroughAChain) {
    auto root = box(480, 320, {0, 0}, Vec2(10, 20));
    root->setScale(2);
    auto mid = box(50, 50, {0.5f, 0.5f}, Vec2(100, 50));
    mid->setRotation(30);
    auto leaf = box(10, 10, {0.25f, 0.75f}, Vec2(5, -5));
    // A negative scale mirrors the leaf, so the inverse used by convertToNodeSpace has to cope
    // with a reflection as well as unequal scales.
    leaf->setScaleX(-1.5f);
    root->addChild(mid);
    mid->addChild(leaf);
    expectNear(root->convertToWorldSpace(Vec2(100, 50)), Vec2(210, 120));
    // The point (25, 25) is the anchor of mid, which rotation leaves in place. It sits at (100,
    // 50) in root, hence the same world point as the line above: 2 * 100 + 10 and 2 * 50 + 20.
    expectNear(mid->convertToWorldSpace(Vec2(25, 25)), Vec2(210, 120));
    for (Vec2 p : {Vec2(0, 0), Vec2(3, 7), Vec2(-40, 12.5f)}) {
        expectNear(leaf->convertToNodeSpace(leaf->convertToWorldSpace(p)), p);
        // Going up one level by hand and letting mid do the rest must agree with the leaf's own
        // full chain.
        expectNear(mid->convertToWorldSpace(leaf->nodeToParentTransform().apply(p)),
                   leaf->convertToWorldSpace(p));
    }
}

TEST_F(DirectorTest, LayerPlacesItsCornerAtThePositionButScalesAboutItsAnchor) {
    auto layer = Layer::create();
    EXPECT_EQ(layer->getContentSize(), Size(480, 320));
    layer->setPosition(10, 20);
    // The position is the corner here. An ordinary node of this size with a centred anchor would
    // have its corner at (-230, -140).
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(10, 20));
    layer->setPosition(0, 0);
    layer->setScale(0.5f); // about the centre
    // Halving about (240, 160) leaves the corner half as far from it: 240 - 120 = 120 and 160 - 80
    // = 80.
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(120, 80));
    expectNear(layer->convertToWorldSpace(Vec2(240, 160)), Vec2(240, 160));
    // Anchor at the corner, as the game does to fit a screen of another shape.
    layer->setAnchorPoint(Vec2(0, 0));
    layer->setScaleX(800.0f / 480);
    layer->setScaleY(600.0f / 320);
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0));
    expectNear(layer->convertToWorldSpace(Vec2(480, 320)), Vec2(800, 600));
}

TEST_F(DirectorTest, ChildrenAreOrderedByZThenArrival) {
    auto parent = Node::create();
    auto a = Node::create(), b = Node::create(), c = Node::create(), d = Node::create();
    parent->addChild(a, 5);
    parent->addChild(b, -1);
    parent->addChild(c, 5);
    parent->addChild(d, 0);
    // Equal z values keep the order of adding, so a stays ahead of c.
    EXPECT_EQ(parent->getChildren(), (std::vector<Node*>{b.get(), d.get(), a.get(), c.get()}));
    parent->reorderChild(b.get(), 5); // re-ordered children count as arriving now
    EXPECT_EQ(parent->getChildren(), (std::vector<Node*>{d.get(), a.get(), c.get(), b.get()}));
}

TEST_F(DirectorTest, VisitDrawsNegativeZChildrenFirstAndSkipsInvisibleSubtrees) {
    std::vector<std::string> drawn;
    auto parent = makeRef<enginetest::DrawProbe>(&drawn, "parent");
    auto below = makeRef<enginetest::DrawProbe>(&drawn, "below");
    auto above = makeRef<enginetest::DrawProbe>(&drawn, "above");
    auto hidden = makeRef<enginetest::DrawProbe>(&drawn, "hidden");
    auto underHidden = makeRef<enginetest::DrawProbe>(&drawn, "underHidden");
    parent->addChild(above, 1);
    parent->addChild(below, -1);
    parent->addChild(hidden, 0);
    hidden->addChild(underHidden);
    // Only hidden is switched off; underHidden keeps its own visible flag, so its absence from the
    // list shows that the visit stops at the hidden parent.
    hidden->setVisible(false);
    Scene* scene = runScene();
    scene->addChild(parent);
    frames(1);
    EXPECT_EQ(drawn, (std::vector<std::string>{"below", "parent", "above"}));
}

TEST_F(DirectorTest, TagsSurviveAPlainAddAndFindChildren) {
    auto parent = Node::create();
    auto tagged = Node::create();
    tagged->setTag(111);
    // Adding without a tag argument must leave the earlier 111 alone, whereas the three-argument
    // call below sets the tag to 7.
    parent->addChild(tagged);
    EXPECT_EQ(parent->getChildByTag(111), tagged.get());
    auto other = Node::create();
    parent->addChild(other, 0, 7);
    EXPECT_EQ(parent->getChildByTag(7), other.get());
    parent->removeChildByTag(111);
    EXPECT_EQ(parent->getChildByTag(111), nullptr);
    // The local reference keeps the removed node alive, so its cleared parent pointer can still be
    // read.
    EXPECT_EQ(tagged->getParent(), nullptr);
}

TEST_F(DirectorTest, EnterAndExitFollowTheRunningScene) {
    Scene* scene = runScene();
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    // Having a parent is not enough to run: the state arrives when the parent joins the running
    // scene, and passes down to the child.
    EXPECT_FALSE(child->isRunning());
    scene->addChild(parent);
    EXPECT_TRUE(child->isRunning());
    parent->removeFromParent();
    EXPECT_FALSE(child->isRunning());
}

} // namespace
