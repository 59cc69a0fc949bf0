// Draw-call batching: a run of quads sharing texture and blend is one submission, counted
// exactly as the null backend counts it, and every quad of the run is still drawn.
#include "GLFixture.h"

using namespace engine;

namespace {

// Eight 8x8 cells of one "sheet", each its own colour.
RefPtr<Texture2D> sheet() {
    Image image;
    image.width = 64;
    image.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            image.rgba.insert(image.rgba.end(), {uint8_t(x / 8 * 30), uint8_t(255 - x / 8 * 30), 128, 255});
    return Texture2D::createWithImage(image, "sheet");
}

RefPtr<Node> fiftySpritesOf(Texture2D* texture) {
    RefPtr<Node> root = Node::create();
    for (int i = 0; i < 50; ++i) {
        RefPtr<Sprite> s = Sprite::createWithTexture(texture, Rect(float(i % 8 * 8), 0, 8, 8));
        s->setPosition(float(i % 8 * 8 + 4), float(i / 8 * 8 + 4));
        root->addChild(s);
    }
    return root;
}

RenderStats statsOf(Renderer& r, Node* node) {
    r.beginFrame(Size(64, 64), Size(64, 64));
    r.clear(Color4F(0, 0, 0, 1));
    node->visit(r, AffineTransform::identity());
    r.endFrame();
    return r.lastFrameStats();
}

} // namespace

TEST_F(GLFixture, FiftySpritesOfOneSheetAreOneDrawCall) {
    RefPtr<Texture2D> texture = sheet();
    RefPtr<Node> root = fiftySpritesOf(texture.get());
    std::vector<uint8_t> px = drawFrame(root.get());
    const RenderStats& stats = renderer_->lastFrameStats();
    EXPECT_EQ(stats.drawCalls, 1u);
    EXPECT_EQ(stats.quads, 50u);
    EXPECT_EQ(stats.vertices, 200u);
    // The first and the last sprite of the batch both reached the framebuffer.
    EXPECT_TRUE(near(at(px, kSide, 4, 4), Color4B(0, 255, 128, 255)));
    EXPECT_TRUE(near(at(px, kSide, 12, 52), Color4B(30, 225, 128, 255))); // sprite 49
}

TEST_F(GLFixture, CountsMatchTheNullBackendForMixedContent) {
    RefPtr<Texture2D> a = sheet();
    RefPtr<Texture2D> b = solidTexture(8, 8, Color4B(255, 255, 255, 255));
    RefPtr<Node> root = Node::create();
    auto addSprite = [&](Texture2D* t, BlendFunc blend) {
        RefPtr<Sprite> s = Sprite::createWithTexture(t);
        s->setBlendFunc(blend);
        root->addChild(s);
    };
    addSprite(a.get(), kBlendDefault);
    addSprite(a.get(), kBlendDefault);
    addSprite(b.get(), kBlendDefault);                                 // texture change: new batch
    addSprite(b.get(), kBlendMultiply);                                // blend change: new batch
    root->addChild(LayerColor::create(Color4B(0, 0, 0, 100), 10, 10)); // a strip breaks the run
    addSprite(b.get(), kBlendMultiply);
    addSprite(a.get(), kBlendDefault);

    NullRenderer null;
    const RenderStats expected = statsOf(null, root.get());
    const RenderStats got = statsOf(*renderer_, root.get());
    EXPECT_EQ(got.drawCalls, expected.drawCalls);
    EXPECT_EQ(got.vertices, expected.vertices);
    EXPECT_EQ(got.quads, expected.quads);
    EXPECT_EQ(got.drawCalls, 6u);
}
