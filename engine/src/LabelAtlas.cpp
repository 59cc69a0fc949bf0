// Character-map labels: each character is one cell of the map image, drawn as one quad.
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Renderer.h"

namespace engine {

// Lays text out on a fixed grid, one cell width per byte, and draws each byte from the map cell at
// its distance from start_. create returns null for a cell size that is not positive or an image
// that does not load, so draw can divide by the cell size. It stores the cell size before calling
// setString, which computes the content size from it. draw works from the stored text each time,
// so a new string needs no other rebuild.
RefPtr<LabelAtlas> LabelAtlas::create(const std::string& text, const std::string& charMapFile, int itemWidth,
                                      int itemHeight, char startChar) {
    if (itemWidth <= 0 || itemHeight <= 0) {
        logWarning("LabelAtlas :: %s: cell size %dx%d is not positive", charMapFile.c_str(), itemWidth,
                   itemHeight);
        return nullptr;
    }
    Texture2D* texture = TextureCache::shared().addImage(charMapFile);
    if (!texture) {
        logWarning("LabelAtlas :: cannot load char map %s", charMapFile.c_str());
        return nullptr;
    }
    RefPtr<LabelAtlas> label = makeRef<LabelAtlas>();
    label->texture_ = RefPtr<Texture2D>(texture);
    label->file_ = charMapFile;
    label->itemWidth_ = itemWidth;
    label->itemHeight_ = itemHeight;
    label->start_ = startChar;
    label->setString(text);
    return label;
}

void LabelAtlas::setString(const std::string& text) {
    text_ = text;
    // The width counts bytes: "12345" with 12x16 cells gives 60x16, and a UTF-8 character of two
    // bytes takes two cell widths.
    setContentSize(Size(float(text_.size()) * float(itemWidth_), float(itemHeight_)));
}

void LabelAtlas::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!texture_)
        return;
    // Only whole cells count: a map 100 pixels wide with 12-pixel cells has 8 columns. A map
    // smaller than one cell gives cells = 0, so the loop skips each character before it divides by
    // columns.
    const int columns = texture_->getPixelsWide() / itemWidth_;
    const int cells = columns * (texture_->getPixelsHigh() / itemHeight_);
    const float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
    const float iw = float(itemWidth_), ih = float(itemHeight_);
    const uint8_t a = opacity_;
    const Color4B colour(uint8_t((color_.r * a + 127) / 255), uint8_t((color_.g * a + 127) / 255),
                         uint8_t((color_.b * a + 127) / 255), a);
    for (size_t i = 0; i < text_.size(); ++i) {
        // The casts keep bytes above 127 from turning negative. With '0' as start_, '7' is cell 7
        // and '.' is -2, which is skipped.
        int cell = int(static_cast<unsigned char>(text_[i])) - int(static_cast<unsigned char>(start_));
        if (cell < 0 || cell >= cells)
            continue; // keeps its width, draws nothing
        // With 8 columns, cell 13 is column 5 of row 1.
        const float l = float(cell % columns) * iw / tw, r = l + iw / tw;
        const float t = float(cell / columns) * ih / th, b = t + ih / th;
        const float x0 = float(i) * iw;
        const Vec2 p[4] = {nodeToWorld.apply({x0, 0}), nodeToWorld.apply({x0 + iw, 0}),
                           nodeToWorld.apply({x0, ih}), nodeToWorld.apply({x0 + iw, ih})};
        // Map rows count from v = 0 downwards while node y grows upwards, so the corners at y = 0
        // take b, the larger v.
        const Vertex quad[4] = {{p[0].x, p[0].y, l, b, colour},
                                {p[1].x, p[1].y, r, b, colour},
                                {p[2].x, p[2].y, l, t, colour},
                                {p[3].x, p[3].y, r, t, colour}};
        renderer.drawQuad(texture_.get(), kBlendDefault, quad);
    }
}

} // namespace engine
