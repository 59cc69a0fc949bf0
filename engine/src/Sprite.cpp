// Sprites build one quad from their texture rectangle. Texture coordinates follow the
// texture's row order: v = 0 is the first (top) row of Texture2D::pixels(). Frames stored
// rotated in their sheet (90 degrees clockwise) get their corners turned back here, so
// every sprite shows upright.
#include "engine/Sprite.h"

#include <algorithm>
#include <utility>

#include "engine/Log.h"
#include "engine/Renderer.h"

namespace engine {

namespace {

uint8_t scaled(uint8_t c, uint8_t opacity) {
    return uint8_t((unsigned(c) * opacity + 127) / 255);
}

} // namespace

Sprite::Sprite() {
    anchor_ = Vec2(0.5f, 0.5f);
}

Sprite::~Sprite() = default;

RefPtr<Sprite> Sprite::create(const std::string& imageFile) {
    Texture2D* texture = TextureCache::shared().addImage(imageFile);
    if (!texture) {
        logWarning("Sprite :: cannot create from image %s", imageFile.c_str());
        return nullptr;
    }
    RefPtr<Sprite> s = createWithTexture(texture);
    s->frameName_ = imageFile;
    return s;
}

RefPtr<Sprite> Sprite::createWithTexture(Texture2D* texture) {
    Rect whole;
    if (texture)
        whole = Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh()));
    return createWithTexture(texture, whole);
}

RefPtr<Sprite> Sprite::createWithTexture(Texture2D* texture, const Rect& rectInPixels) {
    RefPtr<Sprite> s = makeRef<Sprite>();
    s->texture_ = RefPtr<Texture2D>(texture);
    s->setTextureRect(rectInPixels);
    return s;
}

RefPtr<Sprite> Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    RefPtr<Sprite> s = makeRef<Sprite>();
    if (frame)
        s->setDisplayFrame(frame);
    return s;
}

RefPtr<Sprite> Sprite::createWithSpriteFrameName(const std::string& frameName) {
    return createWithSpriteFrame(SpriteFrameCache::shared().spriteFrameByName(frameName));
}

void Sprite::setDisplayFrame(SpriteFrame* frame) {
    if (!frame) {
        logWarning("Sprite :: setDisplayFrame without a frame ignored");
        return;
    }
    RefPtr<SpriteFrame> keep(frame); // the frame may be our own current one
    frame_ = keep;
    texture_ = RefPtr<Texture2D>(frame->getTexture());
    frameName_ = frame->getName();
    textureRect_ = frame->getRect();
    rectRotated_ = frame->isRotated();
    frameOffset_ = frame->getOffset();
    setContentSize(frame->getOriginalSize());
}

void Sprite::setDisplayFrameWithName(const std::string& frameName) {
    if (SpriteFrame* f = SpriteFrameCache::shared().spriteFrameByName(frameName))
        setDisplayFrame(f);
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    if (!frame)
        return false;
    if (frame == frame_.get())
        return true;
    return frame->getTexture() == texture_.get() && frame->getRect() == textureRect_ &&
           frame->isRotated() == rectRotated_;
}

void Sprite::setTextureRect(const Rect& rect) {
    textureRect_ = rect;
    // A crop is drawn filling its own content box; a trimmed frame's offset no longer
    // applies to a rectangle the caller chose.
    frameOffset_ = Vec2();
    setContentSize(rect.size);
}

void Sprite::setTexture(Texture2D* texture) {
    bool hadTexture = texture_.get() != nullptr;
    texture_ = RefPtr<Texture2D>(texture);
    if (!hadTexture && texture && textureRect_.size == Size()) {
        setTextureRect(Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
    }
}

void Sprite::buildQuad(const AffineTransform& nodeToWorld, Vertex out[4]) const {
    const float w = textureRect_.size.width, h = textureRect_.size.height;
    const Vec2 offset(flipX_ ? -frameOffset_.x : frameOffset_.x, flipY_ ? -frameOffset_.y : frameOffset_.y);
    const float x0 = offset.x + (contentSize_.width - w) / 2;
    const float y0 = offset.y + (contentSize_.height - h) / 2;
    const Vec2 corners[4] = {{x0, y0}, {x0 + w, y0}, {x0, y0 + h}, {x0 + w, y0 + h}};

    // Texture coordinates of the on-screen corners bl, br, tl, tr.
    float tu[4] = {0, 0, 0, 0}, tv[4] = {0, 0, 0, 0};
    if (texture_) {
        const float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
        const float x = textureRect_.origin.x, y = textureRect_.origin.y;
        if (rectRotated_) {
            // Stored turned clockwise: the on-screen left edge is the stored top edge,
            // the on-screen bottom edge the stored left edge; it occupies h x w.
            const float l = x / tw, r = (x + h) / tw, t = y / th, b = (y + w) / th;
            const float u[4] = {l, l, r, r}, v[4] = {t, b, t, b};
            std::copy(u, u + 4, tu);
            std::copy(v, v + 4, tv);
        } else {
            const float l = x / tw, r = (x + w) / tw, t = y / th, b = (y + h) / th;
            const float u[4] = {l, r, l, r}, v[4] = {b, b, t, t};
            std::copy(u, u + 4, tu);
            std::copy(v, v + 4, tv);
        }
    }
    int order[4] = {0, 1, 2, 3};
    if (flipX_) {
        std::swap(order[0], order[1]);
        std::swap(order[2], order[3]);
    }
    if (flipY_) {
        std::swap(order[0], order[2]);
        std::swap(order[1], order[3]);
    }

    const Color4B colour(scaled(color_.r, opacity_), scaled(color_.g, opacity_), scaled(color_.b, opacity_),
                         opacity_);
    for (int i = 0; i < 4; ++i) {
        Vec2 p = nodeToWorld.apply(corners[i]);
        out[i] = Vertex{p.x, p.y, tu[order[i]], tv[order[i]], colour};
    }
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!texture_ || textureRect_.size.width <= 0 || textureRect_.size.height <= 0)
        return;
    Vertex quad[4];
    buildQuad(nodeToWorld, quad);
    renderer.drawQuad(texture_.get(), blend_, quad);
}

} // namespace engine
