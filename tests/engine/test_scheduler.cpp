// Schedule timing at the fixed 1/60 s frame: which frames call back, with what dt, and
// how pausing a node or the director holds them.
#include <memory>

#include "EngineTestSupport.h"
#include "engine/Scene.h"

using namespace engine;
using enginetest::DirectorTest;
using enginetest::kFrame;

namespace {

// Steps the director by fixed frames and records when scheduled callbacks run, how often, and with
// what time step. The timing table gives interval, repeat and delay in, and the exact frame
// numbers out. The remaining tests change the conditions around a schedule: a node outside the
// scene, a pause, a removal, or a callback that edits the schedules while they are being run. A
// node's schedule is looked up by its string key, while global schedules belong to the scheduler
// itself.
struct ScheduleCase {
    const char* name;
    float interval;
    unsigned repeat;
    float delay;
    int framesRun;
    std::vector<int> expectedFrames;
};

class ScheduleTiming : public DirectorTest, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(ScheduleTiming, CallsOnExpectedFrames) {
    const ScheduleCase& c = GetParam();
    Scene* scene = runScene();
    // Shared with the callback by reference, so the callback records the number of the frame being
    // run. It must be declared outside the loop for that.
    int frame = 0;
    std::vector<int> called;
    scene->schedule(
        "probe", [&](float) { called.push_back(frame); }, c.interval, c.repeat, c.delay);
    for (frame = 1; frame <= c.framesRun; ++frame)
        director()->mainLoop(kFrame);
    EXPECT_EQ(called, c.expectedFrames);
}

const unsigned kForever = Scheduler::kRepeatForever;

// Seconds times 60 give the frames. With a delay of 0.25 and an interval of 1, the first call
// falls on frame 15 and the next on 75 and 135. The repeat count is the number of calls after the
// first, so 2 gives three; running 300 frames would expose a fourth at 240. An interval of 0 means
// every frame once the delay is over.
INSTANTIATE_TEST_SUITE_P(
    Frames, ScheduleTiming,
    ::testing::Values(ScheduleCase{"everyFrame", 0, kForever, 0, 4, {1, 2, 3, 4}},
                      ScheduleCase{"oneSecond", 1.0f, kForever, 0, 180, {60, 120, 180}},
                      ScheduleCase{"halfSecond", 0.5f, kForever, 0, 95, {30, 60, 90}},
                      ScheduleCase{"repeatTwiceMeansThreeCalls", 1.0f, 2, 0, 300, {60, 120, 180}},
                      ScheduleCase{"delayThenInterval", 1.0f, kForever, 0.25f, 140, {15, 75, 135}},
                      ScheduleCase{"delayedOnce", 0, 0, 0.5f, 90, {30}},
                      ScheduleCase{"delayedEveryFrame", 0, kForever, 0.05f, 5, {3, 4, 5}}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

TEST_F(DirectorTest, CallbackReceivesTimeSinceItsPreviousCall) {
    Scene* scene = runScene();
    std::vector<float> received;
    scene->schedule(
        "probe", [&](float dt) { received.push_back(dt); }, 0.5f);
    frames(60);
    ASSERT_EQ(received.size(), 2u);
    // The callback gets the half second built up since its last call, not the 1/60 s of the frame
    // that triggered it.
    EXPECT_NEAR(received[0], 0.5f, 1e-4);
    EXPECT_NEAR(received[1], 0.5f, 1e-4);
}

TEST_F(DirectorTest, LongFramesCatchUpWithoutDrift) {
    Scene* scene = runScene();
    int calls = 0;
    scene->schedule(
        "probe", [&](float) { ++calls; }, 0.25f);
    frames(3, 0.6f); // 1.8 s of time: seven quarter seconds have passed
    // The total reaches 0.6, 1.2 and 1.8 s, so 2, 4 and then 7 calls are due. One frame may
    // therefore call back several times, and the remainder carries over.
    EXPECT_EQ(calls, 7);
}

TEST_F(DirectorTest, ReschedulingChangesOnlyTheInterval) {
    Scene* scene = runScene();
    int first = 0, second = 0;
    scene->schedule(
        "probe", [&](float) { ++first; }, 1.0f);
    // Using a key already in use keeps the first callback and takes over only the new interval, so
    // first runs twice in the second and this lambda not at all.
    scene->schedule(
        "probe", [&](float) { ++second; }, 0.5f);
    frames(60);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST_F(DirectorTest, SchedulesWaitUntilTheirNodeJoinsTheRunningScene) {
    Scene* scene = runScene();
    auto node = Node::create();
    int calls = 0;
    node->schedule("probe", [&](float) { ++calls; });
    frames(3);
    EXPECT_EQ(calls, 0);
    scene->addChild(node);
    frames(3);
    EXPECT_EQ(calls, 3);
    node->removeFromParent(false); // leaves without cleanup: held, not dropped
    frames(3);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(node->isScheduled("probe"));
}

TEST_F(DirectorTest, PausedNodeHoldsOnlyItsOwnSchedules) {
    Scene* scene = runScene();
    auto paused = Node::create();
    auto child = Node::create();
    scene->addChild(paused);
    paused->addChild(child);
    int pausedCalls = 0, childCalls = 0;
    paused->schedule(
        "probe", [&](float) { ++pausedCalls; }, 0.5f);
    child->schedule("probe", [&](float) { ++childCalls; });
    // The pause does not reach the child, whose schedule runs on through all 60 frames.
    paused->pauseSchedulerAndActions();
    frames(60);
    EXPECT_EQ(pausedCalls, 0);
    EXPECT_EQ(childCalls, 60);
    paused->resumeSchedulerAndActions();
    // Thirty frames make exactly one interval. Had the paused second been counted, more than one
    // call would be due.
    frames(30);
    EXPECT_EQ(pausedCalls, 1); // the paused time did not count
}

TEST_F(DirectorTest, PausedDirectorStopsSchedulesButKeepsDrawing) {
    Scene* scene = runScene();
    int nodeCalls = 0, globalCalls = 0;
    scene->schedule("probe", [&](float) { ++nodeCalls; });
    director()->getScheduler()->scheduleGlobal("global", [&](float) { ++globalCalls; });
    director()->pause();
    const unsigned long drawnBefore = director()->getTotalFrames();
    frames(10);
    EXPECT_EQ(nodeCalls, 0);
    EXPECT_EQ(globalCalls, 0);
    // Frames are still counted while paused, but total time stands still.
    EXPECT_EQ(director()->getTotalFrames(), drawnBefore + 10);
    EXPECT_DOUBLE_EQ(director()->getTotalTime(), 0.0);
    director()->resume();
    frames(2);
    EXPECT_EQ(nodeCalls, 2);
    EXPECT_EQ(globalCalls, 2);
}

TEST_F(DirectorTest, GlobalSchedulesRunWhileEveryNodeIsPaused) {
    Scene* scene = runScene();
    // A global schedule has no node to be paused with, so pausing the scene leaves it running.
    scene->pauseSchedulerAndActions();
    int calls = 0;
    director()->getScheduler()->scheduleGlobal(
        "global", [&](float) { ++calls; }, 0.5f);
    frames(60);
    EXPECT_EQ(calls, 2);
    director()->getScheduler()->unscheduleGlobal("global");
    frames(60);
    EXPECT_EQ(calls, 2);
}

TEST_F(DirectorTest, CallbackMayUnscheduleItselfAndAddAnother) {
    Scene* scene = runScene();
    int once = 0, added = 0;
    scene->schedule("once", [&](float) {
        ++once;
        // The lambda still reads scene after dropping its own key, so the scheduler must keep a
        // running callback alive until it returns.
        scene->unschedule("once");
        scene->schedule("added", [&](float) { ++added; });
    });
    frames(1);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(added, 0); // added during the frame: runs from the next one
    frames(2);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(added, 2);
    EXPECT_FALSE(scene->isScheduled("once"));
}

TEST_F(DirectorTest, NodeRemovedEarlierInTheFrameIsNotCalled) {
    Scene* scene = runScene();
    auto victim = Node::create();
    scene->addChild(victim);
    int victimCalls = 0;
    // A raw pointer is captured because a counted one would keep the victim alive and defeat the
    // test. With the local reference reset below, removal by the scene destroys the node before
    // its own schedule comes up in that frame.
    Node* raw = victim.get();
    scene->schedule("remover", [&, raw](float) { scene->removeChild(raw); });
    victim->schedule("probe", [&](float) { ++victimCalls; });
    victim.reset(); // the scene holds the only reference now
    frames(3);
    EXPECT_EQ(victimCalls, 0);
}

TEST_F(DirectorTest, RemoveChildWithCleanupDropsTheSubtreeSchedules) {
    Scene* scene = runScene();
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    child->schedule("probe", [](float) {});
    scene->removeChild(parent.get(), true);
    // Cleanup must reach below the removed node, as the schedule sits on its child. The local
    // reference lets the child be queried afterwards.
    EXPECT_FALSE(child->isScheduled("probe"));
}

} // namespace
