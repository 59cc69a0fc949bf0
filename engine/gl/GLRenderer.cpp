// Batching OpenGL backend. The vertex layout is the engine's Vertex as it is (position,
// texture coordinates, 8-bit colour), streamed into one buffer per draw. Texture v counts
// from the first stored row, which is also GL's row 0, so pixels go up unchanged; a render
// target's row 0 is the bottom of its picture, which the sprite showing it flips back.
#include "GLRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/Log.h"
#include "engine/RenderTexture.h"

namespace engine {

namespace {

// 16-bit indices reach 65536 vertices: 16384 quads per submission.
constexpr size_t kMaxQuadsPerDraw = 16384;

const char* kVertexShader = "attribute vec2 a_position;\n"
                            "attribute vec2 a_texCoord;\n"
                            "attribute vec4 a_color;\n"
                            "uniform mat4 u_projection;\n"
                            "varying vec4 v_color;\n"
                            "varying vec2 v_texCoord;\n"
                            "void main() {\n"
                            "  v_color = a_color;\n"
                            "  v_texCoord = a_texCoord;\n"
                            "  gl_Position = u_projection * vec4(a_position, 0.0, 1.0);\n"
                            "}\n";

// Textures and vertex colours are both premultiplied, so their product is too.
const char* kTexturedFragment =
    "varying vec4 v_color;\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "void main() { gl_FragColor = texture2D(u_texture, v_texCoord) * v_color; }\n";

const char* kColouredFragment = "varying vec4 v_color;\n"
                                "void main() { gl_FragColor = v_color; }\n";

GLenum toGl(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero:
        return GL_ZERO;
    case BlendFactor::One:
        return GL_ONE;
    case BlendFactor::SrcColor:
        return GL_SRC_COLOR;
    case BlendFactor::OneMinusSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha:
        return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstColor:
        return GL_DST_COLOR;
    case BlendFactor::OneMinusDstColor:
        return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha:
        return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ONE;
}

bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

bool hasExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all)
        return false;
    const size_t len = std::strlen(name);
    for (const char* p = std::strstr(all, name); p; p = std::strstr(p + 1, name)) {
        const bool startOk = p == all || p[-1] == ' ';
        const bool endOk = p[len] == ' ' || p[len] == '\0';
        if (startOk && endOk)
            return true;
    }
    return false;
}

std::vector<uint8_t> readBoundPixels(int width, int height) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

void flipRows(std::vector<uint8_t>& pixels, int width, int height) {
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(pixels.begin() + long(y * row), pixels.begin() + long((y + 1) * row),
                         pixels.begin() + long((height - 1 - y) * row));
}

} // namespace

GLRenderer::~GLRenderer() {
    // Textures outlive us in the caches; they must not call back into a dead renderer.
    for (auto& entry : live_) {
        if (ready_)
            glDeleteTextures(1, &entry.second.id);
        entry.first->backendHandle = 0;
        entry.first->backendVersion = 0;
    }
    if (ready_) {
        if (vertexBuffer_)
            glDeleteBuffers(1, &vertexBuffer_);
        if (indexBuffer_)
            glDeleteBuffers(1, &indexBuffer_);
    } else {
        textured_.abandon();
        coloured_.abandon();
    }
}

bool GLRenderer::init(std::string& error) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
        error = "no current OpenGL context";
        return false;
    }
    es_ = std::strncmp(version, "OpenGL ES", 9) == 0;
    // Only OpenGL ES 2.0 without the extension limits NPOT textures to clamping.
    npotRepeat_ =
        !es_ || std::strncmp(version, "OpenGL ES 2.", 12) != 0 || hasExtension("GL_OES_texture_npot");
    if (!textured_.build(kVertexShader, kTexturedFragment, es_, error) ||
        !coloured_.build(kVertexShader, kColouredFragment, es_, error))
        return false;
    texturedProjection_ = textured_.uniform("u_projection");
    texturedSampler_ = textured_.uniform("u_texture");
    colouredProjection_ = coloured_.uniform("u_projection");
    createObjects();
    ready_ = true;
    setProjection(1, 1);
    return true;
}

std::string GLRenderer::driverDescription() const {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " / " + (renderer ? renderer : "?");
}

void GLRenderer::createObjects() {
    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    std::vector<GLushort> indices(kMaxQuadsPerDraw * 6);
    for (size_t q = 0; q < kMaxQuadsPerDraw; ++q) {
        const GLushort base = GLushort(q * 4);
        const GLushort quad[6] = {base,
                                  GLushort(base + 1),
                                  GLushort(base + 2),
                                  GLushort(base + 2),
                                  GLushort(base + 1),
                                  GLushort(base + 3)};
        std::copy(quad, quad + 6, indices.begin() + long(q * 6));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void GLRenderer::forgetObjects() {
    textured_.abandon();
    coloured_.abandon();
    vertexBuffer_ = indexBuffer_ = 0;
}

void GLRenderer::setProjection(float width, float height) {
    // Points (or target pixels) with the origin bottom-left onto clip space.
    const float m[16] = {2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    std::copy(m, m + 16, projection_);
}

void GLRenderer::beginFrame(const Size& windowPoints, const Size& drawablePixels) {
    stats_ = RenderStats();
    batch_.clear();
    inBatch_ = false;
    windowPixels_ = drawablePixels;
    if (!ready_)
        return;
    glViewport(0, 0, GLsizei(drawablePixels.width), GLsizei(drawablePixels.height));
    setProjection(windowPoints.width, windowPoints.height);
}

void GLRenderer::endFrame() {
    flush();
    lastFrame_ = stats_;
    stats_ = RenderStats();
}

void GLRenderer::clear(const Color4F& colour) {
    flush();
    if (!ready_)
        return;
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GLRenderer::drawQuad(Texture2D* texture, const BlendFunc& blend, const Vertex quad[4]) {
    ++stats_.quads;
    stats_.vertices += 4;
    if (!inBatch_ || texture != batchTexture_ || blend != batchBlend_) {
        flush();
        ++stats_.drawCalls;
        inBatch_ = true;
        batchTexture_ = texture;
        batchBlend_ = blend;
    }
    batch_.insert(batch_.end(), quad, quad + 4);
}

void GLRenderer::drawTriangleStrip(Texture2D* texture, const BlendFunc& blend, const Vertex* v,
                                   size_t count) {
    if (count == 0)
        return;
    flush();
    ++stats_.drawCalls;
    stats_.vertices += unsigned(count);
    submit(texture, blend, v, count, false);
}

void GLRenderer::flush() {
    if (inBatch_ && !batch_.empty()) {
        // A run longer than the index buffer goes out in pieces; it still counts as one
        // batch, as the null backend counts it.
        const size_t perDraw = kMaxQuadsPerDraw * 4;
        for (size_t first = 0; first < batch_.size(); first += perDraw)
            submit(batchTexture_, batchBlend_, batch_.data() + first,
                   std::min(perDraw, batch_.size() - first), true);
    }
    batch_.clear();
    inBatch_ = false;
}

void GLRenderer::submit(Texture2D* texture, const BlendFunc& blend, const Vertex* v, size_t count,
                        bool indexed) {
    if (!ready_)
        return;
    const GLuint textureId = textureFor(texture);
    const GLProgram& program = textureId ? textured_ : coloured_;
    glUseProgram(program.id());
    if (textureId) {
        glBindTexture(GL_TEXTURE_2D, textureId);
        glUniform1i(texturedSampler_, 0);
        glUniformMatrix4fv(texturedProjection_, 1, GL_FALSE, projection_);
    } else {
        glUniformMatrix4fv(colouredProjection_, 1, GL_FALSE, projection_);
    }
    glBlendFunc(toGl(blend.src), toGl(blend.dst));
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(Vertex)), v, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    if (indexed) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glDrawElements(GL_TRIANGLES, GLsizei(count / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
    } else {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(count));
    }
}

GLuint GLRenderer::textureFor(Texture2D* texture) {
    if (!texture)
        return 0;
    auto found = live_.find(texture);
    if (found == live_.end()) {
        Uploaded& record = live_[texture];
        glGenTextures(1, &record.id);
        upload(texture, record, true);
        return record.id;
    }
    Uploaded& record = found->second;
    if (texture->backendVersion != texture->version()) {
        // A render target's pixels live on the GPU: new sampling must not wipe them.
        const bool paramsOnly =
            texture->isRenderTarget &&
            std::memcmp(&record.params, &texture->getTexParameters(), sizeof(TexParams)) != 0;
        upload(texture, record, !paramsOnly);
    }
    return record.id;
}

void GLRenderer::upload(Texture2D* texture, Uploaded& record, bool withPixels) {
    const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
    glBindTexture(GL_TEXTURE_2D, record.id);
    if (withPixels)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture->pixels().data());
    record.params = texture->getTexParameters();
    applyParams(record.params, w, h);
    texture->backendHandle = record.id;
    texture->backendVersion = texture->version();
}

void GLRenderer::applyParams(const TexParams& params, int width, int height) {
    auto filter = [](TexFilter f) { return GLint(f == TexFilter::Linear ? GL_LINEAR : GL_NEAREST); };
    // Without NPOT repeat support a repeating NPOT texture would sample as black.
    const bool canRepeat = npotRepeat_ || (isPowerOfTwo(width) && isPowerOfTwo(height));
    auto wrap = [canRepeat](TexWrap w) {
        return GLint(w == TexWrap::Repeat && canRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    };
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(params.wrapT));
}

void GLRenderer::beginRenderTarget(RenderTexture* target, const Color4F& clearColour) {
    flush();
    if (!ready_ || !target || !target->getTexture())
        return;
    Texture2D* texture = target->getTexture();
    Target t;
    t.target = target;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &t.previousFbo);
    glGetIntegerv(GL_VIEWPORT, t.previousViewport);
    std::copy(projection_, projection_ + 16, t.previousProjection);
    const GLuint textureId = textureFor(texture);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureId, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        logWarning("GLRenderer :: render target %dx%d is not complete; its drawing is lost",
                   target->getPixelsWide(), target->getPixelsHigh());
    glViewport(0, 0, target->getPixelsWide(), target->getPixelsHigh());
    setProjection(float(target->getPixelsWide()), float(target->getPixelsHigh()));
    glClearColor(clearColour.r, clearColour.g, clearColour.b, clearColour.a);
    glClear(GL_COLOR_BUFFER_BIT);
    targets_.push_back(t);
}

void GLRenderer::endRenderTarget() {
    flush();
    if (targets_.empty())
        return;
    Target t = targets_.back();
    targets_.pop_back();
    keepTargetPixels(t.target->getTexture());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(t.previousFbo));
    glViewport(t.previousViewport[0], t.previousViewport[1], t.previousViewport[2], t.previousViewport[3]);
    std::copy(t.previousProjection, t.previousProjection + 16, projection_);
    glDeleteFramebuffers(1, &t.fbo);
}

void GLRenderer::keepTargetPixels(Texture2D* texture) {
    // A copy on the CPU lets the picture come back after the context is lost; it is
    // already on the GPU, so the version bump must not cause an upload.
    texture->setPixels(readBoundPixels(texture->getPixelsWide(), texture->getPixelsHigh()));
    auto found = live_.find(texture);
    if (found != live_.end())
        texture->backendVersion = texture->version();
}

void GLRenderer::releaseTexture(Texture2D* texture) {
    if (texture == batchTexture_) {
        flush();
        batchTexture_ = nullptr;
    }
    auto found = live_.find(texture);
    if (found == live_.end())
        return;
    if (ready_)
        glDeleteTextures(1, &found->second.id);
    live_.erase(found);
    texture->backendHandle = 0;
    texture->backendVersion = 0;
}

void GLRenderer::reloadTextures() {
    // Everything of the old context is gone with it: names are re-made, not deleted.
    batch_.clear();
    inBatch_ = false;
    targets_.clear();
    if (!ready_)
        return;
    forgetObjects();
    std::string error;
    if (!textured_.build(kVertexShader, kTexturedFragment, es_, error) ||
        !coloured_.build(kVertexShader, kColouredFragment, es_, error)) {
        logWarning("GLRenderer :: cannot rebuild shaders after the surface was re-created: %s",
                   error.c_str());
        ready_ = false;
        return;
    }
    texturedProjection_ = textured_.uniform("u_projection");
    texturedSampler_ = textured_.uniform("u_texture");
    colouredProjection_ = coloured_.uniform("u_projection");
    createObjects();
    for (auto& entry : live_) {
        glGenTextures(1, &entry.second.id);
        upload(entry.first, entry.second, true);
    }
}

std::vector<uint8_t> GLRenderer::readTexturePixels(Texture2D* texture) {
    flush();
    if (!ready_ || !texture)
        return {};
    const GLuint textureId = textureFor(texture);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureId, 0);
    std::vector<uint8_t> pixels;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
        pixels = readBoundPixels(w, h);
        // An image's first stored row is its top; a render target's is its bottom.
        if (!texture->isRenderTarget)
            flipRows(pixels, w, h);
    } else {
        logWarning("GLRenderer :: cannot read back texture %s", texture->getName().c_str());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

std::vector<uint8_t> GLRenderer::readFramebuffer(int& width, int& height) {
    flush();
    width = int(windowPixels_.width);
    height = int(windowPixels_.height);
    if (!ready_ || width <= 0 || height <= 0) {
        width = height = 0;
        return {};
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (!targets_.empty())
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(targets_.front().previousFbo));
    std::vector<uint8_t> pixels = readBoundPixels(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return pixels;
}

} // namespace engine
