// EGL set-up for drawing without a display. The display is never terminated: EGL hands the
// same display to every caller in the process, and another context may still use it.
#include "OffscreenContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

namespace engine {

namespace {

// Sets up an OpenGL context that needs no window and gives it a framebuffer object to draw into.
// create() opens a display, tries each permitted client API until one yields a current context,
// then has createFramebuffer() build the colour texture and the framebuffer around it. From then
// on the object owns the context, the optional pbuffer and both GL names. The framebuffer helpers
// issue plain GL calls, so this context must be current whenever they run; resize() and the
// destructor ensure that first.
bool hasToken(const char* list, const char* name) {
    if (!list)
        return false;
    const size_t len = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
        // A hit counts only as a whole word, since one extension name can be the start of another.
        // Looking for "EGL_foo" in "EGL_foo_bar EGL_foo", the hit at 0 is followed by '_' and
        // rejected; the one at 12 follows a space and ends the string. Testing p == list first
        // keeps p[-1] from reading before the string.
        if ((p == list || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0'))
            return true;
    }
    return false;
}

// Returns an initialised display, or EGL_NO_DISPLAY with how left untouched. If any surfaceless
// step fails, control falls through to the default display.
EGLDisplay openDisplay(std::string& how) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasToken(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
                how = "EGL surfaceless";
                return d;
            }
        }
    }
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
        how = "EGL default display";
        return d;
    }
    return EGL_NO_DISPLAY;
}

// The two values must belong together: api selects what eglCreateContext makes, renderableBit
// restricts the configs to those that support it.
struct ClientApi {
    EGLenum api;
    EGLint renderableBit;
    const char* name;
};

} // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::create(int width, int height, std::string& error,
                                                           Api wanted) {
    if (width <= 0 || height <= 0) {
        error = "offscreen size must be positive";
        return nullptr;
    }
    std::unique_ptr<OffscreenContext> self(new OffscreenContext());
    std::string how;
    EGLDisplay display = openDisplay(how);
    if (display == EGL_NO_DISPLAY) {
        error = "no EGL display (neither surfaceless nor default) could be initialised";
        return nullptr;
    }
    self->display_ = display;
    const ClientApi apis[2] = {{EGL_OPENGL_ES_API, EGL_OPENGL_ES2_BIT, "OpenGL ES 2.0"},
                               {EGL_OPENGL_API, EGL_OPENGL_BIT, "OpenGL"}};
    for (const ClientApi& api : apis) {
        if ((wanted == OffscreenContext::Api::Es2 && api.api != EGL_OPENGL_ES_API) ||
            (wanted == OffscreenContext::Api::DesktopGl && api.api != EGL_OPENGL_API))
            continue;
        if (!eglBindAPI(api.api))
            continue;
        // The pbuffer bit is requested even though a surface may not be needed, so that the
        // fallback below can use the same config.
        const EGLint configAttribs[] = {EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_ALPHA_SIZE,
                                        8,
                                        EGL_RENDERABLE_TYPE,
                                        api.renderableBit,
                                        EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig succeeds even when nothing matches, hence the separate test of count.
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0)
            continue;
        // Without a version attribute EGL would make an OpenGL ES 1 context. The attribute is for
        // ES, so desktop OpenGL gets no list.
        const EGLint esAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT,
                                              api.api == EGL_OPENGL_ES_API ? esAttribs : nullptr);
        if (context == EGL_NO_CONTEXT)
            continue;
        // Surfaceless first; a 1x1 pbuffer where the driver wants a surface.
        EGLSurface surface = EGL_NO_SURFACE;
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            // The size can stay 1x1 whatever the caller asked for, because drawing goes to the
            // framebuffer object.
            const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            surface = eglCreatePbufferSurface(display, config, pbufferAttribs);
            if (surface == EGL_NO_SURFACE || !eglMakeCurrent(display, surface, surface, context)) {
                if (surface != EGL_NO_SURFACE)
                    eglDestroySurface(display, surface);
                eglDestroyContext(display, context);
                continue;
            }
        }
        // From here self owns the context and surface, so the early return below releases them
        // through the destructor.
        self->context_ = context;
        self->surface_ = surface;
        self->description_ = how + ", " + api.name;
        self->width_ = width;
        self->height_ = height;
        if (!self->createFramebuffer(error))
            return nullptr;
        return self;
    }
    error = "EGL (" + how + ") offers no OpenGL ES 2.0 or OpenGL context";
    return nullptr;
}

OffscreenContext::~OffscreenContext() {
    if (!context_)
        return;
    // GL deletes act on whichever context is current. If it is another one, they are skipped, and
    // the names go with this unshared context.
    if (eglGetCurrentContext() == context_) {
        destroyFramebuffer();
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface_)
        eglDestroySurface(display_, surface_);
    eglDestroyContext(display_, context_);
}

bool OffscreenContext::makeCurrent() {
    if (!context_)
        return false;
    if (!eglMakeCurrent(display_, surface_, surface_, context_))
        return false;
    // The framebuffer binding is context state that drawing may have changed, so it is set again
    // here. The viewport is left as it was.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
}

bool OffscreenContext::resize(int width, int height) {
    if (width <= 0 || height <= 0 || !makeCurrent())
        return false;
    // A false before this point keeps the old framebuffer; a false from createFramebuffer() comes
    // after its deletion. The new one may have a different id, so framebuffer() must be read
    // again.
    destroyFramebuffer();
    width_ = width;
    height_ = height;
    std::string error;
    return createFramebuffer(error);
}

bool OffscreenContext::createFramebuffer(std::string& error) {
    // A texture attachment: RGBA8 renderbuffers are an extension on OpenGL ES 2.0.
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    // The default minifying filter expects mipmaps, and this texture has only level 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the offscreen framebuffer of " + std::to_string(width_) + "x" + std::to_string(height_) +
                " is not complete";
        return false;
    }
    // A new context takes its first viewport from its surface, here 1x1 or none, so it must be set
    // to the real size.
    glViewport(0, 0, width_, height_);
    return true;
}

void OffscreenContext::destroyFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo_)
        glDeleteFramebuffers(1, &fbo_);
    if (colour_)
        glDeleteTextures(1, &colour_);
    // Zeroed names make a repeated call skip the deletes.
    fbo_ = colour_ = 0;
}

} // namespace engine
