// Action timing at 1/60 s frames (the frame each one ends on, exact final values, time
// carried between the parts of a sequence) and actions that tear down their own node.
#include "EngineTestSupport.h"
#include "engine/Actions.h"
#include "engine/Scene.h"

using namespace engine;
using enginetest::DirectorTest;
using enginetest::kFrame;

namespace {

// Runs frames until the node has no action left; returns that frame (0 if never).
int framesUntilIdle(Node* node, int limit) {
    // The step comes before the check, so the result equals the number of frames run: an action
    // that ends in its first step gives 1. That leaves 0 free to mean "not within the limit".
    for (int frame = 1; frame <= limit; ++frame) {
        Director::getInstance()->mainLoop(kFrame);
        if (node->getNumberOfRunningActions() == 0)
            return frame;
    }
    return 0;
}

// Holds a factory and not a finished action, so the action is built inside the test body, after
// SetUp has cleaned the director.
struct EndCase {
    const char* name;
    std::function<RefPtr<Action>()> make;
    int endFrame;
};

class ActionEnd : public DirectorTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ActionEnd, FinishesOnExpectedFrame) {
    Scene* scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    node->runAction(GetParam().make());
    // The limit of 400 is well above the longest case, 120 frames, so a late action reports its
    // real frame and not 0.
    EXPECT_EQ(framesUntilIdle(node.get(), 400), GetParam().endFrame);
}

RefPtr<FiniteTimeAction> delay(float s) {
    return DelayTime::create(s);
}

// The expected frame is the total time multiplied by 60: a repeat of three quarters is 0.75 s, so
// 45, and a spawn counts its longest part, 1 s, so 60. The names become part of the test names, so
// they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Frames, ActionEnd,
    ::testing::Values(
        EndCase{"delayOneSecond", [] { return RefPtr<Action>(DelayTime::create(1.0f)); }, 60},
        EndCase{"callFuncRunsOnFirstFrame", [] { return RefPtr<Action>(CallFunc::create([] {})); }, 1},
        EndCase{"sequenceOfQuarters",
                [] {
                    return RefPtr<Action>(Sequence::create({delay(0.25f), delay(0.25f)}));
                },
                30},
        EndCase{"spawnTakesTheLongest",
                [] {
                    return RefPtr<Action>(Spawn::create({delay(0.5f), delay(1.0f)}));
                },
                60},
        EndCase{"repeatThreeTimes", [] { return RefPtr<Action>(Repeat::create(delay(0.25f), 3)); }, 45},
        EndCase{"moveForTwoSeconds", [] { return RefPtr<Action>(MoveTo::create(2.0f, Vec2(5, 5))); }, 120},
        EndCase{
            "thirdsAddUp",
            [] {
                // A third of a second has no exact float value. Each part should take 20 frames,
                // and a rounding error that cost a frame at a joint would give 61 or more.
                return RefPtr<Action>(Sequence::create({delay(1 / 3.0f), delay(1 / 3.0f), delay(1 / 3.0f)}));
            },
            60}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(DirectorTest, DelayThenCallFiresOnFrameSixty) {
    Scene* scene = runScene();
    // frame is declared here, outside the loop, so that the callback can read the current number
    // through its reference. firedOn stays 0 if the call never comes.
    int firedOn = 0, frame = 0;
    scene->runAction(Sequence::create({DelayTime::create(1.0f), CallFunc::create([&] { firedOn = frame; })}));
    // Ten frames beyond the expected one let a late call show its actual frame.
    for (frame = 1; frame <= 70; ++frame)
        director()->mainLoop(kFrame);
    EXPECT_EQ(firedOn, 60);
}

TEST_F(DirectorTest, IntervalActionsEndOnExactValues) {
    Scene* scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    node->setPosition(10, 10);
    node->setOpacity(0);
    // From 350 to 10 the short way is 20 degrees upwards, which passes 360 half way. The end value
    // must still read 10, not 370.
    node->setRotation(350);
    node->runAction(Spawn::create({MoveTo::create(0.7f, Vec2(123.25f, -4.5f)), FadeTo::create(0.7f, 200),
                                   ScaleTo::create(0.7f, 1.5f, 0.25f), RotateTo::create(0.7f, 10)}));
    // 0.7 s is 42 frames, so 21 of them are half the time: x has covered half of 113.25 and stands
    // near 66.6.
    frames(21); // half way
    EXPECT_NEAR(node->getPositionX(), 10 + (123.25f - 10) * 0.5f, 0.5f);
    EXPECT_NEAR(node->getOpacity(), 100, 2);
    EXPECT_NEAR(node->getRotation(), 360, 0.5f); // the short way round, through 360
    frames(21);
    // These comparisons are exact on purpose. A final value built by adding up frame steps could
    // miss by a rounding error, so the last step has to land on the target itself.
    EXPECT_EQ(node->getPosition(), Vec2(123.25f, -4.5f));
    EXPECT_EQ(node->getOpacity(), 200);
    EXPECT_EQ(node->getScaleX(), 1.5f);
    EXPECT_EQ(node->getScaleY(), 0.25f);
    EXPECT_EQ(node->getRotation(), 10);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(DirectorTest, LeftoverTimeCarriesIntoTheNextPart) {
    Scene* scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    node->runAction(Sequence::create({MoveBy::create(0.1f, Vec2(10, 0)), MoveBy::create(0.1f, Vec2(10, 0))}));
    // One long frame of 0.15 s uses up the first move (10) and leaves 0.05 s, half of the second
    // move (5). If the leftover were dropped, x would stop at 10.
    director()->mainLoop(0.15f);
    EXPECT_NEAR(node->getPositionX(), 15, 1e-3);
    director()->mainLoop(0.05f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 20);
}

TEST_F(DirectorTest, RepeatForeverKeepsItsRhythm) {
    Scene* scene = runScene();
    int calls = 0;
    scene->runAction(RepeatForever::create(
        Sequence::create({DelayTime::create(0.5f), CallFunc::create([&] { ++calls; })})));
    // One round is 30 frames, so the calls fall on frames 30, 60, 90 and 120. A round that lost
    // one frame each time would take 31 and reach only three calls.
    frames(120);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(scene->getNumberOfRunningActions(), 1u);
}

TEST_F(DirectorTest, PausedNodeHoldsItsActions) {
    Scene* scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    // The speed is one unit per frame, so x is 30 here. The 100 paused frames must add nothing,
    // and the last 30 then end exactly on 60.
    frames(30);
    node->pauseSchedulerAndActions();
    frames(100);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
    node->resumeSchedulerAndActions();
    frames(30);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60);
}

TEST_F(DirectorTest, CloneRunsIndependentlyOnAnotherNode) {
    Scene* scene = runScene();
    auto a = Node::create(), b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    auto original = Sequence::create({MoveBy::create(0.5f, Vec2(10, 0)), MoveBy::create(0.5f, Vec2(0, 10))});
    a->runAction(original);
    frames(30);
    // The original is half played at this point, with a at (10, 0). The clone has to start from
    // the beginning, so after 30 more frames b has done the sideways move alone while a has
    // finished both.
    b->runAction(original->clone());
    frames(30);
    EXPECT_EQ(a->getPosition(), Vec2(10, 10));
    EXPECT_NEAR(b->getPositionX(), 10, 1e-4);
    EXPECT_NEAR(b->getPositionY(), 0, 1e-4);
    frames(30);
    EXPECT_EQ(b->getPosition(), Vec2(10, 10));
}

TEST_F(DirectorTest, StopActionTakesItOffTheNode) {
    Scene* scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    auto move = MoveBy::create(1.0f, Vec2(60, 0));
    node->runAction(move);
    frames(10);
    // The test keeps its own reference in move, because stopAction needs the very object that was
    // started. Ten frames at one unit each explain the 10 below.
    node->stopAction(move.get());
    frames(10);
    EXPECT_NEAR(node->getPositionX(), 10, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(DirectorTest, CallFuncMayRemoveItsOwnNodeMidSequence) {
    Scene* scene = runScene();
    // Counted after the scene is running, so the scene's own objects are in both counts and cancel
    // out.
    const long before = Ref::liveCount();
    {
        // The inner block drops the test's reference, so removeFromParent can let go of the node
        // while its own action is being stepped. The callback captures a raw pointer to avoid
        // adding a reference that would keep the node alive.
        auto node = Node::create();
        scene->addChild(node);
        Node* raw = node.get();
        node->runAction(Sequence::create(
            {CallFunc::create([raw] { raw->removeFromParent(); }), MoveBy::create(0.5f, Vec2(10, 0))}));
    }
    // The move would take 30 frames, so 40 leave time for it to end if it wrongly went on.
    frames(40);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(Ref::liveCount(), before);
}

TEST_F(DirectorTest, NodeRemovedByAnEarlierActionIsNotStepped) {
    Scene* scene = runScene();
    auto remover = Node::create(), victim = Node::create();
    scene->addChild(remover);
    scene->addChild(victim);
    // The remover is added and started first, so its call is expected before the victim's first
    // step. A single step of the victim would already show as x = 1.
    remover->runAction(CallFunc::create([&] { victim->removeFromParent(); }));
    victim->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(5);
    EXPECT_EQ(victim->getPosition(), Vec2(0, 0));
    EXPECT_EQ(victim->getNumberOfRunningActions(), 0u);
}

TEST_F(DirectorTest, CallFuncMayReplaceTheScene) {
    Scene* first = runScene();
    auto second = Scene::create();
    first->runAction(Sequence::create({DelayTime::create(0.1f),
                                       CallFunc::create([&] { director()->replaceScene(second); }),
                                       MoveBy::create(1.0f, Vec2(5, 5))}));
    // 0.1 s is 6 frames: the call asks for the new scene on the sixth, and the swap takes place in
    // that same frame.
    frames(6);
    EXPECT_EQ(director()->getRunningScene(), second.get());
    // The old sequence still had a move to do, so a few more frames check that nothing left over
    // from the first scene causes trouble.
    frames(5);
}

} // namespace

// Whatever starts a delayed call during a frame's update (a schedule such as the race's
// tick, or another action's call), a delay of N frames' worth of seconds fires N whole
// frames later: the frame that started it has already had its time.
struct StartedDuringUpdateCase {
    const char* name;
    bool fromAction; // else from a schedule
    bool asSchedule; // the delayed call is a one-shot schedule, else an action
    int frames;
};

class StartedDuringUpdate : public DirectorTest,
                            public ::testing::WithParamInterface<StartedDuringUpdateCase> {};

TEST_P(StartedDuringUpdate, FiresAfterWholeFrames) {
    // The copy c, like the other locals, lives until the end of the test, which the callbacks rely
    // on as they capture by reference.
    const StartedDuringUpdateCase c = GetParam();
    Scene* scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    int frame = 0, startedOn = 0, firedOn = 0;
    const float seconds = c.frames / 60.0f;
    const auto start = [&] {
        startedOn = frame;
        if (c.asSchedule)
            node->schedule(
                "late", [&](float) { firedOn = frame; }, seconds, 0);
        else
            node->runAction(
                Sequence::create({DelayTime::create(seconds), CallFunc::create([&] { firedOn = frame; })}));
    };
    if (c.fromAction) {
        // The delay of 5/60 s makes the action call start on frame 5, the same frame the schedule
        // below waits for, so one expectation serves both.
        scene->runAction(Sequence::create({DelayTime::create(5 / 60.0f), CallFunc::create(start)}));
    } else {
        scene->schedule("tick", [&](float) {
            // The tick repeats every frame; the check makes it start the delayed call once.
            if (frame == 5)
                start();
        });
    }
    for (frame = 1; frame <= c.frames + 20; ++frame)
        director()->mainLoop(kFrame);
    EXPECT_EQ(startedOn, 5);
    // With 60 frames the call must come on frame 65. Coming on 64 would mean that the starting
    // frame was counted as part of the delay.
    EXPECT_EQ(firedOn, startedOn + c.frames);
}

// The one-frame case has the least room for error: started on 5, it must fire on 6 and not at
// once. The 300-frame case gives float rounding time to build up.
INSTANTIATE_TEST_SUITE_P(
    Starters, StartedDuringUpdate,
    ::testing::Values(StartedDuringUpdateCase{"schedule_starts_action_1", false, false, 1},
                      StartedDuringUpdateCase{"schedule_starts_action_60", false, false, 60},
                      StartedDuringUpdateCase{"schedule_starts_action_300", false, false, 300},
                      StartedDuringUpdateCase{"action_starts_action_60", true, false, 60},
                      StartedDuringUpdateCase{"schedule_starts_schedule_60", false, true, 60},
                      StartedDuringUpdateCase{"action_starts_schedule_60", true, true, 60}),
    [](const auto& info) { return std::string(info.param.name); });
