// A textured quad: from an image file, a texture or a sprite frame of the cache. The
// texture rectangle crops it; flipX mirrors it; blend factors say how it mixes.
#pragma once
#include <string>

#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace engine {

class Sprite : public Node {
  public:
    // Null (and a log line naming the file) when the image cannot be loaded.
    static RefPtr<Sprite> create(const std::string& imageFile);
    static RefPtr<Sprite> createWithTexture(Texture2D* texture);
    static RefPtr<Sprite> createWithTexture(Texture2D* texture, const Rect& rectInPixels);
    static RefPtr<Sprite> createWithSpriteFrame(SpriteFrame* frame);
    // Missing frames: see SpriteFrameCache::spriteFrameByName. Returns an empty sprite
    // (no texture, zero size) so that the game can go on; tests fail on the handler.
    static RefPtr<Sprite> createWithSpriteFrameName(const std::string& frameName);
    Sprite();
    ~Sprite() override;

    void setDisplayFrame(SpriteFrame* frame);
    void setDisplayFrameWithName(const std::string& frameName); // logs a missing frame
    bool isFrameDisplayed(SpriteFrame* frame) const;
    SpriteFrame* getDisplayFrame() const { return frame_.get(); }
    // The frame name or image file this sprite shows ("" for a bare texture).
    const std::string& getFrameName() const { return frameName_; }

    // Crops to the given rectangle of the current frame's area (pixels, relative to the
    // texture like the frame rect); the content size becomes the rectangle's size.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return textureRect_; }
    Texture2D* getTexture() const { return texture_.get(); }
    void setTexture(Texture2D* texture);

    void setFlipX(bool f) { flipX_ = f; }
    bool isFlipX() const { return flipX_; }
    void setFlipY(bool f) { flipY_ = f; }
    bool isFlipY() const { return flipY_; }
    void setBlendFunc(const BlendFunc& b) { blend_ = b; }
    const BlendFunc& getBlendFunc() const { return blend_; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    // The four corners in world space, in quad order (bl, br, tl, tr), with texture
    // coordinates and the premultiplied opacity/colour; used by draw() and by tests.
    void buildQuad(const AffineTransform& nodeToWorld, Vertex out[4]) const;

  private:
    RefPtr<Texture2D> texture_;
    RefPtr<SpriteFrame> frame_;
    std::string frameName_;
    Rect textureRect_;
    bool rectRotated_ = false;
    Vec2 frameOffset_;
    bool flipX_ = false, flipY_ = false;
    BlendFunc blend_ = kBlendDefault;
};

} // namespace engine
