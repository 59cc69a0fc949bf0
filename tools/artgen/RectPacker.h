// Places the frames of one sheet in the smallest power-of-two texture that holds them,
// using stb_rect_pack's skyline packer. The same input always gives the same placement.
#pragma once
#include <vector>

namespace artgen {

struct PackedRect {
    int x = 0, y = 0; // top-left corner of the frame inside the texture
};

class RectPacker {
  public:
    explicit RectPacker(int padding = 2, int maxSide = 4096) : padding_(padding), maxSide_(maxSide) {}
    // sizes: width and height of each frame. On success fills one place per frame (same
    // order) and the texture size; false when they do not fit in maxSide x maxSide.
    bool pack(const std::vector<std::pair<int, int>>& sizes, std::vector<PackedRect>& places,
              int& textureWidth, int& textureHeight) const;

  private:
    bool tryPack(const std::vector<std::pair<int, int>>& sizes, int width, int height,
                 std::vector<PackedRect>& places) const;
    int padding_;
    int maxSide_;
};

} // namespace artgen
