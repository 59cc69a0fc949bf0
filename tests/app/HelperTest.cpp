// The pickup hit test and the delayed call.
#include <gtest/gtest.h>

#include "app/Helper.h"

namespace {

struct PointCase {
    const char* name;
    float x, y;
    bool inside;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const PointCase& c, std::ostream* os) {
    *os << c.name;
}

class PointInRect : public ::testing::TestWithParam<PointCase> {};

// The test is strict on all four sides: 10.01 and 59.99 count as inside, while 10, 40, 20 and 60
// do not.
TEST_P(PointInRect, BordersAreOutside) {
    const engine::Rect r(10, 20, 30, 40); // x 10..40, y 20..60
    EXPECT_EQ(Helper::pointIsInRect(engine::Point(GetParam().x, GetParam().y), r), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointInRect,
    ::testing::Values(PointCase{"centre", 25, 40, true},
                      PointCase{"just_inside_corner", 10.01f, 59.99f, true},
                      PointCase{"left_border", 10, 40, false}, PointCase{"right_border", 40, 40, false},
                      PointCase{"bottom_border", 25, 20, false}, PointCase{"top_border", 25, 60, false},
                      PointCase{"corner", 10, 20, false}, PointCase{"left_of_it", 5, 40, false},
                      PointCase{"above_it", 25, 61, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With zero width and height the point (5, 5) lies on every border at once, so the strict
// comparison has to reject it.
TEST(PointInRectEmpty, NothingIsInsideAnEmptyRect) {
    EXPECT_FALSE(Helper::pointIsInRect(engine::Point(5, 5), engine::Rect(5, 5, 0, 0)));
}

class DelayedCall : public ::testing::Test {
  protected:
    void SetUp() override {
        // The director is one shared instance, so it is reset before and after each test to keep
        // one test's scene and actions out of the next.
        director->reset();
        scene = engine::Scene::create();
        node = engine::Node::create();
        scene->addChild(node);
        director->runWithScene(scene);
    }
    void TearDown() override { director->reset(); }
    // Advances the clock by n steps of 1/60 s without waiting in real time.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            director->mainLoop(1.0f / 60);
    }
    engine::Director* director = engine::Director::getInstance();
    engine::RefPtr<engine::Scene> scene;
    engine::RefPtr<engine::Node> node;
};

TEST_F(DelayedCall, RunsOnceAfterTheDelayOnTheTargetsClock) {
    int calls = 0;
    node->runAction(Helper::actionWithTarget(
        node.get(), [&] { ++calls; }, 0.5f));
    // 25 frames are about 0.42 s, short of the 0.5 s delay; the next 10 bring it to about 0.58 s.
    frames(25);
    EXPECT_EQ(calls, 0) << "not before half a second";
    frames(10);
    EXPECT_EQ(calls, 1);
    frames(120);
    EXPECT_EQ(calls, 1) << "only once";
}

TEST_F(DelayedCall, WaitsWhileTheTargetIsPaused) {
    int calls = 0;
    node->runAction(Helper::actionWithTarget(
        node.get(), [&] { ++calls; }, 0.2f));
    // The 60 paused frames last a full second, five times the delay. After resuming, 20 frames
    // give 0.33 s, enough for the 0.2 s delay to run out.
    node->pauseSchedulerAndActions();
    frames(60);
    EXPECT_EQ(calls, 0);
    node->resumeSchedulerAndActions();
    frames(20);
    EXPECT_EQ(calls, 1);
}

} // namespace
