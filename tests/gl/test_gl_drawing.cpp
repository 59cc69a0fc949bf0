// Pixels the GL backend actually produces: blending, gradients, texture orientation,
// wrapping and render targets, read back from a real framebuffer.
#include "GLFixture.h"

using namespace engine;

namespace {

// Positions the sprite at (32, 32), so its texture size times scale tells which pixels it covers:
// a 16x16 texture at scale 1 fills 24 to 40 on both axes. The tests below choose their sample
// points from that.
RefPtr<Sprite> centredSprite(Texture2D* texture, float scale = 1) {
    RefPtr<Sprite> s = Sprite::createWithTexture(texture);
    s->setPosition(GLFixture::kSide / 2.0f, GLFixture::kSide / 2.0f);
    s->setScale(scale);
    return s;
}

// Top row red, bottom row green (as stored: first row is the top of the image).
RefPtr<Texture2D> redOverGreen() {
    Image image;
    image.width = 2;
    image.height = 2;
    image.rgba = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    RefPtr<Texture2D> t = Texture2D::createWithImage(image, "red-over-green");
    // Nearest filtering keeps a hard edge between the two rows when the sprite is magnified;
    // linear filtering would mix red and green around the middle.
    t->setTexParameters(
        TexParams{TexFilter::Nearest, TexFilter::Nearest, TexWrap::ClampToEdge, TexWrap::ClampToEdge});
    return t;
}

} // namespace

TEST_F(GLFixture, HalfOpaqueRedOverBlueMixesPremultiplied) {
    RefPtr<Texture2D> red = solidTexture(16, 16, Color4B(255, 0, 0, 255));
    RefPtr<Sprite> sprite = centredSprite(red.get());
    sprite->setOpacity(128);
    std::vector<uint8_t> px = drawFrame(sprite.get(), Color4F(0, 0, 1, 1));
    // Opacity 128 turns the source into premultiplied (128, 0, 0, 128). The blue background keeps
    // 1 - 128/255 of its 255, which is 127, and alpha adds up to 128 + 127 = 255.
    EXPECT_TRUE(near(at(px, kSide, 32, 32), Color4B(128, 0, 127, 255)));
    EXPECT_TRUE(near(at(px, kSide, 2, 2), Color4B(0, 0, 255, 255))); // outside the sprite
}

TEST_F(GLFixture, MultiplyBlendScalesTheBackground) {
    RefPtr<Texture2D> tint = solidTexture(16, 16, Color4B(128, 255, 0, 255));
    RefPtr<Sprite> sprite = centredSprite(tint.get());
    sprite->setBlendFunc(kBlendMultiply);
    std::vector<uint8_t> px = drawFrame(sprite.get(), Color4F(200 / 255.f, 100 / 255.f, 50 / 255.f, 1));
    // Each channel is background times tint over 255: 200 * 128 / 255 = 100, 100 * 255 / 255 = 100
    // and 50 * 0 = 0. The second sample lies outside the sprite and must keep the clear colour.
    EXPECT_TRUE(near(at(px, kSide, 32, 32), Color4B(100, 100, 0, 255)));
    EXPECT_TRUE(near(at(px, kSide, 60, 60), Color4B(200, 100, 50, 255)));
}

TEST_F(GLFixture, GradientLayerRunsFromStartAtTopToEndAtBottom) {
    RefPtr<LayerGradient> layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    layer->setContentSize(Size(kSide, kSide));
    std::vector<uint8_t> px = drawFrame(layer.get());
    // Colours are taken at pixel centres, so the end rows are not quite pure: row 63 is sampled at
    // 63.5 of 64, half a row from the top, and 255 * 0.5 / 64 gives about 2 of the other colour.
    EXPECT_TRUE(near(at(px, kSide, 10, kSide - 1), Color4B(253, 0, 2, 255), 4));
    EXPECT_TRUE(near(at(px, kSide, 10, 0), Color4B(2, 0, 253, 255), 4));
    // Row 32 is sampled half a row off the exact middle, so red and blue each sit about 2 away
    // from 127.5; the wider tolerance allows for that.
    EXPECT_TRUE(near(at(px, kSide, 10, kSide / 2), Color4B(126, 0, 129, 255), 5));
}

TEST_F(GLFixture, ImageTopRowShowsAtTheTopAndMirroringSwapsSides) {
    RefPtr<Texture2D> texture = redOverGreen();
    // Two texels at scale 16 cover 32 points, from 16 to 48, with the colour edge at 32. Rows 40
    // and 24 are the middles of the two texel rows, as far from an edge as possible.
    RefPtr<Sprite> upright = centredSprite(texture.get(), 16);
    std::vector<uint8_t> px = drawFrame(upright.get());
    EXPECT_TRUE(near(at(px, kSide, 32, 40), Color4B(255, 0, 0, 255))); // upper half: red
    EXPECT_TRUE(near(at(px, kSide, 32, 24), Color4B(0, 255, 0, 255))); // lower half: green

    RefPtr<Sprite> flipped = centredSprite(texture.get(), 16);
    flipped->setFlipY(true);
    px = drawFrame(flipped.get());
    EXPECT_TRUE(near(at(px, kSide, 32, 40), Color4B(0, 255, 0, 255)));
}

TEST_F(GLFixture, ChangedPixelsAreUploadedAgain) {
    RefPtr<Texture2D> texture = solidTexture(4, 4, Color4B(255, 0, 0, 255));
    RefPtr<Sprite> sprite = centredSprite(texture.get(), 4);
    // This first draw matters: it puts the red pixels on the GPU, so the second draw can only show
    // white if the changed pixels are sent again.
    EXPECT_TRUE(near(at(drawFrame(sprite.get()), kSide, 32, 32), Color4B(255, 0, 0, 255)));
    // Same 4x4 size at four bytes per pixel; every byte at 255 makes opaque white.
    texture->setPixels(std::vector<uint8_t>(4 * 4 * 4, 255));
    EXPECT_TRUE(near(at(drawFrame(sprite.get()), kSide, 32, 32), Color4B(255, 255, 255, 255)));
}

struct WrapCase {
    TexWrap wrap;
    Color4B columns[4]; // the four screen columns for u from 0 to 2
};

// Inherits the context and renderer setup, so these cases are skipped as well where no offscreen
// context can be made.
class GLWrapTest : public GLFixture, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(GLWrapTest, StripTextureCoordinatesBeyondOneFollowTheWrapMode) {
    Image image;
    image.width = 2;
    image.height = 1;
    image.rgba = {255, 0, 0, 255, 0, 255, 0, 255};
    RefPtr<Texture2D> texture = Texture2D::createWithImage(image, "two-texels");
    // Only the horizontal wrap varies. The vertical coordinate stays within 0 to 1, so its mode is
    // fixed.
    texture->setTexParameters(
        TexParams{TexFilter::Nearest, TexFilter::Nearest, GetParam().wrap, TexWrap::ClampToEdge});
    // Four 16-point columns across the frame, u from 0 to 2.
    const Color4B white(255, 255, 255, 255);
    // Vertices hold x, y, u, v and colour. With v at 1 along the bottom and 0 along the top, the
    // image stands upright, and white leaves the texel colours as they are.
    const Vertex strip[4] = {{0, 0, 0, 1, white},
                             {0, float(kSide), 0, 0, white},
                             {float(kSide), 0, 2, 1, white},
                             {float(kSide), float(kSide), 2, 0, white}};
    renderer_->beginFrame(Size(kSide, kSide), Size(kSide, kSide));
    renderer_->clear(Color4F(0, 0, 0, 1));
    renderer_->drawTriangleStrip(texture.get(), kBlendDefault, strip, 4);
    renderer_->endFrame();
    int w = 0, h = 0;
    std::vector<uint8_t> px = renderer_->readFramebuffer(w, h);
    // Samples the middle of each column, x = 8, 24, 40 and 56. Each column spans half of u,
    // exactly one texel, so no sample falls on a texel edge.
    for (int column = 0; column < 4; ++column)
        EXPECT_TRUE(near(at(px, w, column * 16 + 8, 32), GetParam().columns[column])) << "column " << column;
}

const Color4B kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255);
// The modes agree while u is below 1 and part at the third column: at x = 40, u is about 1.27,
// which Repeat takes back to 0.27 (red) and ClampToEdge holds at the last texel (green).
INSTANTIATE_TEST_SUITE_P(Wraps, GLWrapTest,
                         ::testing::Values(WrapCase{TexWrap::Repeat, {kRed, kGreen, kRed, kGreen}},
                                           WrapCase{TexWrap::ClampToEdge, {kRed, kGreen, kGreen, kGreen}}));

TEST_F(GLFixture, RenderTargetRowZeroIsTheBottomAndItsSpriteShowsItUpright) {
    RefPtr<RenderTexture> target = RenderTexture::create(32, 32);
    RefPtr<LayerColor> bottomHalf = LayerColor::create(Color4B(255, 0, 0, 255), 32, 16);
    target->beginWithClear(0, 0, 1, 1);
    target->drawNode(bottomHalf.get());
    target->end();

    std::vector<uint8_t> texels = target->readPixels();
    // Fatal on purpose: the samples below index straight into the vector.
    ASSERT_EQ(texels.size(), size_t(32 * 32 * 4));
    EXPECT_TRUE(near(at(texels, 32, 5, 2), kRed));
    EXPECT_TRUE(near(at(texels, 32, 5, 29), Color4B(0, 0, 255, 255)));

    // Centred, the 32-point target covers 16 to 48 with its colour edge at 32, so frame rows 20
    // and 44 show target rows 4 and 28.
    target->setPosition(kSide / 2.0f, kSide / 2.0f);
    std::vector<uint8_t> px = drawFrame(target.get());
    EXPECT_TRUE(near(at(px, kSide, 32, 20), kRed));                    // lower half of the sprite
    EXPECT_TRUE(near(at(px, kSide, 32, 44), Color4B(0, 0, 255, 255))); // upper half
}

TEST_F(GLFixture, ShadedStripsInARenderTargetDarkenWithDepthAndSaturateTheHighlight) {
    // The race's ground shading: alpha-blended black towards the top, and a highlight
    // band blended with (destination colour, one minus source alpha) at row 0.
    const float size = 128;
    RefPtr<RenderTexture> target = RenderTexture::create(128, 128);
    target->beginWithClear(1, 1, 1, 1);
    // Strips sent to the director's renderer between beginWithClear and end land in the target,
    // not in the frame.
    Renderer* r = Director::getInstance()->getRenderer();
    const Color4B clear(0, 0, 0, 0), dark(0, 0, 0, 178), glow(255, 255, 255, 77);
    const Vertex depth[4] = {
        {0, 0, 0, 0, clear}, {size, 0, 0, 0, clear}, {0, size, 0, 0, dark}, {size, size, 0, 0, dark}};
    r->drawTriangleStrip(nullptr, kBlendDefault, depth, 4);
    // The band is 128 / 16 = 8 rows high, so the samples at rows 64 and 127 see the depth shading
    // alone.
    const Vertex band[4] = {{0, 0, 0, 0, glow},
                            {size, 0, 0, 0, glow},
                            {0, size / 16, 0, 0, clear},
                            {size, size / 16, 0, 0, clear}};
    r->drawTriangleStrip(nullptr, BlendFunc{BlendFactor::DstColor, BlendFactor::OneMinusSrcAlpha}, band, 4);
    target->end();
    std::vector<uint8_t> texels = target->readPixels();
    ASSERT_EQ(texels.size(), size_t(128 * 128 * 4));
    EXPECT_TRUE(near(at(texels, 128, 64, 0), Color4B(255, 255, 255, 255)));
    // Black's alpha grows from 0 to 178 over 128 rows. At row 127 it is about 177, leaving 255 -
    // 177 = 78; at row 64 it is about 90, leaving 165.
    EXPECT_TRUE(near(at(texels, 128, 64, 127), Color4B(78, 78, 78, 255), 4));
    // Half way down the picture the shading has taken 0.35 of the brightness.
    EXPECT_TRUE(near(at(texels, 128, 64, 64), Color4B(165, 165, 165, 255), 4));
}

// A plain test, since the fixture would create its own context first; it borrows only the
// fixture's static helpers and handles the director itself.
TEST(GLDesktopContext, DesktopOpenGLDrawsWithTheSameShaders) {
    // The desktop host falls back to OpenGL 2.1 where ES is not offered.
    std::string error;
    auto context =
        OffscreenContext::create(GLFixture::kSide, GLFixture::kSide, error, OffscreenContext::Api::DesktopGl);
    if (!context)
        GTEST_SKIP() << "no desktop OpenGL context here: " << error;
    // Declared after the context so that it is destroyed before it, the same order the fixture's
    // TearDown follows.
    GLRenderer renderer;
    ASSERT_TRUE(renderer.init(error)) << error;
    EXPECT_FALSE(renderer.isEs());
    Director::getInstance()->setRenderer(&renderer);
    {
        // The inner block releases the texture and sprite while the renderer is still installed
        // and its context alive.
        RefPtr<Texture2D> red = GLFixture::solidTexture(16, 16, Color4B(255, 0, 0, 255));
        RefPtr<Sprite> sprite = centredSprite(red.get());
        sprite->setOpacity(128);
        renderer.beginFrame(Size(GLFixture::kSide, GLFixture::kSide),
                            Size(GLFixture::kSide, GLFixture::kSide));
        renderer.clear(Color4F(0, 0, 1, 1));
        sprite->visit(renderer, AffineTransform::identity());
        renderer.endFrame();
        int w = 0, h = 0;
        std::vector<uint8_t> px = renderer.readFramebuffer(w, h);
        // Same scene and same expected mix as the premultiplied blending test above, so both kinds
        // of context are held to one result.
        EXPECT_TRUE(near(GLFixture::at(px, w, 32, 32), Color4B(128, 0, 127, 255)));
    }
    // The director was given the address of a local renderer, so it must let go before this
    // function returns.
    Director::getInstance()->setRenderer(nullptr);
}
