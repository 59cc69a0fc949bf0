// Batching OpenGL backend. The vertex layout is the engine's Vertex as it is (position,
// texture coordinates, 8-bit colour), streamed into one buffer per frame. Texture v counts
// from the first stored row, which is also GL's row 0, so pixels go up unchanged; a render
// target's row 0 is the bottom of its picture, which the sprite showing it flips back.
#include "GLRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/Log.h"
#include "engine/RenderTexture.h"
#include "engine/StripMesh.h"

namespace engine {

namespace {

// 16-bit indices reach 65536 vertices: 16384 quads per submission.
constexpr size_t kMaxQuadsPerDraw = 16384;
// The highest index a piece of this size uses is 65535, the largest a GLushort holds; run() cuts
// longer batches to it.
constexpr size_t kMaxIndexedVertices = kMaxQuadsPerDraw * 4;

bool sameBlend(const BlendFunc& a, const BlendFunc& b) {
    return a.src == b.src && a.dst == b.dst;
}

bool sameColour(const Color4F& a, const Color4F& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool sameTransform(const AffineTransform& x, const AffineTransform& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}

// Exact comparison, field by field: the smallest movement of one vertex counts as a new picture.
// Different lengths are settled before any vertex is read.
bool sameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Vertex &p = a[i], &q = b[i];
        if (p.x != q.x || p.y != q.y || p.u != q.u || p.v != q.v || p.color.r != q.color.r ||
            p.color.g != q.color.g || p.color.b != q.color.b || p.color.a != q.color.a)
            return false;
    }
    return true;
}

// The column-major product of a projection and a 2D affine transform.
void multiply(const float projection[16], const AffineTransform& t, float out[16]) {
    // Four columns of four, so that x' = a * x + c * y + tx and y' = b * x + d * y + ty. The model
    // stands on the right of the product and is therefore applied first, the projection after it.
    const float model[16] = {t.a, t.b, 0, 0, t.c, t.d, 0, 0, 0, 0, 1, 0, t.tx, t.ty, 0, 1};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[k * 4 + row] * model[col * 4 + k];
            out[col * 4 + row] = sum;
        }
}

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
    // Reached only by a value outside the enumerators above.
    return GL_ONE;
}

// A power of two has a single bit set, which n - 1 clears: 8 & 7 is 0, while 6 & 5 is 4. Zero and
// negative sizes are refused first.
bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Looks for the name as a whole word in the space-separated list, so a longer extension name that
// merely contains it does not count. A driver that returns no list is taken as not having the
// extension.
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

// Reads from whichever framebuffer is bound at the time, bottom row first, so callers bind the
// right one beforehand. The call waits until the GPU has finished the drawing.
std::vector<uint8_t> readBoundPixels(int width, int height) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Swaps rows from both ends towards the middle: with height 5, rows 0 and 4, then 1 and 3, and row
// 2 stays where it is.
void flipRows(std::vector<uint8_t>& pixels, int width, int height) {
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(pixels.begin() + long(y * row), pixels.begin() + long((y + 1) * row),
                         pixels.begin() + long((height - 1 - y) * row));
}

} // namespace

// Decides whether two recorded commands would draw the same thing, using only the fields their
// kind fills in. The mesh pointer is left out on purpose, since endFrame() clears it in the kept
// copy; id and version stand for the mesh. Quads and strips compare only their place in the vertex
// list here, the vertices themselves are compared by frameMatchesLast().
bool GLRenderer::Command::sameAs(const Command& o) const {
    if (kind != o.kind)
        return false;
    if (kind == Kind::Clear)
        return sameColour(colour, o.colour);
    if (texture != o.texture || textureVersion != o.textureVersion || !sameBlend(blend, o.blend) ||
        count != o.count)
        return false;
    if (kind == Kind::Mesh)
        return meshId == o.meshId && meshVersion == o.meshVersion && sameTransform(transform, o.transform);
    return first == o.first;
}

GLRenderer::~GLRenderer() {
    // Textures outlive us in the caches; they must not call back into a dead renderer.
    for (auto& entry : live_) {
        if (ready_)
            glDeleteTextures(1, &entry.second.id);
        entry.first->backendHandle = 0;
        entry.first->backendVersion = 0;
    }
    // Without ready_ no GL call may be made, so the programs are abandoned: their own destructors
    // run after this body and would otherwise try to delete them.
    if (ready_) {
        for (auto& entry : meshes_)
            glDeleteBuffers(1, &entry.second.buffer);
        if (vertexBuffer_)
            glDeleteBuffers(1, &vertexBuffer_);
        if (indexBuffer_)
            glDeleteBuffers(1, &indexBuffer_);
    } else {
        textured_.abandon();
        coloured_.abandon();
    }
}

// Needs a current context. The ES flag has to be known before the shaders are compiled, and the
// uniform locations before createObjects() sets the sampler. ready_ is set last, so after a
// failure the draw calls still record and count but send nothing.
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
    // Puts a valid matrix in place until beginFrame() sets the one for the window.
    setProjection(1, 1);
    return true;
}

std::string GLRenderer::driverDescription() const {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " / " + (renderer ? renderer : "?");
}

// Makes the buffers and sets the GL state that stays fixed afterwards. Both init() and
// reloadTextures() call it, each after building the programs and fetching their uniform locations.
void GLRenderer::createObjects() {
    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    std::vector<GLushort> indices(kMaxQuadsPerDraw * 6);
    // Two triangles per quad that share the edge between vertices 1 and 2: quad 1 gets the indices
    // 4, 5, 6, 6, 5, 7. The last quad starts at 65532 and ends at 65535, which still fits.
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
    // The index buffer stays bound for good: it is the only one there is.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);
    // Locations 0, 1 and 2 are those GLProgram::build() binds for position, texture coordinates
    // and colour, so the arrays stay enabled for both programs.
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The sampler reads unit 0 for the program's whole life.
    glUseProgram(textured_.id());
    glUniform1i(texturedSampler_, 0);
    // The calls above went past the cached state, so all of it is reset, and only then is the one
    // binding known for certain written back.
    forgetState();
    currentProgram_ = textured_.id();
}

// Resets what the renderer believes GL has set, so that the next draw sends everything again. Name
// 0 and serial 0 mean nothing known, and SIZE_MAX is larger than any real vertex position, which
// makes run() set the pointers anew. Clearing lastComparable_ makes sure the next frame is really
// drawn.
void GLRenderer::forgetState() {
    currentProgram_ = currentTexture_ = currentArrayBuffer_ = 0;
    blendKnown_ = clearKnown_ = false;
    texturedMatrix_ = colouredMatrix_ = 0;
    attribBuffer_ = 0;
    attribFirst_ = SIZE_MAX;
    lastComparable_ = false;
}

// For a lost context only: names are dropped without deleting them. The texture records in live_
// stay, because reloadTextures() goes through them to upload again; meshes are uploaded again when
// next drawn.
void GLRenderer::forgetObjects() {
    textured_.abandon();
    coloured_.abandon();
    vertexBuffer_ = indexBuffer_ = 0;
    meshes_.clear(); // their buffers went with the context
}

// Changes only the CPU copy; useProgramFor() sends it when a draw needs it. With width 480, x = 0
// lands on -1 and x = 480 on 2 / 480 * 480 - 1 = 1. Both sizes are divisors and must not be zero.
void GLRenderer::setProjection(float width, float height) {
    // Points (or target pixels) with the origin bottom-left onto clip space.
    const float m[16] = {2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    if (std::equal(m, m + 16, projection_))
        return; // the programs have it already
    std::copy(m, m + 16, projection_);
    // Each program remembers the serial of the matrix it was last given, so a new serial makes
    // both of them fetch this one before their next draw.
    ++projectionSerial_;
}

// Starts an empty recording. Draw calls from here on only append to commands_ and frameVertices_;
// GL sees them at endFrame() or at an earlier flush. frameComparable_ starts true and is cleared
// by whatever splits the frame, such as a render target or a readback.
void GLRenderer::beginFrame(const Size& windowPoints, const Size& drawablePixels) {
    stats_ = RenderStats();
    commands_.clear();
    frameVertices_.clear();
    frameComparable_ = true;
    frameWindow_ = windowPoints;
    frameDrawable_ = drawablePixels;
    const bool placed = surface_.width > 0 && surface_.height > 0;
    // readFramebuffer() uses this size: with a placed surface it reads the whole surface,
    // including the parts around the picture.
    windowPixels_ = placed ? surface_ : drawablePixels;
    if (!ready_)
        return;
    if (placed)
        glViewport(GLint(surfaceOffset_.x), GLint(surfaceOffset_.y), GLsizei(drawablePixels.width),
                   GLsizei(drawablePixels.height));
    else
        glViewport(0, 0, GLsizei(drawablePixels.width), GLsizei(drawablePixels.height));
    // The projection is in points while the viewport is in pixels, so a 480 x 320 scene fills a
    // 960 x 640 drawable without its vertices being scaled.
    setProjection(windowPoints.width, windowPoints.height);
}

void GLRenderer::setSurface(const Size& drawableSize, const Vec2& offset) {
    if (drawableSize.width != surface_.width || drawableSize.height != surface_.height ||
        offset.x != surfaceOffset_.x || offset.y != surfaceOffset_.y)
        forceNext_ = true; // the same picture in another place is a new frame
    surface_ = drawableSize;
    surfaceOffset_ = offset;
}

// The cheap tests come first and the vertex comparison last, as it walks the whole frame. Both
// frames must have been recorded in one piece; otherwise the lists hold only what came after the
// last flush.
bool GLRenderer::frameMatchesLast() const {
    if (!lastComparable_ || !frameComparable_ || commands_.size() != lastCommands_.size() ||
        frameWindow_.width != lastWindow_.width || frameWindow_.height != lastWindow_.height ||
        frameDrawable_.width != lastDrawable_.width || frameDrawable_.height != lastDrawable_.height)
        return false;
    for (size_t i = 0; i < commands_.size(); ++i)
        if (!commands_[i].sameAs(lastCommands_[i]))
            return false;
    return sameVertices(frameVertices_, lastVertices_);
}

// Sends the recorded frame, or drops it when it equals the last one drawn and skipping is on; the
// framebuffer is then left untouched and lastFrameDrawn_ says so. forceNext_ holds for one frame
// only.
void GLRenderer::endFrame() {
    const bool skip = skipUnchanged_ && !forceNext_ && frameMatchesLast();
    forceNext_ = false;
    if (skip) {
        commands_.clear();
        frameVertices_.clear();
        lastFrameDrawn_ = false;
    } else {
        const bool comparable = frameComparable_;
        // Keep what this frame drew to compare the next one with (the vectors keep
        // their capacity, so this allocates nothing once warm).
        lastCommands_.assign(commands_.begin(), commands_.end());
        // Both copies must be taken before execute(), which empties the two lists.
        lastVertices_.assign(frameVertices_.begin(), frameVertices_.end());
        // A mesh may be destroyed before the next frame, so the kept commands hold no pointer to
        // it.
        for (Command& c : lastCommands_)
            c.mesh = nullptr;
        execute();
        // Without a working context nothing reached the screen, so there is no picture a later
        // frame could be said to match.
        lastComparable_ = comparable && ready_;
        lastWindow_ = frameWindow_;
        lastDrawable_ = frameDrawable_;
        lastFrameDrawn_ = true;
    }
    // Taken after execute(), so the state calls made while sending are included. A skipped frame
    // reports its draw calls, counted while recording, but no state calls.
    lastFrame_ = stats_;
    stats_ = RenderStats();
}

void GLRenderer::record(const Command& command) {
    commands_.push_back(command);
}

// Clearing is recorded in order with the draws. It also ends an open quad batch, because the last
// command is then no longer of kind Quads.
void GLRenderer::clear(const Color4F& colour) {
    Command c;
    c.kind = Command::Kind::Clear;
    c.colour = colour;
    record(c);
}

// Appends the quad to the last command if that is a quad batch with the same texture and blend,
// otherwise opens a new one. Three matching quads become one command with count 12 and one draw
// call. Only the last command is tried: joining an earlier one would change the drawing order,
// which shows wherever pictures blend.
void GLRenderer::drawQuad(Texture2D* texture, const BlendFunc& blend, const Vertex quad[4]) {
    ++stats_.quads;
    stats_.vertices += 4;
    Command* open = commands_.empty() ? nullptr : &commands_.back();
    if (!open || open->kind != Command::Kind::Quads || open->texture != texture ||
        !sameBlend(open->blend, blend)) {
        ++stats_.drawCalls;
        Command c;
        c.kind = Command::Kind::Quads;
        c.texture = texture;
        c.textureVersion = texture ? texture->version() : 0;
        c.blend = blend;
        c.first = uint32_t(frameVertices_.size());
        record(c);
        // Fetched again after record(), since growing the vector may have moved its elements.
        open = &commands_.back();
    }
    frameVertices_.insert(frameVertices_.end(), quad, quad + 4);
    open->count += 4;
}

// Each strip is a command of its own, as joining two would draw triangles between them. An empty
// strip leaves no trace, not even in the statistics.
void GLRenderer::drawTriangleStrip(Texture2D* texture, const BlendFunc& blend, const Vertex* v,
                                   size_t count) {
    if (count == 0)
        return;
    ++stats_.drawCalls;
    stats_.vertices += unsigned(count);
    Command c;
    c.kind = Command::Kind::Strip;
    c.texture = texture;
    c.textureVersion = texture ? texture->version() : 0;
    c.blend = blend;
    c.first = uint32_t(frameVertices_.size());
    c.count = uint32_t(count);
    frameVertices_.insert(frameVertices_.end(), v, v + count);
    record(c);
}

// Records a reference to the mesh instead of copying its vertices, so the mesh must stay alive
// until the commands are sent or be given up through releaseMesh(). The transform is kept with the
// command and applied on the GPU, so a mesh that only moves needs no new vertices.
void GLRenderer::drawStripMesh(Texture2D* texture, const BlendFunc& blend, const StripMesh& mesh,
                               const AffineTransform& toWindow) {
    if (mesh.size() == 0)
        return;
    ++stats_.drawCalls;
    stats_.vertices += unsigned(mesh.size());
    Command c;
    c.kind = Command::Kind::Mesh;
    c.texture = texture;
    c.textureVersion = texture ? texture->version() : 0;
    c.blend = blend;
    c.count = uint32_t(mesh.size());
    c.mesh = &mesh;
    c.meshId = mesh.id();
    c.meshVersion = mesh.version();
    c.transform = toWindow;
    record(c);
}

// Forgets a mesh and its buffer. Draws of it that are still recorded lose their pointer here and
// their buffer below, and run() then passes over them.
void GLRenderer::releaseMesh(uint64_t id) {
    // A recorded draw of it would read freed vertices.
    for (Command& c : commands_)
        if (c.kind == Command::Kind::Mesh && c.meshId == id)
            c.mesh = nullptr;
    auto found = meshes_.find(id);
    if (found == meshes_.end())
        return;
    if (ready_) {
        // GL may hand the deleted name out again; a cache still holding it would take the new
        // buffer for one already bound and skip the call.
        if (attribBuffer_ == found->second.buffer)
            attribBuffer_ = 0;
        if (currentArrayBuffer_ == found->second.buffer)
            currentArrayBuffer_ = 0;
        glDeleteBuffers(1, &found->second.buffer);
    }
    meshes_.erase(found);
}

// Texture name 0 selects the plain colour program. The program has to be made current before the
// matrix is sent, since glUniform calls act on the current one. A uniform belongs to its program,
// hence a separate serial for each; serial 0 stands for a matrix that is sent every time.
void GLRenderer::useProgramFor(GLuint textureId, const float* matrix, unsigned matrixSerial) {
    const GLProgram& program = textureId ? textured_ : coloured_;
    if (currentProgram_ != program.id()) {
        glUseProgram(program.id());
        currentProgram_ = program.id();
        ++stats_.stateCalls;
    }
    unsigned& has = textureId ? texturedMatrix_ : colouredMatrix_;
    if (has != matrixSerial || matrixSerial == 0) {
        glUniformMatrix4fv(textureId ? texturedProjection_ : colouredProjection_, 1, GL_FALSE, matrix);
        has = matrixSerial;
        ++stats_.stateCalls;
    }
    if (textureId)
        bindTexture(textureId);
}

// The cache holds only as long as texture bindings go through here and unit 0 stays active, as
// createObjects() left it.
void GLRenderer::bindTexture(GLuint id) {
    if (currentTexture_ == id)
        return;
    glBindTexture(GL_TEXTURE_2D, id);
    currentTexture_ = id;
    ++stats_.stateCalls;
}

void GLRenderer::setBlend(const BlendFunc& blend) {
    if (blendKnown_ && sameBlend(currentBlend_, blend))
        return;
    glBlendFunc(toGl(blend.src), toGl(blend.dst));
    currentBlend_ = blend;
    blendKnown_ = true;
    ++stats_.stateCalls;
}

void GLRenderer::bindArrayBuffer(GLuint buffer) {
    if (currentArrayBuffer_ == buffer)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    currentArrayBuffer_ = buffer;
    ++stats_.stateCalls;
}

// Points the three attributes at firstVertex within the buffer, which then counts as vertex 0 for
// the following draws. GL ties each pointer to the array buffer bound at the time of the call, so
// the buffer is bound first. Colour bytes are normalised: 255 reaches the shader as 1.0.
void GLRenderer::pointAttributes(GLuint buffer, size_t firstVertex) {
    if (attribBuffer_ == buffer && attribFirst_ == firstVertex)
        return;
    bindArrayBuffer(buffer);
    const size_t base = firstVertex * sizeof(Vertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(base + offsetof(Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(base + offsetof(Vertex, u)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(base + offsetof(Vertex, color)));
    attribBuffer_ = buffer;
    attribFirst_ = firstVertex;
    stats_.stateCalls += 3;
}

// Sends everything recorded so far and empties both lists, so recording goes on with vertex
// positions from 0. Besides endFrame(), it is called wherever GL must catch up first: around
// render targets, before readbacks and before a texture in use is released. Without a working
// context the recording is just dropped.
void GLRenderer::execute() {
    if (commands_.empty() || !ready_) {
        commands_.clear();
        frameVertices_.clear();
        return;
    }
    if (!frameVertices_.empty()) {
        bindArrayBuffer(vertexBuffer_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(frameVertices_.size() * sizeof(Vertex)),
                     frameVertices_.data(), GL_STREAM_DRAW);
        ++stats_.stateCalls;
        // New storage: the pointers must be set again even at the same offsets.
        if (attribBuffer_ == vertexBuffer_)
            attribFirst_ = SIZE_MAX;
    }
    // The commands run in recorded order, which blending relies on.
    for (const Command& c : commands_)
        run(c);
    commands_.clear();
    frameVertices_.clear();
}

// Turns one command into GL calls. Program, matrix, texture, blend and pointers go through the
// caching helpers, so neighbouring commands that share them cost little more than the draw itself.
void GLRenderer::run(const Command& c) {
    switch (c.kind) {
    case Command::Kind::Clear:
        if (!clearKnown_ || !sameColour(currentClear_, c.colour)) {
            glClearColor(c.colour.r, c.colour.g, c.colour.b, c.colour.a);
            currentClear_ = c.colour;
            clearKnown_ = true;
            ++stats_.stateCalls;
        }
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    case Command::Kind::Quads: {
        const GLuint textureId = textureFor(c.texture);
        useProgramFor(textureId, projection_, projectionSerial_);
        setBlend(c.blend);
        // A run longer than the index buffer goes out in pieces; it still counts as one
        // batch, as the null backend counts it.
        for (uint32_t done = 0; done < c.count;) {
            const uint32_t first = c.first + done;
            // A batch of 70000 vertices goes out as 65536 and then 4464. The second piece would
            // reach past the index range, so the test below moves the pointers to its start. The
            // test for attribFirst_ > first comes before the subtractions, which would wrap around
            // otherwise, and also catches SIZE_MAX.
            const uint32_t n = std::min<uint32_t>(uint32_t(kMaxIndexedVertices), c.count - done);
            // The shared index buffer counts from the attribute pointers' start in fours.
            if (attribBuffer_ != vertexBuffer_ || attribFirst_ > first || (first - attribFirst_) % 4 != 0 ||
                first - attribFirst_ + n > kMaxIndexedVertices)
                pointAttributes(vertexBuffer_, first);
            // With the pointers at 0, a batch at vertex 12 with 8 vertices starts at quad 3, that
            // is index 18, and draws 12 indices. After a strip of 5 vertices it would start at 17,
            // which is no multiple of 4, so the pointers move to 17 and the offset is 0.
            const size_t quadOffset = (first - attribFirst_) / 4;
            glDrawElements(GL_TRIANGLES, GLsizei(n / 4 * 6), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(quadOffset * 6 * sizeof(GLushort)));
            done += n;
        }
        return;
    }
    case Command::Kind::Strip: {
        const GLuint textureId = textureFor(c.texture);
        useProgramFor(textureId, projection_, projectionSerial_);
        setBlend(c.blend);
        // A strip uses no indices, so neither the multiple of four nor the 65536 limit matters. If
        // the pointers stand at 0 and the strip starts at 17, it is drawn from vertex 17 without
        // moving them.
        if (attribBuffer_ != vertexBuffer_ || attribFirst_ > c.first)
            pointAttributes(vertexBuffer_, c.first);
        glDrawArrays(GL_TRIANGLE_STRIP, GLint(c.first - attribFirst_), GLsizei(c.count));
        return;
    }
    case Command::Kind::Mesh: {
        // A released mesh can still be drawn if a buffer of the right version is at hand; the
        // pointer is needed only for an upload.
        auto found = meshes_.find(c.meshId);
        if ((found == meshes_.end() || found->second.version != c.meshVersion) && !c.mesh)
            return; // gone before its frame was sent
        if (found == meshes_.end()) {
            found = meshes_.emplace(c.meshId, KeptMesh()).first;
            glGenBuffers(1, &found->second.buffer);
        }
        KeptMesh& kept = found->second;
        // Vertices are uploaded only when the mesh's version has changed. Its storage is then new,
        // so pointers into it have to be set again.
        if (kept.version != c.meshVersion) {
            bindArrayBuffer(kept.buffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(c.mesh->size() * sizeof(Vertex)), c.mesh->data(),
                         GL_STATIC_DRAW);
            kept.version = c.meshVersion;
            ++stats_.stateCalls;
            if (attribBuffer_ == kept.buffer)
                attribFirst_ = SIZE_MAX;
        }
        const GLuint textureId = textureFor(c.texture);
        float matrix[16];
        // The mesh keeps its own coordinates; the product takes them to the window and on to clip
        // space in one step.
        multiply(projection_, c.transform, matrix);
        useProgramFor(textureId, matrix, 0); // serial 0: a matrix of its own, always sent
        // The next ordinary draw must send the plain projection again.
        (textureId ? texturedMatrix_ : colouredMatrix_) = 0;
        setBlend(c.blend);
        // The pointers now refer to the mesh's buffer. The next quads or strip see that
        // attribBuffer_ is not vertexBuffer_ and set them back.
        pointAttributes(kept.buffer, 0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(c.count));
        return;
    }
    }
}

// Gives the GL name for a texture, creating and uploading it on first use and bringing it up to
// date when its version has moved on. No texture gives 0, which selects the colour program. live_
// keeps the bare pointer, so a texture must go through releaseTexture() before it is destroyed.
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

// Binding comes first because the calls after it act on the bound texture. The parameters are
// remembered so that textureFor() can tell a change of sampling from a change of pixels, and
// storing the version marks the texture as up to date.
void GLRenderer::upload(Texture2D* texture, Uploaded& record, bool withPixels) {
    const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
    bindTexture(record.id);
    if (withPixels)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture->pixels().data());
    record.params = texture->getTexParameters();
    applyParams(record.params, w, h);
    texture->backendHandle = record.id;
    texture->backendVersion = texture->version();
}

// Acts on the bound texture. Where NPOT repeat is missing, a repeating 480 x 320 texture is
// clamped to its edge, while a 512 x 256 one still repeats.
void GLRenderer::applyParams(const TexParams& params, int width, int height) {
    auto filter = [](TexFilter f) { return GLint(f == TexFilter::Linear ? GL_LINEAR : GL_NEAREST); };
    // Without NPOT repeat support a repeating NPOT texture would sample as black.
    const bool canRepeat = npotRepeat_ || (isPowerOfTwo(width) && isPowerOfTwo(height));
    auto wrap = [canRepeat](TexWrap w) {
        return GLint(w == TexWrap::Repeat && canRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    };
    // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps; without this
    // call the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(params.wrapT));
}

void GLRenderer::beginRenderTarget(RenderTexture* target, const Color4F& clearColour) {
    // What the frame drew so far goes to the window first; the target's drawing is sent
    // when it ends. Such a frame is never compared with another.
    execute();
    frameComparable_ = false;
    if (!ready_ || !target || !target->getTexture())
        return;
    // The framebuffer, viewport and projection in force are saved with the target, so targets can
    // be nested: each end puts back what its own begin found.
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
    // Inside a target one unit is one of its pixels, not a point of the window.
    setProjection(float(target->getPixelsWide()), float(target->getPixelsHigh()));
    glClearColor(clearColour.r, clearColour.g, clearColour.b, clearColour.a);
    // The clear colour was set directly, past currentClear_, so the next recorded clear must send
    // its own.
    clearKnown_ = false;
    glClear(GL_COLOR_BUFFER_BIT);
    targets_.push_back(t);
}

// The order matters: the target's draws are sent and its pixels read while its framebuffer is
// still bound, and only then does the previous one come back. With no target open, this only
// flushes.
void GLRenderer::endRenderTarget() {
    execute();
    if (targets_.empty())
        return;
    Target t = targets_.back();
    targets_.pop_back();
    keepTargetPixels(t.target->getTexture());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(t.previousFbo));
    glViewport(t.previousViewport[0], t.previousViewport[1], t.previousViewport[2], t.previousViewport[3]);
    std::copy(t.previousProjection, t.previousProjection + 16, projection_);
    // projection_ was written without setProjection(), so the serial has to be raised here or the
    // programs would keep the target's matrix.
    ++projectionSerial_;
    glDeleteFramebuffers(1, &t.fbo);
}

// Must run while the target's framebuffer is bound, as it reads from there.
void GLRenderer::keepTargetPixels(Texture2D* texture) {
    // A copy on the CPU lets the picture come back after the context is lost; it is
    // already on the GPU, so the version bump must not cause an upload.
    texture->setPixels(readBoundPixels(texture->getPixelsWide(), texture->getPixelsHigh()));
    auto found = live_.find(texture);
    if (found != live_.end())
        texture->backendVersion = texture->version();
}

// Draws already recorded with this texture are sent while it still exists; one match is enough,
// since the flush sends them all.
void GLRenderer::releaseTexture(Texture2D* texture) {
    for (const Command& c : commands_)
        if (c.texture == texture) {
            // This empties the list being walked, so the loop must be left at once.
            execute();
            frameComparable_ = false;
            break;
        }
    // The last frame's picture may have used it; a new texture could take its address.
    lastComparable_ = false;
    auto found = live_.find(texture);
    if (found == live_.end())
        return;
    if (ready_) {
        // As with buffers, GL may reuse the name, and a stale entry would make bindTexture() skip
        // a bind that is needed.
        if (currentTexture_ == found->second.id)
            currentTexture_ = 0;
        glDeleteTextures(1, &found->second.id);
    }
    live_.erase(found);
    // Marks the texture as not uploaded, so a later draw creates it afresh.
    texture->backendHandle = 0;
    texture->backendVersion = 0;
}

// Rebuilds everything in a new context, in the order init() uses: programs, uniform locations,
// objects, and the textures after that. What the current frame had recorded is lost, as are open
// render targets. After a failed init() there is nothing to rebuild.
void GLRenderer::reloadTextures() {
    // Everything of the old context is gone with it: names are re-made, not deleted.
    commands_.clear();
    frameVertices_.clear();
    frameComparable_ = false;
    targets_.clear();
    if (!ready_)
        return;
    forgetObjects();
    std::string error;
    if (!textured_.build(kVertexShader, kTexturedFragment, es_, error) ||
        !coloured_.build(kVertexShader, kColouredFragment, es_, error)) {
        logWarning("GLRenderer :: cannot rebuild shaders after the surface was re-created: %s",
                   error.c_str());
        // From here on drawing only records and counts, and the destructor makes no GL calls.
        ready_ = false;
        return;
    }
    // A new link may assign other locations, so the old ones cannot be kept.
    texturedProjection_ = textured_.uniform("u_projection");
    texturedSampler_ = textured_.uniform("u_texture");
    colouredProjection_ = coloured_.uniform("u_projection");
    createObjects();
    // createObjects() has reset the cached bindings by now. That has to come first: a new texture
    // name may equal one from the old context, and bindTexture() would take it for bound. Render
    // targets come back from the copy keepTargetPixels() made.
    for (auto& entry : live_) {
        glGenTextures(1, &entry.second.id);
        upload(entry.first, entry.second, true);
    }
}

// Reads a texture through a temporary framebuffer, as OpenGL ES 2.0 has no call that reads one
// directly. Pending draws are sent first so that the pixels are current. The result is empty when
// there is no context or texture, or when the framebuffer is not complete.
std::vector<uint8_t> GLRenderer::readTexturePixels(Texture2D* texture) {
    execute();
    // The flush has cut the recording in two, so the rest must not be compared as if it were the
    // whole frame.
    frameComparable_ = false;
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
    // The framebuffer found at the start is put back, so a readback in the middle of a render
    // target does not divert its drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

// Reads the window's pixels, bottom row first, at the size the last beginFrame() noted. Failure is
// reported as 0 x 0 with no pixels, which captureFramebuffer() tests for.
std::vector<uint8_t> GLRenderer::readFramebuffer(int& width, int& height) {
    execute();
    frameComparable_ = false;
    width = int(windowPixels_.width);
    height = int(windowPixels_.height);
    if (!ready_ || width <= 0 || height <= 0) {
        width = height = 0;
        return {};
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // Inside render targets the window is the framebuffer that was bound before the outermost one
    // began, so the first entry is used and not the last.
    if (!targets_.empty())
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(targets_.front().previousFbo));
    std::vector<uint8_t> pixels = readBoundPixels(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return pixels;
}

} // namespace engine
