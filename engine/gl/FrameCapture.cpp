// Framebuffer rows arrive bottom row first; images are stored top row first.
#include "FrameCapture.h"

#include <algorithm>
#include <fstream>

#include "engine/Director.h"

namespace engine {

// Turns the picture a renderer holds into an image and then into a PNG file. The running scene is
// drawn as one complete frame, because the renderer may only record draws until endFrame(), and
// then the framebuffer is read, turned upright and made opaque. Encoding and writing are a
// separate step that takes the finished image. Each step that can fail returns false with the
// reason in error.
bool FrameCapture::captureRunningScene(Renderer& renderer, Image& out, std::string& error) {
    Director* director = Director::getInstance();
    const Size win = director->getWinSize();
    const float scale = director->getView() ? director->getView()->getPixelScale() : 1.0f;
    renderer.beginFrame(win, Size(win.width * scale, win.height * scale));
    renderer.clear(Color4F(0, 0, 0, 1));
    if (Scene* scene = director->getRunningScene())
        scene->visit(renderer, AffineTransform::identity());
    renderer.endFrame();
    return captureFramebuffer(renderer, out, error);
}

bool FrameCapture::captureFramebuffer(Renderer& renderer, Image& out, std::string& error) {
    int w = 0, h = 0;
    std::vector<uint8_t> rows = renderer.readFramebuffer(w, h);
    // The GL backend answers 0 x 0 with no bytes when it cannot read; the size check also keeps
    // the row copies below inside the array.
    if (w <= 0 || h <= 0 || rows.size() != size_t(w) * size_t(h) * 4) {
        error = "the " + renderer.name() + " renderer has no pixels to capture";
        return false;
    }
    const size_t stride = size_t(w) * 4;
    out.width = w;
    out.height = h;
    out.rgba.resize(rows.size());
    // With h = 3, output row 0 is taken from source row 2, row 1 from row 1 and row 2 from row 0.
    for (int y = 0; y < h; ++y)
        std::copy_n(rows.begin() + long(size_t(h - 1 - y) * stride), stride,
                    out.rgba.begin() + long(size_t(y) * stride));
    // The window is opaque; a translucent clear must not make the picture see-through.
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        out.rgba[i] = 255;
    return true;
}

bool FrameCapture::writePng(const Image& image, const std::string& file, std::string& error) {
    std::vector<uint8_t> png;
    if (!encodePng(image, png)) {
        error = file + ": PNG encoding failed";
        return false;
    }
    std::ofstream outFile(file, std::ios::binary | std::ios::trunc);
    if (!outFile || !outFile.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()))) {
        error = file + ": cannot write the screenshot";
        return false;
    }
    return true;
}

} // namespace engine
