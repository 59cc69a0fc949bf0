// Sprites from sheet frames: each on-screen corner shows the right texel whether the frame
// is stored plain or rotated, flipped or cropped; trimmed frames sit at their offset; the
// vertex colour carries opacity premultiplied; a missing frame gives an empty sprite.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "resource_fixtures.h"

using namespace engine;

namespace {

// Width and height differ on purpose: a mix-up of the two axes in a rotated frame then shows in
// sizes as well as in texels.
constexpr int kW = 6, kH = 4; // the frame as it appears on screen

// Red encodes the column and green the row, so each texel of the frame has its own colour and a
// wrong one tells where it came from. The last texel, (5, 3), gives red 210 and green 190. Columns
// beyond 6 or rows beyond 4 would wrap around in a byte.
Color4B sourceAt(int x, int y) {
    return Color4B(uint8_t(x * 40 + 10), uint8_t(y * 60 + 10), 77, 255);
}

// Holds the same picture three times: plain at (1, 2), plain again at (1, 8) for the trimmed
// frame, and turned at (8, 1). The turned branch inverts the mapping in its comment: sheet pixel
// (11, 1) gives sourceAt(0, 0), so the top left of the picture sits at the top right of its block.
Image sheetImage() {
    return restest::imageFrom(16, 16, [](int x, int y) {
        if (x >= 1 && x < 1 + kW && y >= 2 && y < 2 + kH)
            return sourceAt(x - 1, y - 2);
        if (x >= 1 && x < 1 + kW && y >= 8 && y < 8 + kH)
            return sourceAt(x - 1, y - 8);
        // Turned clockwise: occupies kH x kW from (8, 1); source (sx, sy) lands at
        // (8 + kH - 1 - sy, 1 + sx).
        if (x >= 8 && x < 8 + kH && y >= 1 && y < 1 + kW)
            return sourceAt(y - 1, kH - 1 - (x - 8));
        // Transparent everywhere else, so a coordinate that slips outside a frame gives a colour
        // that no expected value has.
        return Color4B(0, 0, 0, 0);
    });
}

// The rectangle takes its corner from the sheet but its size from the upright picture, also when
// the frame is rotated.
PlistFrame frame(const char* name, Rect r, bool rotated, Vec2 offset, Size source) {
    PlistFrame f;
    f.name = name;
    f.frame = r;
    f.rotated = rotated;
    f.offset = offset;
    f.sourceSize = source;
    return f;
}

// The texel a corner shows: the corner's texture coordinate pulled half a texel towards
// the quad's centre, so that it lands inside the corner texel.
Color4B texelAtCorner(const Texture2D& t, const Vertex q[4], int corner) {
    // The centre is the average of the four corners, which holds whichever way the coordinates
    // run, so the helper needs no knowledge of flips or rotation.
    float cu = (q[0].u + q[1].u + q[2].u + q[3].u) / 4, cv = (q[0].v + q[1].v + q[2].v + q[3].v) / 4;
    float u = q[corner].u * t.getPixelsWide(), v = q[corner].v * t.getPixelsHigh();
    // For the plain frame the right edge is at pixel 7 and the centre at 4, so it moves to 6.5 and
    // picks texel 6, the last one inside. The left edge at 1 moves to 1.5 and picks texel 1.
    u += (cu * t.getPixelsWide() > u) ? 0.5f : -0.5f;
    v += (cv * t.getPixelsHigh() > v) ? 0.5f : -0.5f;
    int x = int(std::floor(u)), y = int(std::floor(v));
    // Reads the texture's pixels as rows without padding, four bytes to a pixel.
    const uint8_t* p = &t.pixels()[(size_t(y) * t.getPixelsWide() + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

class SpriteSheetTest : public ::testing::Test {
  protected:
    // Both caches are shared by the whole process, so they are emptied first; frames or textures
    // left by another test could otherwise answer for this sheet.
    void SetUp() override {
        SpriteFrameCache::purgeSharedSpriteFrameCache();
        TextureCache::shared().removeAllTextures();
        restest::writeSheet(res, "hoja", sheetImage(),
                            {frame("plano.png", Rect(1, 2, kW, kH), false, Vec2(), Size(kW, kH)),
                             frame("girado.png", Rect(8, 1, kW, kH), true, Vec2(), Size(kW, kH)),
                             frame("recortado.png", Rect(1, 8, kW, kH), false, Vec2(1, -1), Size(10, 8))});
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a sheet that did not load.
        ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("hoja.plist"));
    }
    void TearDown() override {
        SpriteFrameCache::purgeSharedSpriteFrameCache();
        TextureCache::shared().removeAllTextures();
    }
    restest::ScratchResources res;
};

} // namespace

TEST_F(SpriteSheetTest, CornersShowTheFrameUprightPlainRotatedAndFlipped) {
    // Corners in quad order bl, br, tl, tr and the source pixel each must show.
    const Color4B upright[4] = {sourceAt(0, kH - 1), sourceAt(kW - 1, kH - 1), sourceAt(0, 0),
                                sourceAt(kW - 1, 0)};
    // A horizontal flip swaps left and right in each row of corners, 0 with 1 and 2 with 3; a
    // vertical flip swaps the rows, 0 with 2 and 1 with 3.
    const Color4B mirrored[4] = {upright[1], upright[0], upright[3], upright[2]};
    const Color4B upsideDown[4] = {upright[2], upright[3], upright[0], upright[1]};
    struct Case {
        const char* name;
        bool flipX, flipY;
        const Color4B* expected;
    };
    // The plain and the turned frame share the same expected arrays: how a frame is stored must
    // not be visible on screen.
    const Case cases[] = {
        {"plano.png", false, false, upright},   {"girado.png", false, false, upright},
        {"plano.png", true, false, mirrored},   {"girado.png", true, false, mirrored},
        {"plano.png", false, true, upsideDown}, {"girado.png", false, true, upsideDown},
    };
    for (const Case& c : cases) {
        RefPtr<Sprite> s = Sprite::createWithSpriteFrameName(c.name);
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        EXPECT_EQ(s->getContentSize(), Size(kW, kH)) << c.name;
        Vertex q[4];
        s->buildQuad(AffineTransform::identity(), q);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(texelAtCorner(*s->getTexture(), q, i), c.expected[i])
                << c.name << " flipX " << c.flipX << " flipY " << c.flipY << " corner " << i;
        }
        // Positions stay put: flipping mirrors the picture, not the quad.
        EXPECT_EQ(Vec2(q[0].x, q[0].y), Vec2(0, 0));
        EXPECT_EQ(Vec2(q[3].x, q[3].y), Vec2(kW, kH));
    }
}

TEST_F(SpriteSheetTest, CroppingKeepsTheLeftPartForPlainAndRotatedFrames) {
    for (const char* name : {"plano.png", "girado.png"}) {
        RefPtr<Sprite> s = Sprite::createWithSpriteFrameName(name);
        // The rectangle is in upright terms for both frames. For the turned one a narrower width
        // means fewer sheet rows: columns 0 to 2 are stored in rows 1 to 3, so column 2 must be
        // the last one shown.
        Rect r = s->getTextureRect();
        r.size.width = 3; // the battery gauge shrinks from the right like this
        s->setTextureRect(r);
        EXPECT_EQ(s->getContentSize(), Size(3, kH)) << name;
        Vertex q[4];
        s->buildQuad(AffineTransform::identity(), q);
        EXPECT_EQ(texelAtCorner(*s->getTexture(), q, 0), sourceAt(0, kH - 1)) << name;
        EXPECT_EQ(texelAtCorner(*s->getTexture(), q, 1), sourceAt(2, kH - 1)) << name;
        EXPECT_EQ(texelAtCorner(*s->getTexture(), q, 3), sourceAt(2, 0)) << name;
        EXPECT_EQ(q[3].x, 3.0f);
    }
}

TEST_F(SpriteSheetTest, TrimmedFrameIsDrawnAtItsOffsetInsideTheOriginalSize) {
    RefPtr<Sprite> s = Sprite::createWithSpriteFrameName("recortado.png");
    EXPECT_EQ(s->getContentSize(), Size(10, 8));
    Vertex q[4];
    s->buildQuad(AffineTransform::identity(), q);
    // Centred in 10 x 8 ((10-6)/2, (8-4)/2) = (2, 2), moved by the offset (1, -1).
    EXPECT_EQ(Vec2(q[0].x, q[0].y), Vec2(3, 1));
    // The far corner is the near one plus the trimmed size, (3 + 6, 1 + 4), not the 10 x 8 of the
    // content size.
    EXPECT_EQ(Vec2(q[3].x, q[3].y), Vec2(9, 5));
    s->setFlipX(true);
    s->buildQuad(AffineTransform::identity(), q);
    // Mirrored, the centred position 2 takes the offset the other way, 2 - 1 = 1. Seen from the
    // other side, the right gap of 10 - 9 = 1 becomes the left one.
    EXPECT_EQ(q[0].x, 1.0f); // the offset mirrors with the picture
}

TEST_F(SpriteSheetTest, DrawHandsWorldSpaceQuadWithPremultipliedColour) {
    // A plain node adds no quad of its own, so the single recorded quad must be the sprite's.
    RefPtr<Node> parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    RefPtr<Sprite> s = Sprite::createWithSpriteFrameName("plano.png");
    s->setPosition(10, 0);
    s->setColor(Color3B(200, 100, 50));
    s->setOpacity(128);
    parent->addChild(s);
    restest::QuadRecorder r;
    parent->visit(r, AffineTransform::identity());
    ASSERT_EQ(r.quads.size(), 1u);
    const Vertex* v = r.quads[0].v;
    // With numbers, the quad runs from x 114 to 126 and starts at y 46.
    EXPECT_EQ(r.quads[0].texture, s->getTexture());
    // Anchor (0.5, 0.5): the centre sits at (10, 0) in the parent, scaled 2 and moved.
    EXPECT_FLOAT_EQ(v[0].x, 100 + 2 * (10 - kW / 2.0f));
    EXPECT_FLOAT_EQ(v[0].y, 50 + 2 * (0 - kH / 2.0f));
    EXPECT_FLOAT_EQ(v[3].x, 100 + 2 * (10 + kW / 2.0f));
    // Each channel is scaled by 128 / 255: 200 becomes 100.4, 100 becomes 50.2 and 50 becomes
    // 25.1. The fractions are small, so rounding and cutting off give the same bytes.
    EXPECT_EQ(v[0].color, Color4B(100, 50, 25, 128));
}

TEST_F(SpriteSheetTest, MissingFrameCallsTheStrictHandlerAndGivesAnEmptySprite) {
    std::vector<std::string> missing;
    // The handler refers to a local vector while the cache is shared, so it is removed again right
    // after the one call that needs it.
    SpriteFrameCache::shared().setMissingFrameHandler(
        [&](const std::string& name) { missing.push_back(name); });
    restest::LogCapture log;
    RefPtr<Sprite> s = Sprite::createWithSpriteFrameName("no_existe.png");
    SpriteFrameCache::shared().setMissingFrameHandler(nullptr);
    // The sprite exists even without its frame, so callers can go on using it; it has no texture
    // and no size, and a visit draws nothing.
    ASSERT_TRUE(s);
    EXPECT_EQ(missing, std::vector<std::string>{"no_existe.png"});
    EXPECT_TRUE(log.contains("sprite frame not found: no_existe.png"));
    EXPECT_EQ(s->getTexture(), nullptr);
    EXPECT_EQ(s->getContentSize(), Size());
    restest::QuadRecorder r;
    s->visit(r, AffineTransform::identity());
    EXPECT_TRUE(r.quads.empty());
}

TEST_F(SpriteSheetTest, ChangingTheDisplayedFrame) {
    RefPtr<Sprite> s = Sprite::createWithSpriteFrameName("plano.png");
    EXPECT_EQ(s->getFrameName(), "plano.png");
    s->setDisplayFrameWithName("recortado.png");
    EXPECT_EQ(s->getFrameName(), "recortado.png");
    EXPECT_EQ(s->getContentSize(), Size(10, 8));
    // Both frames have the same 6 x 4 size, texture and picture, and differ in where they lie, in
    // offset and in source size, so the comparison must look beyond those.
    EXPECT_TRUE(s->isFrameDisplayed(SpriteFrameCache::shared().spriteFrameByName("recortado.png")));
    EXPECT_FALSE(s->isFrameDisplayed(SpriteFrameCache::shared().spriteFrameByName("plano.png")));
}

TEST(Sprite, FromImageFileTakesTheWholeImageAndItsName) {
    // This test does not use the sheet fixture, so it brings its own resource folder and empties
    // the shared texture cache itself at the end.
    restest::ScratchResources res;
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePng(restest::patternImage(5, 3, true), png));
    res.write("fondo.png", png);
    RefPtr<Sprite> s = Sprite::create("fondo.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getFrameName(), "fondo.png");
    EXPECT_EQ(s->getContentSize(), Size(5, 3));
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    Vertex q[4];
    s->buildQuad(AffineTransform::identity(), q);
    // The coordinates run from 0 to 1 on both axes: the image is its own texture and nothing is
    // cut off.
    EXPECT_EQ(q[0].u, 0.0f);
    EXPECT_EQ(q[0].v, 1.0f); // bottom-left shows the last stored row
    EXPECT_EQ(q[3].u, 1.0f);
    EXPECT_EQ(q[3].v, 0.0f);
    restest::LogCapture log;
    // A missing image file gives a null pointer, unlike a missing sheet frame, which gives an
    // empty sprite.
    EXPECT_FALSE(Sprite::create("no_hay.png"));
    EXPECT_TRUE(log.contains("no_hay.png"));
    TextureCache::shared().removeAllTextures();
}
