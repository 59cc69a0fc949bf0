// A GL context with no window: EGL on Mesa's surfaceless platform (or a pbuffer on the
// default display), OpenGL ES 2.0 first and desktop OpenGL as the fallback. Its default
// framebuffer is an FBO of the requested size, bound while the context is current.
#pragma once
#include <memory>
#include <string>

namespace engine {

class OffscreenContext {
  public:
    enum class Api { Any, Es2, DesktopGl };
    // Null with the reason in error when no context can be made here. Any tries OpenGL ES
    // 2.0 first, then desktop OpenGL.
    static std::unique_ptr<OffscreenContext> create(int width, int height, std::string& error,
                                                    Api api = Api::Any);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // Makes the context current and binds its framebuffer.
    bool makeCurrent();
    // A different size for the framebuffer (its contents are lost).
    bool resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    unsigned framebuffer() const { return fbo_; }
    const std::string& description() const { return description_; }

  private:
    OffscreenContext() = default;
    bool createFramebuffer(std::string& error);
    void destroyFramebuffer();

    void* display_ = nullptr;
    void* context_ = nullptr;
    void* surface_ = nullptr;
    unsigned fbo_ = 0, colour_ = 0;
    int width_ = 0, height_ = 0;
    std::string description_;
};

} // namespace engine
