// Turns one SVG drawing into pixels with librsvg and cairo.
#pragma once
#include <string>

#include "engine/Texture.h"

namespace artgen {

enum class Fit {
    Stretch, // the drawing fills the pixel size exactly, each axis scaled on its own
    Cover,   // scaled uniformly to cover the pixel size, centred, the overflow cut off
};

class SvgRenderer {
  public:
    // The drawing's own width and height (its design size in points).
    static bool designSize(const std::string& svg, const std::string& fileName, double& width, double& height,
                           std::string& error);
    // Straight-alpha RGBA, top row first. False with "<file>: <problem>" on a bad drawing.
    static bool render(const std::string& svg, const std::string& fileName, int width, int height, Fit fit,
                       engine::Image& out, std::string& error);
};

} // namespace artgen
