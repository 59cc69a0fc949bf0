/*
 * Turns one picture of the manifest into pixels: it reads the SVG file, fills in its variables,
 * asks the drawing for its design size, scales that for the profile and renders it. Both pixelSize
 * and render go through source, designSize and sizeFromDesign in that order, so a size asked for
 * in advance is the size render later requests. A failed step ends the work and leaves its message
 * in error.
 */
#include "PictureRenderer.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "SvgRenderer.h"
#include "SvgTemplate.h"

namespace artgen {

bool PictureRenderer::source(const PictureSpec& picture, std::string& svg, std::string& error) const {
    const std::string path = resourceDir_ + "/" + picture.svg;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open (for " + picture.name + ")";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return SvgTemplate::expand(text.str(), path, SvgTemplate::withLook(picture.vars, picture.pressed),
                               resourceDir_, svg, error);
}

bool PictureRenderer::sizeFromDesign(const PictureSpec& picture, const ScaleContext& context, double dw,
                                     double dh, int& width, int& height) const {
    const double uniform = context.profileHeight / double(kDesignHeight);
    // Rounds to the nearest pixel but never below 1, so a tiny drawing still gets an image. With a
    // profile height of 768 the uniform factor is 2.4, and a design width of 101 gives 242.4,
    // hence 242.
    auto scaled = [](double v, double s) { return std::max(1, int(std::lround(v * s))); };
    switch (picture.scale) {
    case ScaleMode::Uniform:
        width = scaled(dw, uniform);
        height = scaled(dh, uniform);
        break;
    case ScaleMode::Ptm: {
        const double s = double(context.ptm) / kDesignPtm;
        width = scaled(dw, s);
        height = scaled(dh, s);
        break;
    }
    case ScaleMode::Screen:
        width = context.servedWidth;
        height = context.profileHeight;
        break;
    // The 1e-6 absorbs float error before rounding up: 0.1f times 480 comes to slightly more than
    // 48 in double, and ceil alone would make it 49.
    case ScaleMode::Span:
        // Rounded up: a tile one pixel short would leave a gap as the row wraps.
        width = int(std::ceil(double(picture.spanFraction) * context.servedWidth - 1e-6));
        height = scaled(dh, uniform);
        break;
    case ScaleMode::Fixed:
        width = picture.fixedWidth;
        height = picture.fixedHeight;
        break;
    }
    return true;
}

bool PictureRenderer::pixelSize(const PictureSpec& picture, const ScaleContext& context, int& width,
                                int& height, std::string& error) const {
    std::string svg;
    double dw = 0, dh = 0;
    if (!source(picture, svg, error))
        return false;
    if (!SvgRenderer::designSize(svg, resourceDir_ + "/" + picture.svg, dw, dh, error))
        return false;
    return sizeFromDesign(picture, context, dw, dh, width, height);
}

bool PictureRenderer::render(const PictureSpec& picture, const ScaleContext& context, engine::Image& out,
                             std::string& error) const {
    std::string svg;
    double dw = 0, dh = 0;
    const std::string file = resourceDir_ + "/" + picture.svg + " (" + picture.name + ")";
    if (!source(picture, svg, error))
        return false;
    if (!SvgRenderer::designSize(svg, file, dw, dh, error))
        return false;
    int width = 0, height = 0;
    sizeFromDesign(picture, context, dw, dh, width, height);
    // Screen ignores the design size, so the drawing covers the area instead of being distorted;
    // the other modes stretch it to exactly the computed width and height.
    const Fit fit = picture.scale == ScaleMode::Screen ? Fit::Cover : Fit::Stretch;
    return SvgRenderer::render(svg, file, width, height, fit, out, error);
}

} // namespace artgen
