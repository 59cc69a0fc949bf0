/*
 * Builds a sprite sheet in memory from rendered frames and can draw a checking picture of it. In
 * compose, each frame is enlarged by its border, packed, copied into a transparent texture and has
 * its edges repeated into that border, while the frame list records the picture's area without the
 * border. The contact sheet then works from that texture and list alone. No file is written here;
 * the list only names the texture file.
 */
#include "SheetComposer.h"

#include <cstring>

#include "RectPacker.h"

namespace artgen {

namespace {

// Copies the frame's edge pixels outward by `border` pixels on each side, corners included.
// The caller has reserved that border inside the texture.
void extrudeEdges(engine::Image& texture, int x0, int y0, int w, int h, int border) {
    auto pixel = [&](int x, int y) { return &texture.rgba[(size_t(y) * texture.width + x) * 4]; };
    for (int y = y0; y < y0 + h; ++y) {
        for (int e = 1; e <= border; ++e) {
            std::memcpy(pixel(x0 - e, y), pixel(x0, y), 4);
            std::memcpy(pixel(x0 + w - 1 + e, y), pixel(x0 + w - 1, y), 4);
        }
    }
    // The side columns must be filled first: these copies take whole rows with the borders already
    // in them, which is how the corners get their colour.
    const size_t rowBytes = size_t(w + 2 * border) * 4;
    for (int e = 1; e <= border; ++e) {
        std::memcpy(pixel(x0 - border, y0 - e), pixel(x0 - border, y0), rowBytes);
        std::memcpy(pixel(x0 - border, y0 + h - 1 + e), pixel(x0 - border, y0 + h - 1), rowBytes);
    }
}

} // namespace

bool SheetComposer::compose(const std::vector<RenderedFrame>& frames, const std::string& baseName,
                            ComposedSheet& out, std::string& error) {
    std::vector<std::pair<int, int>> sizes;
    const int border = kEdgeExtrusion;
    for (const RenderedFrame& f : frames)
        sizes.push_back({f.image.width + 2 * border, f.image.height + 2 * border});
    std::vector<PackedRect> places;
    int tw = 0, th = 0;
    if (!RectPacker().pack(sizes, places, tw, th)) {
        error = baseName + ": frames do not fit in one 4096 x 4096 texture";
        return false;
    }
    out.texture.width = tw;
    out.texture.height = th;
    out.texture.rgba.assign(size_t(tw) * th * 4, 0);
    out.plist = engine::PlistSheet{};
    out.plist.textureFileName = baseName + ".pvr.ccz";
    out.plist.textureSize = engine::Size(float(tw), float(th));
    for (size_t i = 0; i < frames.size(); ++i) {
        const engine::Image& img = frames[i].image;
        // The packer's place is the corner of the bordered area, so the picture starts one border
        // further in. A frame packed into the texture's corner has place (2, 2) with the default
        // padding, and its pixels begin at (4, 4).
        const int x0 = places[i].x + border, y0 = places[i].y + border;
        for (int y = 0; y < img.height; ++y) {
            std::memcpy(&out.texture.rgba[(size_t(y0 + y) * tw + x0) * 4],
                        &img.rgba[size_t(y) * img.width * 4], size_t(img.width) * 4);
        }
        // An empty image has no edge pixel to repeat, and looking for one would read outside the
        // frame.
        if (img.width > 0 && img.height > 0)
            extrudeEdges(out.texture, x0, y0, img.width, img.height, border);
        engine::PlistFrame pf;
        pf.name = frames[i].name;
        pf.frame = engine::Rect(float(x0), float(y0), float(img.width), float(img.height));
        pf.sourceSize = engine::Size(float(img.width), float(img.height));
        out.plist.frames.push_back(pf);
    }
    return true;
}

engine::Image SheetComposer::contactSheet(const ComposedSheet& sheet) {
    const engine::Image& t = sheet.texture;
    engine::Image out = t;
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            uint8_t* p = &out.rgba[(size_t(y) * t.width + x) * 4];
            const unsigned checker = ((x / 8 + y / 8) % 2) ? 200 : 235;
            // Alpha is read before it is overwritten and weighs the colour against the checker
            // square: 255 at alpha 128 over a 200 square gives 227. The result is then made
            // opaque.
            const unsigned a = p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((p[c] * a + checker * (255 - a)) / 255);
            p[3] = 255;
        }
    }
    auto plot = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= t.width || y >= t.height)
            return;
        uint8_t* p = &out.rgba[(size_t(y) * t.width + x) * 4];
        p[0] = 255, p[1] = 0, p[2] = 160, p[3] = 255;
    };
    for (const engine::PlistFrame& f : sheet.plist.frames) {
        // The outline runs just outside the frame, so it hides none of its pixels: a frame at x 4
        // with width 10 is marked in columns 3 and 14. For a frame at the texture's edge, plot
        // drops the points that fall outside.
        const int x0 = int(f.frame.origin.x) - 1, y0 = int(f.frame.origin.y) - 1;
        const int x1 = int(f.frame.getMaxX()), y1 = int(f.frame.getMaxY());
        for (int x = x0; x <= x1; ++x)
            plot(x, y0), plot(x, y1);
        for (int y = y0; y <= y1; ++y)
            plot(x0, y), plot(x1, y);
    }
    return out;
}

} // namespace artgen
