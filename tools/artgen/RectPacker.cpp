/*
 * Tries textures from small to large and keeps the first in which stb_rect_pack places every
 * frame. The pack method chooses the candidates and skips hopeless ones cheaply, while tryPack
 * runs the packer on one candidate and writes the places only on success. The define must come
 * before the include, since it makes the header emit the packer's function bodies here.
 */
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include "RectPacker.h"

namespace artgen {

bool RectPacker::tryPack(const std::vector<std::pair<int, int>>& sizes, int width, int height,
                         std::vector<PackedRect>& places) const {
    std::vector<stbrp_rect> rects(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        rects[i].id = int(i);
        // The padding keeps linear filtering from bleeding a neighbour into a frame's edge.
        rects[i].w = sizes[i].first + padding_;
        rects[i].h = sizes[i].second + padding_;
    }
    std::vector<stbrp_node> nodes(size_t(width) + 1);
    stbrp_context context;
    // Each rectangle carries its padding on the left and top, so a target smaller by one padding
    // leaves the same margin at the right and bottom.
    stbrp_init_target(&context, width - padding_, height - padding_, nodes.data(), int(nodes.size()));
    stbrp_setup_heuristic(&context, STBRP_HEURISTIC_Skyline_BF_sortHeight);
    if (!stbrp_pack_rects(&context, rects.data(), int(rects.size())))
        return false;
    places.assign(sizes.size(), PackedRect{});
    for (const stbrp_rect& r : rects)
        places[size_t(r.id)] = {r.x + padding_, r.y + padding_};
    return true;
}

bool RectPacker::pack(const std::vector<std::pair<int, int>>& sizes, std::vector<PackedRect>& places,
                      int& textureWidth, int& textureHeight) const {
    long long area = 0;
    for (const auto& s : sizes)
        area += (long long)(s.first + padding_) * (s.second + padding_);
    // Candidate textures by growing area, wide before tall for the same area.
    for (int side = 16; side <= maxSide_; side *= 2) {
        for (int h : {side / 2, side}) {
            if (h < 8 || (long long)side * h < area)
                continue;
            // Enough area does not mean a frame fits. With padding 2, a 29 x 29 frame needs an
            // area of 961 and passes that test at 32 x 32, but its 33 pixels with both margins
            // push it to 64 x 64.
            bool fitsWidest = true;
            for (const auto& s : sizes)
                fitsWidest = fitsWidest && s.first + 2 * padding_ <= side && s.second + 2 * padding_ <= h;
            if (!fitsWidest)
                continue;
            if (tryPack(sizes, side, h, places)) {
                textureWidth = side;
                textureHeight = h;
                return true;
            }
        }
    }
    return false;
}

} // namespace artgen
