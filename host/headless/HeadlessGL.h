// Real drawing for the windowless host: an offscreen GL context and the GL renderer,
// switched on at start (--gl) or by the first screenshot. Must outlive the game session,
// whose textures are released through the renderer.
#pragma once
#include <memory>
#include <string>

namespace engine {
class GLRenderer;
class OffscreenContext;
} // namespace engine

class HeadlessGL {
  public:
    HeadlessGL(int width, int height);
    ~HeadlessGL();

    // Installs the GL renderer in the director; false with the reason.
    bool enable(std::string& error);
    bool enabled() const { return renderer_ != nullptr; }
    // Draws the current frame and writes it to file as a PNG, switching GL on if needed.
    bool screenshot(const std::string& file, std::string& error);

  private:
    int width_, height_;
    std::unique_ptr<engine::OffscreenContext> context_;
    std::unique_ptr<engine::GLRenderer> renderer_;
};
