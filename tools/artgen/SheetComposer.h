// Packs rendered frames into one texture and describes them as a sprite-sheet frame list;
// also draws the contact sheet a person looks at to check the art.
#pragma once
#include <string>
#include <vector>

#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace artgen {

struct RenderedFrame {
    std::string name;
    engine::Image image;
};

struct ComposedSheet {
    engine::Image texture;
    engine::PlistSheet plist;
};

class SheetComposer {
  public:
    // Pixels each frame's outermost rows and columns are copied outward into the padding.
    // Linear filtering at a frame's edge then blends the frame with itself rather than with
    // transparency, so tiles drawn side by side at fractional positions show no seam. The
    // packer reserves this border around every frame, plus its usual gap between borders.
    static constexpr int kEdgeExtrusion = 2;

    // Frames keep the given order in the frame list. False with a message naming the
    // sheet when they do not fit in the largest texture.
    static bool compose(const std::vector<RenderedFrame>& frames, const std::string& baseName,
                        ComposedSheet& out, std::string& error);
    // The texture over a checkerboard, each frame outlined, so that transparent edges and
    // overlaps show.
    static engine::Image contactSheet(const ComposedSheet& sheet);
};

} // namespace artgen
