// PNG reading and writing through libpng's simplified API, which reports damage as a message
// instead of jumping out of our code.
#include <png.h>

#include <cstring>

#include "engine/Texture.h"

namespace engine {

namespace {

// Larger images are treated as damage: no sheet or screenshot of ours comes near this.
constexpr png_uint_32 kMaxSide = 8192;
// libpng stops reading after the image data, so a file cut inside its closing chunk would
// pass unnoticed; every complete PNG ends with exactly these bytes.
constexpr uint8_t kIendChunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

} // namespace

bool decodePng(const std::vector<uint8_t>& bytes, const std::string& fileName, Image& out,
               std::string& error) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        error = fileName + ": not a PNG file (bad signature)";
        return false;
    }
    if (bytes.size() < 8 + sizeof kIendChunk ||
        std::memcmp(bytes.data() + bytes.size() - sizeof kIendChunk, kIendChunk, sizeof kIendChunk) != 0) {
        error = fileName + ": PNG is truncated (no closing IEND chunk)";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = fileName + ": damaged PNG (" + image.message + ")";
        png_image_free(&image);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        error = fileName + ": PNG size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " is out of range (1 to 8192)";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = fileName + ": damaged PNG (" + image.message + ")";
        png_image_free(&image);
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba = std::move(pixels);
    return true;
}

bool encodePng(const Image& image, std::vector<uint8_t>& out) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) {
        return false;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

} // namespace engine
