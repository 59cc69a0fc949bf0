// Render targets. Drawing goes through the director's renderer in target pixels with the
// origin at the bottom-left, so pixel row 0 of the target is the bottom of the picture;
// the sprite that shows the target is flipped vertically to match, since sprite texture
// coordinates count v from the first stored row. The node is centred on its position
// (anchor 0.5, 0.5) with a content size of the target's pixel size.
#include "engine/RenderTexture.h"

#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {

namespace {

constexpr int kMaxSide = 8192;

Renderer* currentRenderer() {
    return Director::getInstance()->getRenderer();
}

} // namespace

RefPtr<RenderTexture> RenderTexture::create(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        logWarning("RenderTexture :: size %dx%d is out of range (1 to 8192)", width, height);
        return nullptr;
    }
    RefPtr<RenderTexture> rt = makeRef<RenderTexture>();
    rt->w_ = width;
    rt->h_ = height;
    rt->texture_ = Texture2D::createEmpty(width, height, "RenderTexture");
    rt->texture_->isRenderTarget = true;
    rt->sprite_ = Sprite::createWithTexture(rt->texture_.get());
    rt->sprite_->setFlipY(true);
    rt->sprite_->setPosition(float(width) / 2, float(height) / 2);
    rt->setAnchorPoint(Vec2(0.5f, 0.5f));
    rt->setContentSize(Size(float(width), float(height)));
    return rt;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    if (Renderer* renderer = currentRenderer())
        renderer->beginRenderTarget(this, Color4F(r, g, b, a));
}

void RenderTexture::end() {
    if (Renderer* renderer = currentRenderer())
        renderer->endRenderTarget();
}

void RenderTexture::drawNode(Node* node) {
    Renderer* renderer = currentRenderer();
    if (node && renderer)
        node->visit(*renderer, AffineTransform::identity());
}

std::vector<uint8_t> RenderTexture::readPixels() const {
    Renderer* renderer = currentRenderer();
    return renderer ? renderer->readTexturePixels(texture_.get()) : std::vector<uint8_t>();
}

void RenderTexture::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    if (!isVisible())
        return;
    const AffineTransform toWorld = parentToWorld.concat(nodeToParentTransform());
    if (sprite_)
        sprite_->visit(renderer, toWorld);
    Node::visit(renderer, parentToWorld);
}

} // namespace engine
