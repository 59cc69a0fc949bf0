// The drawing interface. Nodes hand it geometry already transformed into window points
// (origin bottom-left); a backend projects, batches and rasterises it. The null backend
// draws nothing but counts what it was given, so everything runs headless.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Types.h"

namespace engine {

class Texture2D;
class RenderTexture;
class StripMesh;
struct AffineTransform;

struct Vertex {
    float x, y;    // window points (or render-target pixels while a target is bound)
    float u, v;    // texture coordinates, 0..1; ignored for untextured geometry
    Color4B color; // per-vertex colour, premultiplied by the caller where it matters
};

struct RenderStats {
    unsigned drawCalls = 0;  // backend draw submissions this frame
    unsigned vertices = 0;   // vertices submitted this frame
    unsigned quads = 0;      // sprite quads received this frame (before batching)
    unsigned stateCalls = 0; // GPU state changes sent this frame (backends that have them)
};

class Renderer {
  public:
    virtual ~Renderer() = default;
    // False for a renderer that throws every picture away: nodes are then still visited
    // (children sorted, parallax layers placed) but build no geometry.
    virtual bool drawsNodes() const { return true; }

    // Window size in points and the drawable size in pixels (they differ on high-DPI).
    virtual void beginFrame(const Size& windowPoints, const Size& drawablePixels) = 0;
    virtual void endFrame() = 0;
    virtual void clear(const Color4F& colour) = 0;

    // A textured quad: vertices in the order bottom-left, bottom-right, top-left, top-right.
    // Consecutive quads with the same texture and blend are drawn together.
    virtual void drawQuad(Texture2D* texture, const BlendFunc& blend, const Vertex quad[4]) = 0;
    // A triangle strip; texture null draws per-vertex colours only.
    virtual void drawTriangleStrip(Texture2D* texture, const BlendFunc& blend, const Vertex* v,
                                   size_t count) = 0;

    // A kept strip drawn through a transform from its own coordinates to window points.
    // The default transforms the vertices and draws them as an ordinary strip.
    virtual void drawStripMesh(Texture2D* texture, const BlendFunc& blend, const StripMesh& mesh,
                               const AffineTransform& toWindow);
    // The mesh is gone: a backend that keeps a copy drops it.
    virtual void releaseMesh(uint64_t) {}

    // Redirects drawing into a render target (pixel coordinates, origin bottom-left).
    virtual void beginRenderTarget(RenderTexture* target, const Color4F& clearColour) = 0;
    virtual void endRenderTarget() = 0;

    // Texture lifetime: created lazily on first draw, dropped when the texture goes.
    virtual void releaseTexture(Texture2D* texture) = 0;
    // After the drawing surface was re-created: every texture is uploaded again.
    virtual void reloadTextures() = 0;

    // RGBA8 rows, bottom row first. Empty when the backend has no pixels (null backend).
    virtual std::vector<uint8_t> readTexturePixels(Texture2D* texture) = 0;
    virtual std::vector<uint8_t> readFramebuffer(int& width, int& height) = 0;

    virtual std::string name() const = 0;

    const RenderStats& stats() const { return stats_; }
    const RenderStats& lastFrameStats() const { return lastFrame_; }

  protected:
    RenderStats stats_;
    RenderStats lastFrame_;

  private:
    std::vector<Vertex> meshScratch_;
};

// Counts draw calls as a batching backend would (one per run of quads sharing texture and
// blend, one per strip) without touching any GPU.
class NullRenderer : public Renderer {
  public:
    void beginFrame(const Size& windowPoints, const Size& drawablePixels) override;
    void endFrame() override;
    void clear(const Color4F& colour) override;
    void drawQuad(Texture2D* texture, const BlendFunc& blend, const Vertex quad[4]) override;
    void drawTriangleStrip(Texture2D* texture, const BlendFunc& blend, const Vertex* v,
                           size_t count) override;
    void beginRenderTarget(RenderTexture* target, const Color4F& clearColour) override;
    void endRenderTarget() override;
    void releaseTexture(Texture2D*) override {}
    void reloadTextures() override { ++reloads_; }
    std::vector<uint8_t> readTexturePixels(Texture2D*) override { return {}; }
    std::vector<uint8_t> readFramebuffer(int& w, int& h) override {
        w = h = 0;
        return {};
    }
    std::string name() const override { return "null"; }
    int reloadCount() const { return reloads_; }
    // Skips the nodes' geometry altogether (the verifier's re-simulations); off by default
    // so that tests can count what would be drawn.
    void setDiscardNodes(bool discard) { discardNodes_ = discard; }
    bool drawsNodes() const override { return !discardNodes_; }

  private:
    Texture2D* batchTexture_ = nullptr;
    BlendFunc batchBlend_;
    bool inBatch_ = false;
    int reloads_ = 0;
    bool discardNodes_ = false;
};

} // namespace engine
