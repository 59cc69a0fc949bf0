// The ghost as the GL backend draws it: its pixels are there, see-through (between the
// scene behind it and the same car drawn solid), and it adds at most one draw call.
#include <fstream>

#include "GLFixture.h"
#include "GameHarness.h"
#include "ghost/GhostCar.h"
#include "ghost/GhostFile.h"
#include "ghost/GhostRun.h"
#include "race/GameScene.h"

using namespace engine;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<uint8_t> drawnFrame(unsigned& drawCalls) {
    Director::getInstance()->drawScene();
    drawCalls = Director::getInstance()->getRenderer()->lastFrameStats().drawCalls;
    int w = 0, h = 0;
    std::vector<uint8_t> px = Director::getInstance()->getRenderer()->readFramebuffer(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    return px;
}

// A run whose car hangs still in the sky ahead of the start, where nothing else is drawn;
// its wheels are apart from the chassis so that no part overlaps another.
GhostTrack carInTheSky() {
    GhostTrack t;
    t.version = GhostFile::gameVersion();
    t.mode = kGameModeJuice;
    t.width = kWidth;
    t.height = kHeight;
    GhostFrame f;
    f.chassis = {kWidth * 0.4f, kHeight * 0.8f, 0};
    f.backWheel = {f.chassis.x - 120, f.chassis.y, 0};
    f.frontWheel = {f.chassis.x + 120, f.chassis.y, 0};
    t.levels.push_back(std::vector<GhostFrame>(30, f));
    return t;
}

} // namespace

class GLGhost : public GLFixture {
  protected:
    void SetUp() override {
        GLFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        HarnessOptions options;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(context_->resize(kWidth, kHeight));
        game_ = std::make_unique<GameHarness>(options);
        Director::getInstance()->setRenderer(renderer_.get());
    }
    void TearDown() override {
        game_.reset();
        GLFixture::TearDown();
    }
    std::unique_ptr<GameHarness> game_;
};

TEST_F(GLGhost, TheGhostIsDrawnSeeThroughInOneBatchWithTheCar) {
    {
        std::string error;
        ASSERT_TRUE(GhostFile::save(
            carInTheSky(), game_->dataDir() + "/" + GhostFile::fileName(kGameModeJuice, kWidth, kHeight),
            error))
            << error;
    }
    GameScene* race = game_->startRace(kGameModeJuice);
    ASSERT_NE(race, nullptr);
    game_->advance(2);
    GhostCar* ghost = race->getGhostRun()->ghost();
    ASSERT_NE(ghost, nullptr);

    // The chassis's rectangle on screen.
    Sprite* chassis = ghost->chassis();
    const AffineTransform toWorld = chassis->nodeToWorldTransform();
    const Size size = chassis->getContentSize();
    const Vec2 a = toWorld.apply(Vec2(0, 0)), b = toWorld.apply(Vec2(size.width, size.height));
    const int x0 = int(std::min(a.x, b.x)) + 1, x1 = int(std::max(a.x, b.x)) - 1;
    const int y0 = int(std::min(a.y, b.y)) + 1, y1 = int(std::max(a.y, b.y)) - 1;
    ASSERT_GT(x1 - x0, 10);
    ASSERT_GT(y1 - y0, 5);
    ASSERT_TRUE(x0 >= 0 && x1 < kWidth && y0 >= 0 && y1 < kHeight);

    unsigned callsWith = 0, callsWithout = 0, callsSolid = 0;
    const std::vector<uint8_t> with = drawnFrame(callsWith);
    ghost->setVisible(false);
    const std::vector<uint8_t> behind = drawnFrame(callsWithout);
    ghost->setVisible(true);
    for (Node* part : ghost->getChildren())
        part->setOpacity(255);
    const std::vector<uint8_t> solid = drawnFrame(callsSolid);

    EXPECT_LE(callsWith, callsWithout + 1);
    int covered = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const Color4B bg = at(behind, kWidth, x, y), car = at(solid, kWidth, x, y),
                          got = at(with, kWidth, x, y);
            const int contrast = std::abs(car.r - bg.r) + std::abs(car.g - bg.g) + std::abs(car.b - bg.b);
            if (contrast < 90)
                continue; // the car's own transparent edge, or a colour too close to the sky
            ++covered;
            // Drawn over the scene at GhostCar::kOpacity: with premultiplied colours that is
            // the scene moved that fraction of the way to the solid car, at every texel.
            const float alpha = GhostCar::kOpacity / 255.0f;
            auto mix = [alpha](uint8_t under, uint8_t over) {
                return static_cast<uint8_t>(under + (over - under) * alpha + 0.5f);
            };
            EXPECT_TRUE(near(got, Color4B(mix(bg.r, car.r), mix(bg.g, car.g), mix(bg.b, car.b), got.a), 8))
                << "at " << x << "," << y;
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(covered, (x1 - x0) * (y1 - y0) / 4) << "the ghost covers its chassis's rectangle";
}
