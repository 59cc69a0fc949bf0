// Render targets route drawing to the director's renderer between begin and end, draw
// nodes in target pixels, and show their texture with row 0 at the bottom.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/RenderTexture.h"
#include "resource_fixtures.h"

using namespace engine;

// Checks the calls and vertices a render texture sends to a recording renderer, with no real
// drawing surface. In the first test the recorder becomes the director's renderer before the
// target begins, so the sprite drawn between begin and end lands in its event list. The second
// hands the recorder straight to visit, which draws the target as a sprite-like quad.
class RenderTextureTest : public enginetest::DirectorTest {};

TEST_F(RenderTextureTest, DrawsNodesInTargetPixelsBetweenBeginAndEnd) {
    restest::QuadRecorder r;
    director()->setRenderer(&r);
    RefPtr<RenderTexture> rt = RenderTexture::create(64, 32);
    ASSERT_TRUE(rt);
    EXPECT_TRUE(rt->getTexture()->isRenderTarget);
    EXPECT_EQ(rt->getTexture()->getPixelsWide(), 64);
    EXPECT_EQ(rt->getTexture()->getPixelsHigh(), 32);

    RefPtr<Texture2D> tex = Texture2D::createWithImage(restest::patternImage(4, 4), "t");
    RefPtr<Sprite> s = Sprite::createWithTexture(tex.get());
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(5, 7);
    rt->beginWithClear(0.1f, 0.2f, 0.3f, 0.4f);
    rt->drawNode(s.get());
    rt->end();
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "quad", "end"}));
    EXPECT_EQ(r.lastTarget, rt.get());
    EXPECT_FLOAT_EQ(r.lastClear.b, 0.3f);
    EXPECT_FLOAT_EQ(r.lastClear.a, 0.4f);
    ASSERT_EQ(r.quads.size(), 1u);
    // With the anchor at the corner, vertex 0 is the sprite's position itself, so one unit equals
    // one target pixel.
    EXPECT_EQ(Vec2(r.quads[0].v[0].x, r.quads[0].v[0].y), Vec2(5, 7));
    EXPECT_TRUE(rt->readPixels().empty()); // the recorder keeps no pixels
}

TEST_F(RenderTextureTest, ShowsItsTextureWithRowZeroAtTheBottom) {
    restest::QuadRecorder r;
    RefPtr<RenderTexture> rt = RenderTexture::create(64, 32);
    rt->setPosition(100, 100);
    rt->visit(r, AffineTransform::identity());
    ASSERT_EQ(r.quads.size(), 1u);
    const Vertex* v = r.quads[0].v;
    EXPECT_EQ(r.quads[0].texture, rt->getTexture());
    // Centred on its position, bottom-left corner sampling v = 0.
    EXPECT_EQ(Vec2(v[0].x, v[0].y), Vec2(68, 84));
    // A 64 x 32 target centred on (100, 100) spans 100 ± 32 across and 100 ± 16 up, so vertex 3 is
    // the top-right corner.
    EXPECT_EQ(Vec2(v[3].x, v[3].y), Vec2(132, 116));
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[2].v, 1.0f);
}

TEST_F(RenderTextureTest, RefusesAbsurdSizes) {
    restest::LogCapture log;
    EXPECT_FALSE(RenderTexture::create(0, 10));
    EXPECT_FALSE(RenderTexture::create(10, 9000));
    // Both refusals must leave a line: one for the zero width, one for the height of 9000.
    EXPECT_EQ(log.lines().size(), 2u);
}
