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

} // namespace

class GLGame : public GLFixture {
  protected:
    void SetUp() override {
        GLFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The harness launches with the null renderer; the race is then drawn for real.
        HarnessOptions options;
        options.width = kSide * 10; // 640 x 480 in the framebuffer below
        options.height = kSide * 7 + 32;
        ASSERT_TRUE(context_->resize(options.width, options.height));
        game_ = std::make_unique<GameHarness>(options);
        Director::getInstance()->setRenderer(renderer_.get());
    }
    void TearDown() override {
        game_.reset(); // the game's textures go back through the GL renderer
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
        if (std::abs(int(before[i]) - int(redrawn[i])) > 2)
            ++differing;
    EXPECT_EQ(differing, 0u);
}

// The race's hill texture read back from the GPU: the level's ground image multiplied by
// the shading, full brightness in the top sixteenth under the surface (row 0 of the
// target), falling to 0.3 at the bottom row.
TEST_F(GLGame, HillTextureIsTheGroundImageShadedByDepth) {
    GameScene* race = game_->startRace(kGameModeJuice);
    ASSERT_NE(race, nullptr);
    ASSERT_TRUE(race->getTerrain().hillTexture);
    Texture2D* texture = race->getTerrain().hillTexture->getTexture();
    ASSERT_EQ(texture->getPixelsWide(), 128);
    const std::vector<uint8_t> shaded = renderer_->readTexturePixels(texture);
    ASSERT_EQ(shaded.size(), 128u * 128u * 4u);

    SpriteFrame* frame = SpriteFrameCache::shared().spriteFrameByName("game_level_1_texture.png");
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(frame->isRotated());
    const Rect r = frame->getRect();
    ASSERT_EQ(r.size, Size(128, 128));
    const std::vector<uint8_t>& sheet = frame->getTexture()->pixels(); // top row first
    const int sheetWidth = frame->getTexture()->getPixelsWide();

    // Brightness of target row y against the image row drawn there: the sprite stands
    // upright in the target, so its top image row lands on target row 127.
    auto ratio = [&](int y) {
        double got = 0, image = 0;
        const int imageRow = int(r.origin.y) + (127 - y);
        for (int x = 0; x < 128; ++x) {
            for (int c = 0; c < 3; ++c) {
                got += shaded[(size_t(y) * 128 + size_t(x)) * 4 + size_t(c)];
                image += sheet[(size_t(imageRow) * size_t(sheetWidth) + size_t(r.origin.x) + size_t(x)) * 4 +
                               size_t(c)];
            }
        }
        return image > 0 ? got / image : 0.0;
    };
    for (int y = 0; y < 8; ++y)
        EXPECT_NEAR(ratio(y), 1.0, 0.03) << "highlight row " << y;
    for (int y : {16, 32, 64, 96, 127})
        EXPECT_NEAR(ratio(y), 1.0 - 0.7 * y / 128.0, 0.03) << "depth row " << y;
    EXPECT_NEAR(ratio(127), 0.3, 0.02);
}
