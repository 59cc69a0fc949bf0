// How the GL backend sends a frame: kept strips drawn through their transform, only the
// state that changed, and (when the host asks) nothing at all for a frame that matches
// the one on screen.
#include <engine/StripMesh.h>

#include <functional>

#include "GLFixture.h"

using namespace engine;

namespace {

Vertex vertex(float x, float y, Color4B c) {
    Vertex v{};
    v.x = x;
    v.y = y;
    v.color = c;
    return v;
}

// A 16 x 16 square at the origin of its own coordinates.
void fillSquare(StripMesh& mesh, Color4B c) {
    const Vertex square[4] = {vertex(0, 0, c), vertex(16, 0, c), vertex(0, 16, c), vertex(16, 16, c)};
    mesh.assign(square, 4);
}

AffineTransform moved(float x, float y) {
    AffineTransform t;
    t.tx = x;
    t.ty = y;
    return t;
}

std::vector<uint8_t> frameWithMesh(GLRenderer& r, const StripMesh& mesh, const AffineTransform& t) {
    r.beginFrame(Size(GLFixture::kSide, GLFixture::kSide), Size(GLFixture::kSide, GLFixture::kSide));
    r.clear(Color4F(0, 0, 0, 1));
    r.drawStripMesh(nullptr, kBlendDefault, mesh, t);
    r.endFrame();
    int w = 0, h = 0;
    return r.readFramebuffer(w, h);
}

} // namespace

TEST_F(GLFixture, AKeptStripIsDrawnThroughItsTransformAndFollowsItsChanges) {
    StripMesh mesh;
    fillSquare(mesh, Color4B(255, 0, 0, 255));
    std::vector<uint8_t> px = frameWithMesh(*renderer_, mesh, moved(8, 40));
    EXPECT_TRUE(near(at(px, kSide, 16, 48), Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(near(at(px, kSide, 16, 16), Color4B(0, 0, 0, 255)));
    EXPECT_EQ(renderer_->liveMeshCount(), 1u);
    // Moved by its transform alone: the square is where the transform puts it.
    px = frameWithMesh(*renderer_, mesh, moved(40, 8));
    EXPECT_TRUE(near(at(px, kSide, 48, 16), Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(near(at(px, kSide, 16, 48), Color4B(0, 0, 0, 255)));
    // New vertices reach the GPU.
    fillSquare(mesh, Color4B(0, 255, 0, 255));
    px = frameWithMesh(*renderer_, mesh, moved(40, 8));
    EXPECT_TRUE(near(at(px, kSide, 48, 16), Color4B(0, 255, 0, 255)));
    // Scaled and rotated transforms apply as to any node.
    AffineTransform turned; // a quarter turn, then moved right
    turned.a = 0;
    turned.b = 1;
    turned.c = -1;
    turned.d = 0;
    turned.tx = 40;
    turned.ty = 8;
    px = frameWithMesh(*renderer_, mesh, turned);
    EXPECT_TRUE(near(at(px, kSide, 32, 16), Color4B(0, 255, 0, 255)));
    EXPECT_TRUE(near(at(px, kSide, 48, 16), Color4B(0, 0, 0, 255)));
}

TEST_F(GLFixture, AGoneMeshGivesBackItsBuffer) {
    {
        StripMesh mesh;
        fillSquare(mesh, Color4B(255, 0, 0, 255));
        frameWithMesh(*renderer_, mesh, moved(0, 0));
        EXPECT_EQ(renderer_->liveMeshCount(), 1u);
    }
    EXPECT_EQ(renderer_->liveMeshCount(), 0u);
}

TEST_F(GLFixture, SpritesOfOneTextureSendTheirStateOnceAFrame) {
    RefPtr<Texture2D> red = solidTexture(4, 4, Color4B(255, 0, 0, 255));
    RefPtr<Texture2D> blue = solidTexture(4, 4, Color4B(0, 0, 255, 255));
    RefPtr<Node> root = Node::create();
    // Two textures alternating: every batch changes the texture and nothing else.
    for (int i = 0; i < 6; ++i) {
        RefPtr<Sprite> s = Sprite::createWithTexture(i % 2 ? blue.get() : red.get());
        s->setPosition(float(8 + 8 * i), 32);
        root->addChild(s.get());
    }
    drawFrame(root.get()); // the first frame uploads textures and sets everything
    drawFrame(root.get());
    const RenderStats stats = renderer_->lastFrameStats();
    EXPECT_EQ(stats.drawCalls, 6u);
    // One vertex upload, the attribute pointers once (3), and per batch only the texture
    // bind; program, matrix and blend stay as the previous frame left them.
    EXPECT_LE(stats.stateCalls, 1u + 3u + 6u) << stats.stateCalls << " state calls for 6 draws";
}

TEST_F(GLFixture, UnchangedFramesAreNotSentWhenTheHostAsks) {
    renderer_->setSkipUnchangedFrames(true);
    RefPtr<Texture2D> red = solidTexture(8, 8, Color4B(255, 0, 0, 255));
    RefPtr<Sprite> sprite = Sprite::createWithTexture(red.get());
    sprite->setPosition(32, 32);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool drawn;
    };
    const Step steps[] = {
        {"first frame", [] {}, true},
        {"nothing changed", [] {}, false},
        {"still nothing", [] {}, false},
        {"moved", [&] { sprite->setPosition(30, 32); }, true},
        {"same again", [] {}, false},
        {"new pixels in its texture",
         [&] {
             std::vector<uint8_t> green(8 * 8 * 4, 255);
             for (size_t i = 0; i < green.size(); i += 4)
                 green[i] = green[i + 2] = 0;
             red->setPixels(green);
         },
         true},
        {"forced", [&] { renderer_->forceNextFrame(); }, true},
        {"after the forced one", [] {}, false},
    };
    for (const Step& step : steps) {
        step.change();
        renderer_->beginFrame(Size(kSide, kSide), Size(kSide, kSide));
        renderer_->clear(Color4F(0, 0, 0, 1));
        sprite->visit(*renderer_, AffineTransform::identity());
        renderer_->endFrame();
        EXPECT_EQ(renderer_->lastFrameDrawn(), step.drawn) << step.what;
    }
    // A drawn frame after skipped ones is whole.
    sprite->setPosition(32, 32);
    std::vector<uint8_t> px = drawFrame(sprite.get());
    EXPECT_TRUE(renderer_->lastFrameDrawn());
    EXPECT_TRUE(near(at(px, kSide, 32, 32), Color4B(0, 255, 0, 255)));
}
