// Texture2D keeps premultiplied RGBA pixels on the CPU so that any backend can upload them
// lazily and again after the drawing surface is lost.
#include "engine/Texture.h"

#include <fstream>

#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {

namespace {

// The sign checks come first because a negative int would turn into a huge size_t. Widening before
// multiplying keeps the product out of int arithmetic, where large dimensions would overflow.
bool sizeMatches(int width, int height, size_t bytes) {
    return width > 0 && height > 0 && bytes == size_t(width) * size_t(height) * 4;
}

} // namespace

// An empty file counts as success with an empty buffer. If the file cannot be opened or measured,
// out keeps its old contents; a failed read clears it so no partial data is left.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg reports failure as -1, which would become an enormous size in the resize below.
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    out.resize(size_t(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
        out.clear();
        return false;
    }
    return true;
}

RefPtr<Texture2D> Texture2D::createWithImage(const Image& image, const std::string& name) {
    if (!sizeMatches(image.width, image.height, image.rgba.size())) {
        logWarning("%s: image size %dx%d does not match its %zu bytes of pixels", name.c_str(), image.width,
                   image.height, image.rgba.size());
        return nullptr;
    }
    RefPtr<Texture2D> t = RefPtr<Texture2D>::adopt(new Texture2D());
    t->width_ = image.width;
    t->height_ = image.height;
    t->name_ = name;
    t->pixels_ = image.rgba;
    for (size_t i = 0; i < t->pixels_.size(); i += 4) {
        unsigned a = t->pixels_[i + 3];
        // With alpha 255 the formula below gives back the same colour, so opaque pixels can be
        // skipped.
        if (a == 255)
            continue;
        for (size_t c = 0; c < 3; ++c) {
            // Adding 127 rounds to nearest instead of down: colour 100 at alpha 129 gives (12900 +
            // 127) / 255 = 51, where plain division gives 50. The result cannot exceed alpha,
            // since even colour 255 yields exactly alpha.
            t->pixels_[i + c] = uint8_t((t->pixels_[i + c] * a + 127) / 255);
        }
    }
    return t;
}

RefPtr<Texture2D> Texture2D::createEmpty(int width, int height, const std::string& name) {
    if (width <= 0 || height <= 0) {
        logWarning("%s: empty texture size %dx%d is not positive", name.c_str(), width, height);
        return nullptr;
    }
    RefPtr<Texture2D> t = RefPtr<Texture2D>::adopt(new Texture2D());
    t->width_ = width;
    t->height_ = height;
    t->name_ = name;
    // All zeros is transparent black, which is already valid premultiplied data.
    t->pixels_.assign(size_t(width) * size_t(height) * 4, 0);
    return t;
}

Texture2D::~Texture2D() {
    // Only a texture a backend has uploaded needs to be dropped from the GPU.
    if (backendHandle != 0) {
        if (Renderer* r = Director::getInstance()->getRenderer())
            r->releaseTexture(this);
    }
}

// The caller must have multiplied colour by alpha already; nothing is converted here. A buffer of
// the wrong size leaves both the pixels and the version as they were.
void Texture2D::setPixels(std::vector<uint8_t> premultiplied) {
    if (!sizeMatches(width_, height_, premultiplied.size())) {
        logWarning("%s: setPixels with %zu bytes for a %dx%d texture ignored", name_.c_str(),
                   premultiplied.size(), width_, height_);
        return;
    }
    pixels_ = std::move(premultiplied);
    ++version_;
}

} // namespace engine
