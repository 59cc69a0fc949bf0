// Draws one picture of the manifest at the size its scale mode gives for a profile:
// reads the SVG source, fills its variables and renders it.
#pragma once
#include <string>

#include "Manifest.h"
#include "engine/Texture.h"

namespace artgen {

// What a picture's size depends on: the profile its variant is drawn for and the widest
// screen that variant serves.
struct ScaleContext {
    int profileHeight = 320;
    float ptm = 32.0f;
    int servedWidth = 480;
};

class PictureRenderer {
  public:
    explicit PictureRenderer(std::string resourceDir) : resourceDir_(std::move(resourceDir)) {}

    // Pixel size of the picture in this context (reads only the drawing's design size).
    bool pixelSize(const PictureSpec& picture, const ScaleContext& context, int& width, int& height,
                   std::string& error) const;
    bool render(const PictureSpec& picture, const ScaleContext& context, engine::Image& out,
                std::string& error) const;

    // The drawing's SVG text with its variables filled: a self-contained picture.
    bool source(const PictureSpec& picture, std::string& svg, std::string& error) const;

    static constexpr float kDesignHeight = 320.0f;
    static constexpr float kDesignPtm = 32.0f;

  private:
    bool sizeFromDesign(const PictureSpec& picture, const ScaleContext& context, double dw, double dh,
                        int& width, int& height) const;
    std::string resourceDir_;
};

} // namespace artgen
