// The headless renderer: draws nothing, but counts submissions exactly as the batching
// GL backend would, so draw-call budgets can be checked without a GPU.
#include "engine/Renderer.h"

#include "engine/StripMesh.h"

namespace engine {

void NullRenderer::beginFrame(const Size&, const Size&) {
    stats_ = RenderStats();
    inBatch_ = false;
}

void NullRenderer::endFrame() {
    inBatch_ = false;
    lastFrame_ = stats_;
    stats_ = RenderStats();
}

void NullRenderer::clear(const Color4F&) {
    inBatch_ = false;
}

void NullRenderer::drawQuad(Texture2D* texture, const BlendFunc& blend, const Vertex[4]) {
    ++stats_.quads;
    stats_.vertices += 4;
    if (!inBatch_ || texture != batchTexture_ || blend != batchBlend_) {
        ++stats_.drawCalls;
        inBatch_ = true;
        batchTexture_ = texture;
        batchBlend_ = blend;
    }
}

void NullRenderer::drawTriangleStrip(Texture2D*, const BlendFunc&, const Vertex*, size_t count) {
    if (count == 0)
        return;
    inBatch_ = false;
    ++stats_.drawCalls;
    stats_.vertices += unsigned(count);
}

// Backends without kept buffers (and recorders in tests) see the strip in window points.
void Renderer::drawStripMesh(Texture2D* texture, const BlendFunc& blend, const StripMesh& mesh,
                             const AffineTransform& toWindow) {
    meshScratch_.resize(mesh.size());
    for (size_t i = 0; i < mesh.size(); ++i) {
        const Vertex& from = mesh.data()[i];
        const Vec2 p = toWindow.apply(Vec2(from.x, from.y));
        meshScratch_[i] = from;
        meshScratch_[i].x = p.x;
        meshScratch_[i].y = p.y;
    }
    drawTriangleStrip(texture, blend, meshScratch_.data(), meshScratch_.size());
}

void NullRenderer::beginRenderTarget(RenderTexture*, const Color4F&) {
    inBatch_ = false;
}

void NullRenderer::endRenderTarget() {
    inBatch_ = false;
}

} // namespace engine
