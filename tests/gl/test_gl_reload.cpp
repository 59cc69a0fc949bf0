// Losing the drawing surface: after a new context and reloadTextures() every live texture,
// render targets included, draws as before.
#include "GLFixture.h"

using namespace engine;

namespace {

void recreateContext(std::unique_ptr<OffscreenContext>& context) {
    // The old context goes first, as it does when a phone drops its surface.
    context.reset();
    std::string error;
    context = OffscreenContext::create(GLFixture::kSide, GLFixture::kSide, error);
    ASSERT_TRUE(context) << error;
}

} // namespace

TEST_F(GLFixture, TexturesDrawAgainAfterTheSurfaceIsRecreated) {
    RefPtr<Texture2D> texture = solidTexture(8, 8, Color4B(20, 200, 90, 255));
    RefPtr<Sprite> sprite = Sprite::createWithTexture(texture.get());
    sprite->setPosition(32, 32);
    EXPECT_TRUE(near(at(drawFrame(sprite.get()), kSide, 32, 32), Color4B(20, 200, 90, 255)));
    EXPECT_EQ(renderer_->liveTextureCount(), 1u);

    recreateContext(context_);
    renderer_->reloadTextures();
    EXPECT_NE(texture->backendHandle, 0u);
    EXPECT_TRUE(near(at(drawFrame(sprite.get()), kSide, 32, 32), Color4B(20, 200, 90, 255)));
}

TEST_F(GLFixture, RenderTargetPictureSurvivesTheSurfaceLoss) {
    RefPtr<RenderTexture> target = RenderTexture::create(16, 16);
    target->beginWithClear(1, 0.5f, 0, 1);
    target->end();
    recreateContext(context_);
    renderer_->reloadTextures();
    std::vector<uint8_t> texels = target->readPixels();
    ASSERT_EQ(texels.size(), size_t(16 * 16 * 4));
    EXPECT_TRUE(near(at(texels, 16, 8, 8), Color4B(255, 128, 0, 255)));
}

TEST_F(GLFixture, ReleasedTexturesLeaveTheRegistry) {
    {
        RefPtr<Texture2D> texture = solidTexture(4, 4, Color4B(1, 2, 3, 255));
        RefPtr<Sprite> sprite = Sprite::createWithTexture(texture.get());
        drawFrame(sprite.get());
        EXPECT_EQ(renderer_->liveTextureCount(), 1u);
    }
    EXPECT_EQ(renderer_->liveTextureCount(), 0u);
    recreateContext(context_);
    renderer_->reloadTextures(); // nothing dangling is touched
    EXPECT_EQ(renderer_->liveTextureCount(), 0u);
}
