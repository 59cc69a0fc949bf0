// An off-screen target: begin, draw nodes or geometry (pixel coordinates, origin
// bottom-left), end; then its texture can be drawn like any other.
#pragma once
#include "engine/Sprite.h"

namespace engine {

class RenderTexture : public Node {
  public:
    static RefPtr<RenderTexture> create(int width, int height);
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // Draws a node into the target, as if the target were the window.
    void drawNode(Node* node);
    Texture2D* getTexture() const { return texture_.get(); }
    Sprite* getSprite() const { return sprite_.get(); }
    int getPixelsWide() const { return w_; }
    int getPixelsHigh() const { return h_; }
    // RGBA8 rows, bottom row first; empty with the null renderer.
    std::vector<uint8_t> readPixels() const;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;

  private:
    RefPtr<Texture2D> texture_;
    RefPtr<Sprite> sprite_;
    int w_ = 0, h_ = 0;
};

} // namespace engine
