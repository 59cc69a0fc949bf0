// The director's frame: scheduler, then a pending scene swap, then drawing; the fade
// through black frame by frame; and end, reset and the application start.
#include "EngineTestSupport.h"
#include "engine/Actions.h"
#include "engine/Layer.h"
#include "engine/Scene.h"

using namespace engine;
using enginetest::DirectorTest;
using enginetest::kFrame;
using enginetest::RecordingRenderer;

namespace {

// A scene that notes when it enters and leaves, and counts its frames while running.
class ProbeScene : public Scene {
  public:
    // The log is a plain pointer and is written to on exit as well, so it has to outlive the
    // scene's last onExit.
    explicit ProbeScene(std::vector<std::string>* log, std::string name)
        : log_(log), name_(std::move(name)) {}
    void onEnter() override {
        Scene::onEnter();
        log_->push_back(name_ + ":enter");
        // Started on each entry, so ticks counts the frames in which the scheduler served this
        // scene, not the frames drawn.
        schedule("tick", [this](float) { ++ticks; });
    }
    void onExit() override {
        // Noted before the base class does its part, the reverse of the order in onEnter.
        log_->push_back(name_ + ":exit");
        Scene::onExit();
    }
    int ticks = 0;

  private:
    std::vector<std::string>* log_;
    std::string name_;
};

TEST_F(DirectorTest, WindowSizeComesFromTheView) {
    // SetUp has cleared the view, so the director falls back to its default size here.
    EXPECT_EQ(director()->getWinSize(), Size(480, 320));
    View view;
    view.setFrameSize(800, 480);
    director()->setView(&view);
    EXPECT_EQ(director()->getWinSize(), Size(800, 480));
    EXPECT_EQ(Layer::create()->getContentSize(), Size(800, 480));
    // The director was given the address of a local, and TearDown does not clear the view. The
    // checks above are EXPECTs, so a failure among them still reaches this line.
    director()->setView(nullptr);
}

TEST_F(DirectorTest, FrameRunsSchedulerThenSwapThenDraw) {
    std::vector<std::string> order;
    auto first = makeRef<ProbeScene>(&order, "first");
    auto second = makeRef<ProbeScene>(&order, "second");
    director()->runWithScene(first);
    EXPECT_EQ(director()->getRunningScene(), first.get());
    // Takes itself off after one run, so a single "update" is noted. The swap it asks for must
    // wait until the scheduler is done, which the order below proves.
    first->schedule("swap", [&](float) {
        order.push_back("update");
        director()->replaceScene(second);
        first->unschedule("swap");
    });
    // The hook shows which scene is the running one by the time the frame has been drawn.
    director()->setPostDrawHook([&](Renderer&) {
        order.push_back(std::string("drawn with ") +
                        (director()->getRunningScene() == second.get() ? "second" : "first"));
    });
    frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"first:enter", "update", "first:exit", "second:enter",
                                               "drawn with second"}));
    EXPECT_EQ(second->ticks, 0); // entered after this frame's scheduler
    frames(1);
    EXPECT_EQ(second->ticks, 1);
    director()->reset(); // the scenes log into locals of this test
}

TEST_F(DirectorTest, FadeShowsTheNewSceneHalfWayAndEndsOnTime) {
    std::vector<std::string> log;
    auto oldScene = makeRef<ProbeScene>(&log, "old");
    auto newScene = makeRef<ProbeScene>(&log, "new");
    director()->runWithScene(oldScene);
    // 0.3 s is 18 frames, so the change from old scene to new is due on frame 9.
    auto fade = TransitionFade::create(0.3f, newScene.get());
    director()->replaceScene(fade);
    frames(1); // the fade takes over at the end of this frame
    ASSERT_EQ(director()->getRunningScene(), fade.get());
    EXPECT_EQ(fade->getOutScene(), oldScene.get());
    for (int frame = 1; frame <= 18; ++frame) {
        // Adds the frame number to a failure message, without which a failure in the loop could
        // not be placed.
        SCOPED_TRACE(frame);
        director()->mainLoop(kFrame);
        EXPECT_EQ(fade->isShowingInScene(), frame >= 9);
        EXPECT_EQ(oldScene->isRunning(), frame < 9);
        EXPECT_EQ(newScene->isRunning(), frame >= 9);
        // The fade and the probe scene are different classes derived from Scene, so the
        // conditional needs the cast to find a common pointer type.
        EXPECT_EQ(director()->getRunningScene(),
                  frame < 18 ? static_cast<Scene*>(fade.get()) : newScene.get());
    }
    // The new scene is entered once, half way. When it takes over from the fade on frame 18 it
    // must not be entered again.
    EXPECT_EQ(log, (std::vector<std::string>{"old:enter", "old:exit", "new:enter"}));
    const int ticksAtEnd = newScene->ticks;
    frames(2);
    EXPECT_EQ(newScene->ticks, ticksAtEnd + 2);
    EXPECT_EQ(fade->getReferenceCount(), 1u); // the director let go; only this test holds it
    director()->reset();
}

TEST_F(DirectorTest, FadeOverlayRisesToOpaqueThenFallsAway) {
    RecordingRenderer renderer;
    director()->setRenderer(&renderer);
    runScene();
    // The temporary scene reference ends with this statement, so the test relies on the fade
    // taking its own inside create.
    auto fade = TransitionFade::create(1.0f, Scene::create().get());
    director()->replaceScene(fade);
    frames(1);
    std::vector<int> alphas;
    for (int frame = 1; frame <= 60; ++frame) {
        director()->mainLoop(kFrame);
        // The fade has handed over on frame 60, so the loop collects the frames 1 to 59.
        if (director()->getRunningScene() != fade.get())
            break;
        // Both scenes are empty, so the one strip in the frame is the overlay; the renderer clears
        // its list at each beginFrame. An ASSERT is needed because the next line indexes the
        // strip.
        ASSERT_EQ(renderer.strips.size(), 1u);
        // The last vertex is the corner opposite the origin, so its position shows that the
        // overlay reaches the full window size.
        const Vertex& corner = renderer.strips[0].vertices[3];
        EXPECT_EQ(corner.x, 480);
        EXPECT_EQ(corner.y, 320);
        alphas.push_back(corner.color.a);
    }
    ASSERT_EQ(alphas.size(), 59u);
    // Index i belongs to frame i + 1, so 14, 29 and 44 are the frames 15, 30 and 45 of 60.
    EXPECT_NEAR(alphas[14], 128, 2); // a quarter of the way: half dark
    EXPECT_EQ(alphas[29], 255);      // half way: black
    EXPECT_NEAR(alphas[44], 128, 2); // three quarters: half dark again
    EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.begin() + 30));
    // Read backwards, the last 29 values (58 down to 30) must rise, which means they fall in time.
    // Equal neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rbegin() + 29));
}

TEST_F(DirectorTest, NoTouchesWhileAFadeRuns) {
    struct Counting : Layer {
        int began = 0;
        void touchesBegan(const TouchSet&) override { ++began; }
    };
    auto scene = Scene::create();
    auto layer = makeRef<Counting>();
    // The layer is made with makeRef and not with create, so init is called by hand.
    layer->init();
    layer->setTouchEnabled(true);
    scene->addChild(layer);
    director()->runWithScene(TransitionFade::create(0.5f, scene.get()));
    // The fade is started with runWithScene and needs no frame to take over. This frame and the 29
    // in the loop make up its 30 frames.
    frames(1);
    for (int i = 0; i < 29; ++i) {
        // Each touch has a fresh id and is ended in the same round, so none is still down when
        // touch 99 begins.
        director()->handleTouchesBegan({i}, {Vec2(10, 10)});
        director()->handleTouchesEnded({i}, {Vec2(10, 10)});
        frames(1);
    }
    EXPECT_EQ(layer->began, 0);
    EXPECT_EQ(director()->getRunningScene(), scene.get());
    // The check that a touch now arrives gives the zero above its meaning: the layer can receive
    // touches, and the fade held them back.
    director()->handleTouchesBegan({99}, {Vec2(10, 10)});
    EXPECT_EQ(layer->began, 1);
}

// A fade of 18 frames changes scenes on frame 9, so 3 frames in lies before the change and 12
// after it.
struct AbandonCase {
    const char* name;
    int framesIntoFade;
    bool replaceWithFade;
};

class FadeAbandoned : public DirectorTest, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(FadeAbandoned, ReplacingARunningFadeLeavesOneSceneEntered) {
    std::vector<std::string> log;
    const long before = Ref::liveCount();
    {
        auto a = makeRef<ProbeScene>(&log, "a");
        auto b = makeRef<ProbeScene>(&log, "b");
        auto c = makeRef<ProbeScene>(&log, "c");
        director()->runWithScene(a);
        director()->replaceScene(TransitionFade::create(0.3f, b.get()));
        // The extra frame is the one in which the fade takes over.
        frames(1 + GetParam().framesIntoFade);
        if (GetParam().replaceWithFade)
            director()->replaceScene(TransitionFade::create(0.3f, c.get()));
        else
            director()->replaceScene(c);
        // Enough for the takeover frame and all 18 frames of a second fade.
        frames(30);
        EXPECT_EQ(director()->getRunningScene(), c.get());
        EXPECT_TRUE(c->isRunning());
        EXPECT_FALSE(a->isRunning());
        EXPECT_FALSE(b->isRunning());
        const int ticks = c->ticks;
        frames(1);
        EXPECT_EQ(c->ticks, ticks + 1);
        // Makes the director let go while the log still exists; c notes its exit here, which the
        // count of exits below needs.
        director()->reset();
    }
    EXPECT_EQ(Ref::liveCount(), before);
    // Every enter has its exit.
    for (const char* name : {"a", "b", "c"}) {
        // Equal counts include zero: when the fade is dropped in its first half, b is not entered
        // and must not be exited.
        const auto enters = std::count(log.begin(), log.end(), std::string(name) + ":enter");
        const auto exits = std::count(log.begin(), log.end(), std::string(name) + ":exit");
        EXPECT_EQ(enters, exits) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, FadeAbandoned,
    ::testing::Values(AbandonCase{"firstHalfPlain", 3, false}, AbandonCase{"secondHalfPlain", 12, false},
                      AbandonCase{"firstHalfByFade", 3, true}, AbandonCase{"secondHalfByFade", 12, true}),
    [](const ::testing::TestParamInfo<AbandonCase>& info) { return std::string(info.param.name); });

TEST_F(DirectorTest, EndStopsTheLoopAndReleasesTheScene) {
    const long before = Ref::liveCount();
    {
        // The block drops the test's reference, so the count after end() shows whether the
        // director released its own.
        auto scene = Scene::create();
        director()->runWithScene(scene);
    }
    director()->end();
    EXPECT_TRUE(director()->isEnded());
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    EXPECT_EQ(Ref::liveCount(), before);
    const unsigned long drawn = director()->getTotalFrames();
    // The loop may still be called after the end, but these calls must not count as frames.
    frames(3);
    EXPECT_EQ(director()->getTotalFrames(), drawn);
    director()->reset();
    EXPECT_FALSE(director()->isEnded());
}

TEST_F(DirectorTest, ResetDropsScenesSchedulesAndFlags) {
    Scene* scene = runScene();
    int calls = 0;
    director()->getScheduler()->scheduleGlobal("g", [&](float) { ++calls; });
    scene->schedule("s", [&](float) { ++calls; });
    // No frame runs after this, so the scene is still waiting when reset comes, and getNextScene
    // can show that it was dropped.
    director()->replaceScene(Scene::create());
    director()->pause();
    director()->reset();
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    EXPECT_EQ(director()->getNextScene(), nullptr);
    // Matters for the check on calls too: a director left paused might also make no calls, with
    // the schedules still in place.
    EXPECT_FALSE(director()->isPaused());
    frames(2);
    EXPECT_EQ(calls, 0);
}

TEST_F(DirectorTest, FrameDrawsThroughTheRendererOnce) {
    RecordingRenderer renderer;
    director()->setRenderer(&renderer);
    Scene* scene = runScene();
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));
    int hooks = 0;
    director()->setPostDrawHook([&](Renderer& r) {
        ++hooks;
        EXPECT_EQ(&r, &renderer);
        // One colour layer gives one draw call; the scene itself adds none.
        EXPECT_EQ(r.lastFrameStats().drawCalls, 1u);
    });
    frames(2);
    EXPECT_EQ(hooks, 2);
}

class CountingApp : public Application {
  public:
    std::vector<std::string> calls;
    bool initInstance() override {
        calls.push_back("init");
        return true;
    }
    bool applicationDidFinishLaunching() override {
        calls.push_back("launch");
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

TEST(ApplicationRun, AsksInitThenLaunches) {
    {
        // The block ends the app's life before the last check, which expects shared() to be null
        // again.
        CountingApp app;
        EXPECT_EQ(Application::shared(), &app);
        EXPECT_TRUE(app.run());
        EXPECT_EQ(app.calls, (std::vector<std::string>{"init", "launch"}));
    }
    EXPECT_EQ(Application::shared(), nullptr);
}

} // namespace
