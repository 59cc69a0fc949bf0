// Feeds arbitrary text to the sprite-sheet frame-list reader. A refusal must say which
// file it was about; an accepted sheet must hold only frames a texture could really have.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/SpriteFrame.h"

namespace {

bool finite(const engine::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::PlistSheet sheet;
    std::string error;
    if (!engine::parseSpriteSheetPlist(text, "fuzz.plist", sheet, error)) {
        if (error.find("fuzz.plist") == std::string::npos)
            std::abort();
        return 0;
    }
    for (const engine::PlistFrame& frame : sheet.frames) {
        if (!finite(frame.frame) || frame.frame.size.width < 0 || frame.frame.size.height < 0)
            std::abort();
        if (!std::isfinite(frame.offset.x) || !std::isfinite(frame.offset.y))
            std::abort();
    }
    // What the reader accepted, the writer must be able to write and the reader to read back.
    engine::PlistSheet again;
    if (!engine::parseSpriteSheetPlist(engine::writeSpriteSheetPlist(sheet), "again.plist", again, error) ||
        again.frames.size() != sheet.frames.size())
        std::abort();
    return 0;
}
