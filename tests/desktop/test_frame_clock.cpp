// The pace of the window's game: whole frames of 1/60 s whatever the display does.
#include <gtest/gtest.h>

#include <vector>

#include "FrameClock.h"

namespace {

struct Pace {
    const char* name;
    double displayHz; // how often the loop wakes
    int wakeUps;
    int expectedFrames;
};

int framesOver(FrameClock& clock, double step, int wakeUps) {
    int frames = 0;
    for (int i = 0; i < wakeUps; ++i)
        frames += clock.advance(step);
    return frames;
}

} // namespace

class FrameClockPace : public ::testing::TestWithParam<Pace> {};

TEST_P(FrameClockPace, OneSecondOfWallClockIsSixtyFrames) {
    FrameClock clock(1.0 / 60);
    const Pace& p = GetParam();
    const int frames = framesOver(clock, 1.0 / p.displayHz, p.wakeUps);
    EXPECT_NEAR(frames, p.expectedFrames, 1) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Displays, FrameClockPace,
                         ::testing::Values(Pace{"60 Hz", 60, 60, 60}, Pace{"144 Hz", 144, 144, 60},
                                           Pace{"240 Hz", 240, 240, 60}, Pace{"30 Hz", 30, 30, 60},
                                           Pace{"75 Hz", 75, 75, 60}));

TEST(FrameClock, AStallCatchesUpAtMostTwoFramesAndDropsTheRest) {
    FrameClock clock(1.0 / 60);
    EXPECT_EQ(clock.advance(0.5), 2); // half a second lost: two frames, not thirty
    EXPECT_EQ(clock.advance(0), 0);   // nothing of the stall is still owed
    EXPECT_EQ(clock.advance(1.0 / 60), 1);
}

TEST(FrameClock, ASlightlyLateFrameRunsOnceAndTheNextStaysOnTime) {
    FrameClock clock(1.0 / 60);
    EXPECT_EQ(clock.advance(1.5 / 60), 1);
    EXPECT_EQ(clock.advance(0.5 / 60), 1); // the owed half frame completes one
    EXPECT_EQ(clock.advance(1.0 / 60), 1);
}

TEST(FrameClock, NoTimeNoFrameAndTheWaitShrinks) {
    FrameClock clock(1.0 / 60);
    EXPECT_EQ(clock.advance(0), 0);
    EXPECT_NEAR(clock.untilNextFrame(), 1.0 / 60, 1e-9);
    clock.advance(0.01);
    EXPECT_NEAR(clock.untilNextFrame(), 1.0 / 60 - 0.01, 1e-9);
    EXPECT_EQ(clock.advance(-5), 0); // a clock that went backwards adds nothing
}
