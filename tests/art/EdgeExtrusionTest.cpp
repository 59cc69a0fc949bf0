// Frames in a sheet carry a copy of their edge pixels just outside their rectangle, so that
// linear filtering at the edge of a wrapping tile reads the tile's own colour (no seam where
// two tiles meet) without any frame's pixels being overwritten by a neighbour's copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "BuiltArt.h"
#include "SheetComposer.h"
#include "engine/Texture.h"

namespace {

using artgen::SheetComposer;
using arttest::BuiltArt;

const int kBorder = SheetComposer::kEdgeExtrusion;

const uint8_t* pixelAt(const engine::Image& image, int x, int y) {
    return &image.rgba[(size_t(y) * image.width + x) * 4];
}

bool samePixel(const engine::Image& a, int ax, int ay, const engine::Image& b, int bx, int by) {
    return std::memcmp(pixelAt(a, ax, ay), pixelAt(b, bx, by), 4) == 0;
}

// Opaque to the very edge, every pixel different, so a copy from the wrong place shows.
engine::Image patternedFrame(int index, int width, int height) {
    engine::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(index * 37 + 11), p[1] = uint8_t(x * 7 + y), p[2] = uint8_t(y * 5 + x * 3);
            p[3] = 255;
        }
    }
    return image;
}

// Every pixel of the border around the rect at (x0, y0) equals the nearest pixel of the
// rect's edge, corners included.
void expectExtruded(const engine::Image& texture, const engine::Rect& rect, const std::string& name) {
    const int x0 = int(rect.getMinX()), y0 = int(rect.getMinY());
    const int x1 = int(rect.getMaxX()) - 1, y1 = int(rect.getMaxY()) - 1;
    int wrong = 0;
    for (int y = y0 - kBorder; y <= y1 + kBorder; ++y) {
        for (int x = x0 - kBorder; x <= x1 + kBorder; ++x) {
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                continue;
            const int nearestX = std::min(std::max(x, x0), x1), nearestY = std::min(std::max(y, y0), y1);
            wrong += !samePixel(texture, x, y, texture, nearestX, nearestY);
        }
    }
    EXPECT_EQ(wrong, 0) << name << ": border pixels that are not a copy of the edge";
}

engine::Rect withBorder(const engine::Rect& r) {
    return engine::Rect(r.origin.x - kBorder, r.origin.y - kBorder, r.size.width + 2 * kBorder,
                        r.size.height + 2 * kBorder);
}

bool apart(const engine::Rect& a, const engine::Rect& b) {
    return a.getMaxX() <= b.getMinX() || b.getMaxX() <= a.getMinX() || a.getMaxY() <= b.getMinY() ||
           b.getMaxY() <= a.getMinY();
}

TEST(SheetComposer, CopiesEveryFrameEdgeOutwardWithoutTouchingAnotherFrame) {
    ASSERT_GE(kBorder, 1);
    std::mt19937 random(3);
    std::vector<artgen::RenderedFrame> frames;
    frames.push_back({"tile.png", patternedFrame(0, 120, 40)});
    frames.push_back({"dot.png", patternedFrame(1, 1, 1)}); // one pixel: every border is a copy of it
    for (int i = 2; i < 60; ++i)
        frames.push_back(
            {"f" + std::to_string(i), patternedFrame(i, int(random() % 40) + 1, int(random() % 30) + 1)});
    artgen::ComposedSheet sheet;
    std::string error;
    ASSERT_TRUE(SheetComposer::compose(frames, "test", sheet, error)) << error;
    ASSERT_EQ(sheet.plist.frames.size(), frames.size());
    const engine::Image& texture = sheet.texture;

    std::vector<bool> covered(size_t(texture.width) * texture.height, false);
    for (size_t i = 0; i < frames.size(); ++i) {
        const engine::Rect& r = sheet.plist.frames[i].frame;
        SCOPED_TRACE(frames[i].name);
        // The frame rect stays the picture's own size, border and all inside the texture.
        ASSERT_EQ(r.size.width, float(frames[i].image.width));
        ASSERT_EQ(r.size.height, float(frames[i].image.height));
        const engine::Rect b = withBorder(r);
        ASSERT_TRUE(b.getMinX() >= 0 && b.getMinY() >= 0 && b.getMaxX() <= texture.width &&
                    b.getMaxY() <= texture.height);
        for (size_t j = i + 1; j < frames.size(); ++j)
            EXPECT_TRUE(apart(b, withBorder(sheet.plist.frames[j].frame)))
                << "borders meet " << frames[j].name;

        // Its own pixels arrive intact: no neighbour's border was written over them.
        int changed = 0;
        for (int y = 0; y < frames[i].image.height; ++y)
            for (int x = 0; x < frames[i].image.width; ++x)
                changed +=
                    !samePixel(texture, int(r.getMinX()) + x, int(r.getMinY()) + y, frames[i].image, x, y);
        EXPECT_EQ(changed, 0);
        expectExtruded(texture, r, frames[i].name);
        for (int y = int(b.getMinY()); y < int(b.getMaxY()); ++y)
            for (int x = int(b.getMinX()); x < int(b.getMaxX()); ++x)
                covered[size_t(y) * texture.width + x] = true;
    }
    // Outside the frames and their borders the texture stays transparent.
    int stray = 0;
    for (int y = 0; y < texture.height; ++y)
        for (int x = 0; x < texture.width; ++x)
            stray += !covered[size_t(y) * texture.width + x] && pixelAt(texture, x, y)[3] != 0;
    EXPECT_EQ(stray, 0);
}

// The built sheets, for the tiles the game wraps (mountains, clouds, tire stacks, the
// practice wall): the column just outside each side of the frame is the frame's edge column,
// and the border reaches no other frame.
TEST(BuiltSheets, WrappingTilesAreExtrudedAndClearOfOtherFrames) {
    const BuiltArt& art = BuiltArt::shared();
    ASSERT_TRUE(art.error().empty()) << art.error();
    int tilesWithOpaqueEdge = 0;
    for (const artgen::SheetSpec& spec : art.manifest().sheets) {
        for (const std::string& variant : spec.variants()) {
            const std::string base = variant.empty() ? spec.name : spec.name + "-" + variant;
            SCOPED_TRACE(base);
            engine::PlistSheet sheet;
            std::string problem;
            ASSERT_TRUE(art.sheet(base, sheet, problem)) << problem;
            std::vector<uint8_t> bytes;
            engine::Image texture;
            ASSERT_TRUE(engine::readFileBytes(BuiltArt::path(base + ".pvr.ccz"), bytes));
            ASSERT_TRUE(engine::decodePvrCcz(bytes, base, texture, problem)) << problem;
            for (const artgen::PictureSpec* picture : spec.framesFor(variant)) {
                if (picture->scale != artgen::ScaleMode::Span)
                    continue;
                const engine::PlistFrame* tile = nullptr;
                for (const engine::PlistFrame& f : sheet.frames)
                    if (f.name == picture->name)
                        tile = &f;
                ASSERT_NE(tile, nullptr) << picture->name;
                SCOPED_TRACE(tile->name);
                const int x0 = int(tile->frame.getMinX()), x1 = int(tile->frame.getMaxX()) - 1;
                ASSERT_GE(x0, 1);
                ASSERT_LT(x1 + 1, texture.width);
                int leftWrong = 0, rightWrong = 0, opaqueEdge = 0;
                for (int y = int(tile->frame.getMinY()); y < int(tile->frame.getMaxY()); ++y) {
                    leftWrong += !samePixel(texture, x0 - 1, y, texture, x0, y);
                    rightWrong += !samePixel(texture, x1 + 1, y, texture, x1, y);
                    opaqueEdge += pixelAt(texture, x0, y)[3] > 0;
                }
                EXPECT_EQ(leftWrong, 0);
                EXPECT_EQ(rightWrong, 0);
                expectExtruded(texture, tile->frame, tile->name);
                for (const engine::PlistFrame& other : sheet.frames) {
                    if (&other == tile)
                        continue;
                    EXPECT_TRUE(apart(withBorder(tile->frame), other.frame))
                        << "border covers " << other.name;
                }
                // Clouds and tire stacks may end in air; the mountains must not.
                tilesWithOpaqueEdge += opaqueEdge > 0;
            }
        }
    }
    EXPECT_GT(tilesWithOpaqueEdge, 0) << "no wrapping tile has a visible edge to prove the copy with";
}

} // namespace
