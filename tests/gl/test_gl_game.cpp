// The whole game drawn by the GL backend in-process: a race frame shows its sky and its
// shaded ground, and survives the drawing surface being re-created.
#include "GLFixture.h"
#include "GameHarness.h"
#include "app/AppEntry.h"
#include "race/GameScene.h"

using namespace engine;

namespace {

// Draws the current state again without advancing the game.
std::vector<uint8_t> drawnFrame(int& w, int& h) {
    Director::getInstance()->drawScene();
    return Director::getInstance()->getRenderer()->readFramebuffer(w, h);
}

}  // namespace

class GLGame : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The harness launches with the null renderer; the race is then drawn for real.
        HarnessOptions options;
        options.width = kSide * 10;  // 640 x 480 in the framebuffer below
        options.height = kSide * 7 + 32;
        ASSERT_TRUE(context_->resize(options.width, options.height));
        game_ = std::make_unique<GameHarness>(options);
        Director::getInstance()->setRenderer(renderer_.get());
    }
    void TearDown() override {
        game_.reset();  // the game's textures go back through the GL renderer
        GLFixture::TearDown();
    }
    std::unique_ptr<GameHarness> game_;
};

TEST_F(GLGame, RaceFrameShowsSkyAtTheTopAndDarkerGroundLowDown) {
    ASSERT_NE(game_->startRace(kGameModeJuice), nullptr);
    game_->advance(1);
    int w = 0, h = 0;
    std::vector<uint8_t> px = drawnFrame(w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    const Color4B sky = at(px, w, w / 2, h - 3);
    EXPECT_TRUE(near(sky, Color4B(10, 157, 253, 255), 12));
    // Hill ground in the middle of the screen, above the foreground: brownish, not sky.
    const Color4B ground = at(px, w, w / 2, h / 5);
    EXPECT_GT(ground.r, ground.b);
}

TEST_F(GLGame, SecondSurfaceCreationRedrawsTheSameRace) {
    ASSERT_NE(game_->startRace(kGameModeJuice), nullptr);
    int w = 0, h = 0;
    const std::vector<uint8_t> before = drawnFrame(w, h);

    // The phone drops its GL context; the host makes a new one and calls the entry again.
    context_.reset();
    std::string error;
    context_ = OffscreenContext::create(w, h, error);
    ASSERT_TRUE(context_) << error;
    morvassoSurfaceCreated(w, h);
    const std::vector<uint8_t> redrawn = drawnFrame(w, h);
    ASSERT_EQ(redrawn.size(), before.size());
    // Same state, new context: every texture, the hill render target included, is back.
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i)
        if (std::abs(int(before[i]) - int(redrawn[i])) > 2) ++differing;
    EXPECT_EQ(differing, 0u);
}
