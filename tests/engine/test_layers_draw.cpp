// What colour and gradient layers hand the renderer, and how the null renderer counts
// draw calls the way a batching backend would.
#include "EngineTestSupport.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/Texture.h"

using namespace engine;
using enginetest::DirectorTest;
using enginetest::RecordingRenderer;

namespace {

// Each test adds a layer to the running scene, draws one frame and reads the vertices the
// recording renderer kept. Strip vertices come in the order bottom left, bottom right, top left,
// top right, which the indices in the tests rely on.
class LayerDrawing : public DirectorTest {
  protected:
    void SetUp() override {
        // This override replaces the base set-up, so it has to call it before it uses the director
        // or runs a scene.
        DirectorTest::SetUp();
        director()->setRenderer(&renderer);
        scene = runScene();
    }
    // Also checks that the frame produced exactly one strip. A function that returns a value can't
    // use ASSERT, so a failure falls through to the static empty vector, which keeps the returned
    // reference valid; callers therefore assert the size before they index.
    const std::vector<Vertex>& drawOne() {
        frames(1);
        EXPECT_EQ(renderer.strips.size(), 1u);
        static const std::vector<Vertex> none;
        return renderer.strips.empty() ? none : renderer.strips[0].vertices;
    }
    RecordingRenderer renderer;
    Scene* scene = nullptr;
};

TEST_F(LayerDrawing, ColourLayerIsOnePremultipliedStripOverItsRectangle) {
    auto layer = LayerColor::create(Color4B(200, 100, 50, 128), 100, 60);
    layer->setPosition(10, 20);
    scene->addChild(layer);
    const auto& v = drawOne();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FALSE(renderer.strips[0].textured);
    // The rectangle runs from the position to position plus size: 10 + 100 = 110 across and 20 +
    // 60 = 80 up.
    EXPECT_EQ(Vec2(v[0].x, v[0].y), Vec2(10, 20));
    EXPECT_EQ(Vec2(v[1].x, v[1].y), Vec2(110, 20));
    EXPECT_EQ(Vec2(v[2].x, v[2].y), Vec2(10, 80));
    EXPECT_EQ(Vec2(v[3].x, v[3].y), Vec2(110, 80));
    // Premultiplying scales each channel by 128 / 255: 200 gives 100.4, 100 gives 50.2 and 50
    // gives 25.1, rounded to 100, 50 and 25.
    for (const Vertex& x : v)
        EXPECT_EQ(x.color, Color4B(100, 50, 25, 128));
}

TEST_F(LayerDrawing, TransparentColourLayerDrawsNothingButItsChildren) {
    auto clear = LayerColor::create(Color4B(0, 0, 0, 0));
    clear->addChild(LayerColor::create(Color4B(1, 2, 3, 255)));
    scene->addChild(clear);
    // The single strip that drawOne expects must be the child's, as its colour shows; alpha 255
    // leaves (1, 2, 3) unchanged by premultiplying.
    const auto& v = drawOne();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].color, Color4B(1, 2, 3, 255));
}

TEST_F(LayerDrawing, GradientPutsTheStartColourAtTheTopByDefault) {
    auto sky = LayerGradient::create(Color4B(0, 0, 255, 255), Color4B(255, 255, 255, 255));
    scene->addChild(sky);
    const auto& v = drawOne();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].color, Color4B(255, 255, 255, 255)); // bottom left: end
    EXPECT_EQ(v[1].color, Color4B(255, 255, 255, 255));
    EXPECT_EQ(v[2].color, Color4B(0, 0, 255, 255)); // top left: start
    EXPECT_EQ(v[3].color, Color4B(0, 0, 255, 255));
    // No size was passed, yet the top right vertex lands on (480, 320).
    EXPECT_EQ(v[3].x, 480);
    EXPECT_EQ(v[3].y, 320);
}

TEST_F(LayerDrawing, GradientAlongADiagonalAndWithOpacity) {
    // Direction (1, 1): start at the bottom left corner, end at the top right one.
    auto layer = LayerGradient::create(Color4B(0, 0, 0, 255), Color4B(200, 100, 0, 0), Vec2(1, 1));
    layer->setOpacity(128);
    scene->addChild(layer);
    const auto& v = drawOne();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].color, Color4B(0, 0, 0, 128));
    // The end colour has alpha 0, so premultiplying also turns its 200 and 100 into 0.
    EXPECT_EQ(v[3].color, Color4B(0, 0, 0, 0));
    // Half way: colour (100, 50, 0), alpha 127.5 of 255 times the half opacity.
    const float alpha = 0.5f * 128 / 255.0f;
    // Here alpha is about 0.251, so the expected vertex is (25, 13, 0, 64).
    EXPECT_EQ(v[1].color, Color4B(uint8_t(std::lround(100 * alpha)), uint8_t(std::lround(50 * alpha)), 0,
                                  uint8_t(std::lround(alpha * 255))));
    // Along (1, 1) the bottom right and top left corners both lie half way, so they share one
    // colour.
    EXPECT_EQ(v[1].color, v[2].color);
}

TEST(NullRendererCounting, BatchesRunsOfQuadsAndCountsStripsApart) {
    NullRenderer r;
    auto a = Texture2D::createEmpty(4, 4, "a");
    auto b = Texture2D::createEmpty(4, 4, "b");
    // Zeroed vertices will do, because the test reads only the counters.
    const Vertex quad[4] = {};
    const BlendFunc additive{BlendFactor::SrcAlpha, BlendFactor::One};
    r.beginFrame(Size(480, 320), Size(480, 320));
    r.drawQuad(a.get(), kBlendDefault, quad);
    r.drawQuad(a.get(), kBlendDefault, quad); // same batch
    r.drawQuad(b.get(), kBlendDefault, quad); // new texture
    r.drawQuad(b.get(), additive, quad);      // new blend
    r.drawTriangleStrip(nullptr, kBlendDefault, quad, 4);
    r.drawQuad(b.get(), additive, quad); // the strip broke the batch
    r.beginRenderTarget(nullptr, Color4F());
    r.drawQuad(b.get(), additive, quad); // a target switch flushes too
    r.endRenderTarget();
    // The six calls are two quads on a, one on b, one on b with the other blend, the strip, the
    // quad after it and the quad in the render target. The strip isn't counted as a quad, but its
    // 4 vertices are: 6 * 4 + 4 = 28. The last batch is already included before the frame ends.
    EXPECT_EQ(r.stats().drawCalls, 6u);
    EXPECT_EQ(r.stats().quads, 6u);
    EXPECT_EQ(r.stats().vertices, 28u);
    r.endFrame();
    // Ending the frame moves the totals to lastFrameStats and leaves the running stats at zero.
    EXPECT_EQ(r.lastFrameStats().drawCalls, 6u);
    EXPECT_EQ(r.stats().drawCalls, 0u);
    r.beginFrame(Size(480, 320), Size(480, 320));
    r.drawQuad(a.get(), kBlendDefault, quad); // a new frame starts a new batch
    r.endFrame();
    EXPECT_EQ(r.lastFrameStats().drawCalls, 1u);
    EXPECT_EQ(r.lastFrameStats().quads, 1u);
}

} // namespace
