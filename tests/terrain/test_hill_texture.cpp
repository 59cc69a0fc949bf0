// The hill texture's render recipe and the per-frame drawing of the hill strip, seen
// through a renderer that records what it is given.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "race/GameScene.h"

namespace {

// Captures the drawing calls of a race so that tests can check textures, blending and vertices
// without a screen. HillTextureTest installs the recorder in the Director before a test body
// creates its GameHarness, and the harness draws through it from then on. Each override stores its
// arguments, then forwards to NullRenderer. Strips and quads drawn between beginRenderTarget and
// endRenderTarget are marked as going into a texture. Starting a race already records calls, so
// tests clear the lists just before the action they measure.
class RecordingRenderer : public engine::NullRenderer {
  public:
    struct Strip {
        engine::Texture2D* texture;
        engine::BlendFunc blend;
        // A copy, because the caller's array may change or disappear before the test looks at it.
        std::vector<engine::Vertex> vertices;
        bool inTarget;
    };
    struct Quad {
        engine::Texture2D* texture;
        engine::BlendFunc blend;
        bool inTarget;
    };
    void drawTriangleStrip(engine::Texture2D* texture, const engine::BlendFunc& blend,
                           const engine::Vertex* v, size_t count) override {
        // An open target means that this strip goes into a texture and not to the window; the same
        // test marks the quads.
        strips.push_back({texture, blend, std::vector<engine::Vertex>(v, v + count), target != nullptr});
        NullRenderer::drawTriangleStrip(texture, blend, v, count);
    }
    void drawQuad(engine::Texture2D* texture, const engine::BlendFunc& blend,
                  const engine::Vertex quad[4]) override {
        quads.push_back({texture, blend, target != nullptr});
        NullRenderer::drawQuad(texture, blend, quad);
    }
    void beginRenderTarget(engine::RenderTexture* t, const engine::Color4F& clear) override {
        target = t;
        clearColour = clear;
        NullRenderer::beginRenderTarget(t, clear);
    }
    void endRenderTarget() override {
        // Clearing the pointer is what makes later calls count as window drawing again.
        target = nullptr;
        ++targetsEnded;
        NullRenderer::endRenderTarget();
    }
    std::vector<Strip> strips;
    std::vector<Quad> quads;
    engine::RenderTexture* target = nullptr;
    engine::Color4F clearColour;
    int targetsEnded = 0;
};

// The recorder belongs to the fixture, so it outlives the harness local to the test body. TearDown
// takes it out of the Director before it is destroyed, which keeps the Director from holding a
// dangling pointer.
class HillTextureTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Director::getInstance()->setRenderer(&recorder); }
    void TearDown() override { engine::Director::getInstance()->setRenderer(nullptr); }
    RecordingRenderer recorder;
};

// Colour channels must match exactly, but alpha may differ by one for rounding: an expected 178
// accepts 177 to 179.
void expectColour(const engine::Vertex& v, int r, int g, int b, int a) {
    EXPECT_EQ(v.color.r, r);
    EXPECT_EQ(v.color.g, g);
    EXPECT_EQ(v.color.b, b);
    EXPECT_NEAR(v.color.a, a, 1);
}

TEST_F(HillTextureTest, TheTextureIsShadedThenMultipliedByTheLevelImage) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    // The race has already rendered its own hill texture and a frame, and those records would
    // spoil the counts below.
    recorder.strips.clear();
    recorder.quads.clear();
    recorder.targetsEnded = 0;
    engine::RefPtr<engine::Sprite> sprite = race->spriteWithColor(engine::Color4F(1, 1, 1, 1), 128);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(recorder.targetsEnded, 1);
    EXPECT_EQ(recorder.clearColour.r, 1);
    EXPECT_EQ(recorder.clearColour.a, 1);
    // The count has to stop the test on failure, since both entries are indexed next. Their order
    // is the drawing order.
    ASSERT_EQ(recorder.strips.size(), 2u);

    // The first pass spans the full 128 pixels and goes from transparent black to black at alpha
    // 178, about 70%. It can only darken, more strongly towards y = 128.
    const auto& depth = recorder.strips[0];
    EXPECT_EQ(depth.texture, nullptr);
    EXPECT_TRUE(depth.inTarget);
    EXPECT_EQ(depth.blend, engine::kBlendDefault);
    ASSERT_EQ(depth.vertices.size(), 4u);
    EXPECT_EQ(depth.vertices[1].x, 128);
    EXPECT_EQ(depth.vertices[2].y, 128);
    expectColour(depth.vertices[0], 0, 0, 0, 0);
    expectColour(depth.vertices[3], 0, 0, 0, 178);

    // The second pass yields source * destination + destination * (1 - alpha). At vertex 0 that is
    // 1 + (1 - 77 / 255), about 1.7 times the destination, so it brightens. At vertex 2 both
    // colour and alpha are zero, which leaves the destination as it was. The effect thus fades out
    // over the first 8 of 128 pixels.
    const auto& highlight = recorder.strips[1];
    EXPECT_EQ(highlight.texture, nullptr);
    EXPECT_EQ(highlight.blend,
              (engine::BlendFunc{engine::BlendFactor::DstColor, engine::BlendFactor::OneMinusSrcAlpha}));
    expectColour(highlight.vertices[0], 255, 255, 255, 77);
    expectColour(highlight.vertices[2], 0, 0, 0, 0);
    EXPECT_EQ(highlight.vertices[2].y, 8);

    // The level image is multiplied in, so the shading underneath stays visible through it.
    ASSERT_EQ(recorder.quads.size(), 1u);
    EXPECT_TRUE(recorder.quads[0].inTarget);
    EXPECT_EQ(recorder.quads[0].blend, engine::kBlendMultiply);
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 128);
}

TEST_F(HillTextureTest, TheHillTextureRepeatsAlongSAndClampsAlongT) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModePractice);
    ASSERT_TRUE(race->getTerrain().hillTexture);
    const engine::TexParams& p = race->getTerrain().hillTexture->getTexture()->getTexParameters();
    EXPECT_EQ(p.minFilter, engine::TexFilter::Linear);
    EXPECT_EQ(p.magFilter, engine::TexFilter::Linear);
    // Along the track s grows far beyond 1, so the image has to tile. Along t the strip uses just
    // 0 to 1, and clamping keeps linear filtering from mixing the opposite edge in at the borders.
    EXPECT_EQ(p.wrapS, engine::TexWrap::Repeat);
    EXPECT_EQ(p.wrapT, engine::TexWrap::ClampToEdge);
    // A practice race's ground image is level 0's; a missing frame would fail the fixture.
    EXPECT_TRUE(engine::SpriteFrameCache::shared().hasFrame("game_level_0_texture.png"));
}

TEST_F(HillTextureTest, TheHillsAreOneOpaqueTexturedStripBetweenTheBackAndFrontScenery) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeTimeTrial);
    recorder.strips.clear();
    race->setOffsetX(1000);
    // The transform has to be read after setOffsetX, because that call moves the node.
    const engine::AffineTransform toWorld = race->nodeToWorldTransform();
    // Calling draw on the race node directly records only what the node itself draws, which must
    // be a single strip.
    race->draw(recorder, toWorld);
    ASSERT_EQ(recorder.strips.size(), 1u);
    const auto& strip = recorder.strips[0];
    EXPECT_EQ(strip.texture, race->getTerrain().hillTexture->getTexture());
    ASSERT_EQ(strip.vertices.size(), static_cast<size_t>(race->getTerrain().hillVertexCount));
    // A stride of 97 leaves remainder 1 when divided by 4, so successive samples go through the
    // four corners of a segment in turn.
    for (size_t i = 0; i < strip.vertices.size(); i += 97) {
        const engine::Point p = toWorld.apply(race->getTerrain().hillVertices[i]);
        EXPECT_FLOAT_EQ(strip.vertices[i].x, p.x);
        EXPECT_FLOAT_EQ(strip.vertices[i].y, p.y);
        EXPECT_FLOAT_EQ(strip.vertices[i].u, race->getTerrain().hillTexCoords[i].x);
        EXPECT_FLOAT_EQ(strip.vertices[i].v, race->getTerrain().hillTexCoords[i].y);
        // Opaque white leaves the texture's own colours unchanged.
        EXPECT_EQ(strip.vertices[i].color, engine::Color4B(255, 255, 255, 255));
    }
}

// The strip's vertices are kept between frames; they must still follow every camera move
// and every rebuild of the mesh exactly.
TEST_F(HillTextureTest, TheDrawnStripFollowsTheCameraAndEveryRebuild) {
    GameHarness h;
    GameScene* race = h.startRace(kGameModeJuice);
    const float start = race->getTerrain().offsetX;
    const float W = engine::Director::getInstance()->getWinSize().width;
    struct Case {
        float offset;
        bool rebuilds;
    };
    // The cases cover a small move, the same offset again, another small move within the same
    // mesh, a jump of three windows that needs a new mesh, that offset repeated, and a move of
    // half a point. Vertices kept from the wrong frame would show up in one of these.
    const Case cases[] = {{start + 1, false},    {start + 1, false},     {start + 2, false},
                          {start + 3 * W, true}, {start + 3 * W, false}, {start + 3 * W + 0.5f, false}};
    for (const Case& c : cases) {
        // The count is read before the move, so the comparison below tells whether this move alone
        // caused a rebuild.
        const int rebuilds = race->getTerrain().rebuildCount;
        race->setOffsetX(c.offset);
        ASSERT_EQ(race->getTerrain().rebuildCount != rebuilds, c.rebuilds) << "offset " << c.offset;
        const engine::AffineTransform toWorld = race->nodeToWorldTransform();
        recorder.strips.clear();
        race->draw(recorder, toWorld);
        ASSERT_EQ(recorder.strips.size(), 1u);
        const auto& strip = recorder.strips[0].vertices;
        ASSERT_EQ(strip.size(), static_cast<size_t>(race->getTerrain().hillVertexCount));
        // Here each vertex is checked, and for exact equality: kept vertices must be identical to
        // freshly transformed ones, so an error that builds up from frame to frame would fail.
        for (size_t i = 0; i < strip.size(); ++i) {
            const engine::Point p = toWorld.apply(race->getTerrain().hillVertices[i]);
            ASSERT_EQ(strip[i].x, p.x) << "vertex " << i << " at offset " << c.offset;
            ASSERT_EQ(strip[i].y, p.y) << "vertex " << i << " at offset " << c.offset;
            ASSERT_EQ(strip[i].u, race->getTerrain().hillTexCoords[i].x) << "vertex " << i;
            ASSERT_EQ(strip[i].v, race->getTerrain().hillTexCoords[i].y) << "vertex " << i;
            ASSERT_EQ(strip[i].color, engine::Color4B(255, 255, 255, 255));
        }
    }
}

} // namespace
