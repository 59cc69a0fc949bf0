// Turns what a renderer shows into a PNG file: used by the hosts' screenshot commands.
#pragma once
#include <string>

#include "engine/Renderer.h"
#include "engine/Texture.h"

namespace engine {

class FrameCapture {
  public:
    // Draws the running scene once more (nothing of the game changes) and reads it back.
    static bool captureRunningScene(Renderer& renderer, Image& out, std::string& error);
    // Reads what the window framebuffer holds now.
    static bool captureFramebuffer(Renderer& renderer, Image& out, std::string& error);
    static bool writePng(const Image& image, const std::string& file, std::string& error);
};

} // namespace engine
