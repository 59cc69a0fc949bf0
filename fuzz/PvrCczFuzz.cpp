// Feeds arbitrary bytes to the .pvr.ccz texture reader. A refusal names the file; an
// accepted texture has exactly width x height RGBA pixels.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    engine::Image image;
    std::string error;
    if (!engine::decodePvrCcz(bytes, "fuzz.pvr.ccz", image, error)) {
        if (error.find("fuzz.pvr.ccz") == std::string::npos)
            std::abort();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        std::abort();
    return 0;
}
