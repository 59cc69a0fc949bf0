// A race as the window runs it (SDL_mixer sound, the log going to its file, drawing with
// the null renderer and with GL) allocates nothing on the heap in a steady frame: the car
// driving on, the engine sound looping, the camera moving, the score changing. Counted on
// the frame loop's thread: C++ allocations (operator new, replaced in this program) and,
// with the null renderer, every C allocation too (malloc, interposed), Box2D's included.
// With GL the driver's own C allocations (Mesa's, inside the draw calls) are its business,
// so there only C++ allocations count. Frames that rebuild the ground or change level are
// not steady and are left out, and so is the frame after a rebuild, whose physics step
// pairs the new ground with the car (Box2D may grow its pair buffer there).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>

#include "GLRenderer.h"
#include "GameHarness.h"
#include "LogFile.h"
#include "OffscreenContext.h"
#include "SdlAudioBackend.h"
#include "overlays/JoystickGeometry.h"
#include "race/GameScene.h"

namespace {
// Only the thread that counts (the frame loop's) is counted: the mixer's thread is SDL's.
thread_local bool tCounting = false;
thread_local long tMallocs = 0, tNews = 0;
} // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    if (tCounting)
        ++tMallocs;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    if (tCounting)
        ++tMallocs;
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    if (tCounting)
        ++tMallocs;
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
}

// The replacements pair malloc with free on purpose; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (tCounting)
        ++tNews;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

struct Drawing {
    const char* name;
    bool gl;
};

class SteadyRace : public ::testing::TestWithParam<Drawing> {};

TEST_P(SteadyRace, AFrameAllocatesNothing) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    HarnessOptions options;
    options.width = 800;
    options.height = 480;
    GameHarness game(options);

    std::string error;
    std::unique_ptr<engine::OffscreenContext> context;
    std::unique_ptr<engine::GLRenderer> gl;
    if (GetParam().gl) {
        context = engine::OffscreenContext::create(800, 480, error);
        if (!context)
            GTEST_SKIP() << "no offscreen GL context here: " << error;
        gl = std::make_unique<engine::GLRenderer>();
        ASSERT_TRUE(gl->init(error)) << error;
        engine::Director::getInstance()->setRenderer(gl.get());
    }
    std::shared_ptr<engine::AudioBackend> sound = SdlAudioBackend::open(error);
    if (!sound)
        GTEST_SKIP() << "no sound even with SDL's dummy driver: " << error;
    engine::AudioEngine::shared().setBackend(sound);
    char folder[] = "/tmp/morvasso-alloc-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    LogFile log;
    ASSERT_TRUE(log.open(folder, LogFile::kDefaultLimit, error)) << error;
    log.install();

    GameScene* race = game.startRace(kGameModeJuice);
    ASSERT_NE(race, nullptr);
    const JoystickGeometry stick = JoystickGeometry::forWindow(engine::Director::getInstance()->getWinSize());
    game.touch(stick.x, stick.centre);
    game.move(stick.x, stick.heightFor(2)); // a steady middle throttle, held
    game.advance(240);                      // the engine sound loops, every buffer has grown

    int steady = 0, allocating = 0;
    long allocations = 0;
    std::string where;
    bool afterRebuild = false;
    for (int frame = 0; frame < 600 && game.race(); ++frame) {
        GameScene* before = game.race();
        const int rebuilds = before->getTerrain().rebuildCount;
        tMallocs = tNews = 0;
        tCounting = true;
        game.advance(1);
        tCounting = false;
        const long made = GetParam().gl ? tNews : tMallocs;
        const bool rebuilt = game.race() != before || before->getTerrain().rebuildCount != rebuilds;
        const bool settling = afterRebuild;
        afterRebuild = rebuilt;
        if (rebuilt || settling)
            continue; // a new level or a rebuilt ground, or the step after it: not steady
        ++steady;
        if (made > 0) {
            ++allocating;
            allocations += made;
            if (where.size() < 200)
                where += " frame " + std::to_string(frame) + ": " + std::to_string(made) + ";";
        }
    }
    log.close();
    engine::Director::getInstance()->setRenderer(nullptr);
    std::filesystem::remove_all(folder);
    EXPECT_GT(steady, 300) << "the race should run on for most of the frames";
    EXPECT_EQ(allocations, 0) << allocating << " of " << steady << " steady frames allocated:" << where;
}

INSTANTIATE_TEST_SUITE_P(Drawings, SteadyRace, ::testing::Values(Drawing{"null", false}, Drawing{"gl", true}),
                         [](const ::testing::TestParamInfo<Drawing>& info) {
                             return std::string(info.param.name);
                         });
