// The real drawing backend: OpenGL ES 2.0 or OpenGL 2.1 (their common subset), with a
// current context made by the host. A frame's drawing is recorded and sent at its end:
// all of its vertices in one buffer upload, quads that share a texture and blend as one
// indexed draw, and only the GL state that differs from what is already set. Kept strips
// (StripMesh) live in buffers of their own and are moved by a transform. Textures are
// uploaded on first use and again after the context was lost. A host that shows frames
// with a buffer swap can ask for frames that match the previous one to be left undrawn.
#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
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
    void drawStripMesh(Texture2D* texture, const BlendFunc& blend, const StripMesh& mesh,
                       const AffineTransform& toWindow) override;
    void releaseMesh(uint64_t id) override;
    void beginRenderTarget(RenderTexture* target, const Color4F& clearColour) override;
    void endRenderTarget() override;
    void releaseTexture(Texture2D* texture) override;
    void reloadTextures() override;
    std::vector<uint8_t> readTexturePixels(Texture2D* texture) override;
    std::vector<uint8_t> readFramebuffer(int& width, int& height) override;
    std::string name() const override { return "gl"; }

    size_t liveTextureCount() const { return live_.size(); }
    size_t liveMeshCount() const { return meshes_.size(); }

    // With this on, a frame that would draw exactly what the last drawn frame drew (same
    // commands, vertices, textures and sizes) sends nothing; lastFrameDrawn() says so and
    // the host keeps showing the picture it has. Off by default.
    void setSkipUnchangedFrames(bool skip) { skipUnchanged_ = skip; }
    // The next frame is drawn whatever it holds (before reading the window back).
    void forceNextFrame() { forceNext_ = true; }
    bool lastFrameDrawn() const { return lastFrameDrawn_; }

    // Where the frame goes in a window of another shape than the game's: the whole surface
    // is drawableSize pixels, the game's picture (the drawable size beginFrame is given)
    // sits with its bottom-left corner at offset, and the rest of the surface shows the
    // clear colour. Screenshots read the whole surface. The default is the picture alone.
    void setSurface(const Size& drawableSize, const Vec2& offset);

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
    struct KeptMesh {
        GLuint buffer = 0;
        unsigned version = 0;
    };
    // One recorded piece of drawing. Vertices of quads and strips are in frameVertices_.
    struct Command {
        enum class Kind : uint8_t { Clear, Quads, Strip, Mesh } kind = Kind::Clear;
        Texture2D* texture = nullptr;
        unsigned textureVersion = 0;
        BlendFunc blend;
        uint32_t first = 0, count = 0;
        Color4F colour;                  // Clear
        const StripMesh* mesh = nullptr; // Mesh: valid only in the frame that recorded it
        uint64_t meshId = 0;
        unsigned meshVersion = 0;
        AffineTransform transform;
        bool sameAs(const Command& o) const;
    };

    void createObjects();
    void forgetObjects();
    void forgetState();
    GLuint textureFor(Texture2D* texture);
    void upload(Texture2D* texture, Uploaded& record, bool withPixels);
    void applyParams(const TexParams& params, int width, int height);
    void record(const Command& command);
    // Sends every recorded command to GL and forgets them.
    void execute();
    bool frameMatchesLast() const;
    void run(const Command& c);
    void useProgramFor(GLuint textureId, const float* matrix, unsigned matrixSerial);
    void bindTexture(GLuint id);
    void setBlend(const BlendFunc& blend);
    void bindArrayBuffer(GLuint buffer);
    void pointAttributes(GLuint buffer, size_t firstVertex);
    void setProjection(float width, float height);
    void keepTargetPixels(Texture2D* texture);

    bool ready_ = false;
    bool es_ = false;
    Size surface_; // 0 x 0: the surface is the picture
    Vec2 surfaceOffset_;
    bool npotRepeat_ = true;
    GLProgram textured_, coloured_;
    GLint texturedProjection_ = -1, texturedSampler_ = -1, colouredProjection_ = -1;
    GLuint vertexBuffer_ = 0, indexBuffer_ = 0;
    float projection_[16] = {};
    unsigned projectionSerial_ = 1; // changes whenever projection_ does

    // This frame's recording, and the last drawn frame's, kept to compare with.
    std::vector<Vertex> frameVertices_, lastVertices_;
    std::vector<Command> commands_, lastCommands_;
    bool frameComparable_ = true; // nothing of this frame went out early
    bool lastComparable_ = false;
    Size frameWindow_, frameDrawable_, lastWindow_, lastDrawable_;
    bool skipUnchanged_ = false, forceNext_ = false, lastFrameDrawn_ = true;

    // What GL has bound now, so that only changes are sent. Zero or -1: not known.
    GLuint currentProgram_ = 0, currentTexture_ = 0, currentArrayBuffer_ = 0;
    bool blendKnown_ = false;
    BlendFunc currentBlend_;
    unsigned texturedMatrix_ = 0, colouredMatrix_ = 0; // serial of the matrix each program has
    GLuint attribBuffer_ = 0;
    size_t attribFirst_ = SIZE_MAX; // vertex the attribute pointers start at
    bool clearKnown_ = false;
    Color4F currentClear_;

    std::map<Texture2D*, Uploaded> live_;
    std::unordered_map<uint64_t, KeptMesh> meshes_;
    std::vector<Target> targets_;
    Size windowPixels_;
};

} // namespace engine
