// The character-map digit fonts: ten glyph cells of an exact size in one row, "0" first,
// the order the game's labels cut them in.
#pragma once
#include <string>

#include "engine/Texture.h"

namespace artgen {

class DigitFont {
  public:
    // The drawing of the ten cells, one bold digit centred in each.
    static std::string svg(int cellWidth, int cellHeight, const std::string& fill,
                           const std::string& outline);
    static bool render(int cellWidth, int cellHeight, const std::string& fill, const std::string& outline,
                       const std::string& name, engine::Image& out, std::string& error);
};

} // namespace artgen
