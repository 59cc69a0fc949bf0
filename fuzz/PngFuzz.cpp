// Feeds arbitrary bytes to the PNG image reader. A refusal names the file; an accepted
// image has exactly width x height RGBA pixels and survives a round trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    engine::Image image;
    std::string error;
    if (!engine::decodePng(bytes, "fuzz.png", image, error)) {
        if (error.find("fuzz.png") == std::string::npos)
            std::abort();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        std::abort();
    std::vector<uint8_t> encoded;
    engine::Image again;
    if (!engine::encodePng(image, encoded) || !engine::decodePng(encoded, "again.png", again, error) ||
        again.rgba != image.rgba)
        std::abort();
    return 0;
}
