// The real drawing backend: OpenGL ES 2.0 or OpenGL 2.1 (their common subset), with a
// current context made by the host. Quads that share a texture and blend go out as one
// indexed draw; textures are uploaded on first use and again after the context was lost.
#pragma once
#include <GLES2/gl2.h>

#include <map>
#include <string>
#include <vector>

#include "GLProgram.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"

namespace engine {

class GLRenderer : public Renderer {
  public:
    // Needs a current context; call init() before drawing.
    GLRenderer() = default;
    ~GLRenderer() override;

    // Builds programs and buffers in the current context; false with the reason.
    bool init(std::string& error);
    bool isEs() const { return es_; }
    // What the driver calls itself ("OpenGL ES 3.2 Mesa 22.3.6", "llvmpipe ...").
    std::string driverDescription() const;

    void beginFrame(const Size& windowPoints, const Size& drawablePixels) override;
    void endFrame() override;
    void clear(const Color4F& colour) override;
    void drawQuad(Texture2D* texture, const BlendFunc& blend, const Vertex quad[4]) override;
    void drawTriangleStrip(Texture2D* texture, const BlendFunc& blend, const Vertex* v,
                           size_t count) override;
    void beginRenderTarget(RenderTexture* target, const Color4F& clearColour) override;
    void endRenderTarget() override;
    void releaseTexture(Texture2D* texture) override;
    void reloadTextures() override;
    std::vector<uint8_t> readTexturePixels(Texture2D* texture) override;
    std::vector<uint8_t> readFramebuffer(int& width, int& height) override;
    std::string name() const override { return "gl"; }

    size_t liveTextureCount() const { return live_.size(); }

  private:
    struct Uploaded {
        GLuint id = 0;
        TexParams params;
    };
    struct Target {
        RenderTexture* target = nullptr;
        GLuint fbo = 0;
        GLint previousFbo = 0;
        GLint previousViewport[4] = {0, 0, 0, 0};
        float previousProjection[16];
    };

    void createObjects();
    void forgetObjects();
    GLuint textureFor(Texture2D* texture);
    void upload(Texture2D* texture, Uploaded& record, bool withPixels);
    void applyParams(const TexParams& params, int width, int height);
    void flush();
    void submit(Texture2D* texture, const BlendFunc& blend, const Vertex* v, size_t count, bool indexed);
    void setProjection(float width, float height);
    void keepTargetPixels(Texture2D* texture);

    bool ready_ = false;
    bool es_ = false;
    bool npotRepeat_ = true;
    GLProgram textured_, coloured_;
    GLint texturedProjection_ = -1, texturedSampler_ = -1, colouredProjection_ = -1;
    GLuint vertexBuffer_ = 0, indexBuffer_ = 0;
    float projection_[16];

    std::vector<Vertex> batch_;
    Texture2D* batchTexture_ = nullptr;
    BlendFunc batchBlend_;
    bool inBatch_ = false;

    std::map<Texture2D*, Uploaded> live_;
    std::vector<Target> targets_;
    Size windowPixels_;
};

} // namespace engine
