// TTF labels: the text is rasterised with FreeType into a texture of white glyphs with
// coverage as alpha, so a label's colour tints it and its size is real even headless.
// Lines split at '\n' and are centred; each is as tall as the face's ascender minus
// descender.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "FontFaceCache.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Log.h"

namespace engine {

namespace {

constexpr float kMinPixels = 1, kMaxPixels = 512;
constexpr int kMaxTextureSide = 8192;

// Decodes UTF-8; a malformed byte stands for itself so that no text is dropped.
std::vector<std::vector<FT_ULong>> splitLines(const std::string& text) {
    std::vector<std::vector<FT_ULong>> lines(1);
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        FT_ULong code = c;
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        bool valid = c < 0x80 || (c >= 0xC2 && c <= 0xF4 && i + extra < text.size());
        if (valid && extra > 0) {
            code = c & (0x3F >> extra);
            for (size_t k = 1; k <= extra; ++k) {
                unsigned char next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                code = (code << 6) | (next & 0x3F);
            }
        }
        if (!valid) {
            code = c;
            extra = 0;
        }
        i += extra + 1;
        if (code == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(code);
        }
    }
    return lines;
}

// One character of a line and the face that draws it: the label's own font where it has
// the character, else the first fallback font that has it, else the own font's box.
struct Glyph {
    FT_Face face;
    FT_UInt index;
};

using GlyphLine = std::vector<Glyph>;

Glyph glyphFor(FT_Face own, FT_ULong code) {
    const FT_UInt index = FT_Get_Char_Index(own, code);
    if (index != 0 || code < 0x20)
        return {own, index};
    if (FT_Face other = FontFaceCache::shared().fallbackFor(code)) {
        const FT_UInt otherIndex = FT_Get_Char_Index(other, code);
        if (otherIndex != 0)
            return {other, otherIndex};
    }
    return {own, index};
}

long kerning(const Glyph& previous, const Glyph& glyph) {
    // Kerning pairs exist only within one face.
    if (!previous.face || previous.face != glyph.face || !previous.index || !glyph.index ||
        !FT_HAS_KERNING(glyph.face))
        return 0;
    FT_Vector k;
    if (FT_Get_Kerning(glyph.face, previous.index, glyph.index, FT_KERNING_DEFAULT, &k) != 0)
        return 0;
    return k.x;
}

long lineAdvance(const GlyphLine& line) {
    long pen = 0;
    Glyph previous{nullptr, 0};
    for (const Glyph& g : line) {
        pen += kerning(previous, g);
        if (FT_Load_Glyph(g.face, g.index, FT_LOAD_DEFAULT) == 0)
            pen += g.face->glyph->advance.x;
        previous = g;
    }
    return pen;
}

void drawLine(const GlyphLine& line, long startPen, int baseline, Image& image) {
    long pen = startPen;
    Glyph previous{nullptr, 0};
    for (const Glyph& g : line) {
        pen += kerning(previous, g);
        previous = g;
        if (FT_Load_Glyph(g.face, g.index, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = g.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        const int left = int(pen >> 6) + slot->bitmap_left;
        const int top = baseline - slot->bitmap_top;
        pen += slot->advance.x;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY)
            continue;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const int y = top + int(row);
            if (y < 0 || y >= image.height)
                continue;
            const unsigned char* src = bm.buffer + long(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = left + int(col);
                if (x < 0 || x >= image.width)
                    continue;
                uint8_t& alpha = image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + 3];
                alpha = std::max(alpha, uint8_t(src[col]));
            }
        }
    }
}

} // namespace

std::string LabelTTF::fontFileForCharacter(const std::string& fontFile, unsigned long code) {
    std::string error;
    const std::string path = FileUtils::shared().fullPathForFilename(fontFile);
    FT_Face face = FontFaceCache::shared().face(path, error);
    if (face && FT_Get_Char_Index(face, code) != 0)
        return fontFile;
    std::string fallback;
    if (FontFaceCache::shared().fallbackFor(code, &fallback))
        return fallback;
    return "";
}

RefPtr<LabelTTF> LabelTTF::create(const std::string& text, const std::string& fontFile, float fontSize) {
    RefPtr<LabelTTF> label = makeRef<LabelTTF>();
    label->font_ = fontFile;
    label->fontSize_ = fontSize;
    label->setString(text);
    return label;
}

void LabelTTF::setString(const std::string& text) {
    text_ = text;
    if (!render()) {
        setTexture(nullptr);
        setTextureRect(Rect());
    }
}

bool LabelTTF::render() {
    std::string error;
    FT_Face face = FontFaceCache::shared().face(FileUtils::shared().fullPathForFilename(font_), error);
    if (!face) {
        logWarning("LabelTTF :: %s: %s", font_.c_str(), error.c_str());
        return false;
    }
    const float pixels = std::min(std::max(fontSize_, kMinPixels), kMaxPixels);
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::lround(pixels))) != 0) {
        logWarning("LabelTTF :: %s: cannot set size %g", font_.c_str(), double(fontSize_));
        return false;
    }
    const FT_UInt pixelSize = FT_UInt(std::lround(pixels));
    const auto codeLines = splitLines(text_);
    std::vector<GlyphLine> lines;
    std::vector<FT_Face> faces{face};
    for (const auto& codes : codeLines) {
        GlyphLine line;
        for (FT_ULong code : codes) {
            line.push_back(glyphFor(face, code));
            if (std::find(faces.begin(), faces.end(), line.back().face) == faces.end())
                faces.push_back(line.back().face);
        }
        lines.push_back(std::move(line));
    }
    // Lines are as tall as the tallest face drawn in the label needs, so no fallback glyph
    // is cut off; text in the own font alone keeps that font's line height.
    int ascender = 0, descender = 0;
    for (FT_Face f : faces) {
        if (f != face && FT_Set_Pixel_Sizes(f, 0, pixelSize) != 0)
            continue;
        const FT_Size_Metrics& m = f->size->metrics;
        ascender = std::max(ascender, int((m.ascender + 63) >> 6));
        descender = std::max(descender, int((-m.descender + 63) >> 6));
    }
    const int lineHeight = ascender + descender;
    long widest = 0;
    for (const auto& line : lines)
        widest = std::max(widest, lineAdvance(line));
    const int width = int((widest + 63) >> 6);
    const int height = lineHeight * int(lines.size());
    if (width == 0) {
        setTexture(nullptr);
        setTextureRect(Rect(0, 0, 0, float(height)));
        return true;
    }
    if (width > kMaxTextureSide || height > kMaxTextureSide) {
        logWarning("LabelTTF :: text \"%.40s\" is too large to draw (%dx%d)", text_.c_str(), width, height);
        return false;
    }
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 255;
    // Lines are centred on the widest, as multi-line labels are laid out in the game.
    for (size_t i = 0; i < lines.size(); ++i) {
        long start = (widest - lineAdvance(lines[i])) / 2;
        drawLine(lines[i], start, int(i) * lineHeight + ascender, image);
    }
    RefPtr<Texture2D> texture = Texture2D::createWithImage(image, "LabelTTF:" + text_);
    if (!texture)
        return false;
    setTexture(texture.get());
    setTextureRect(Rect(0, 0, float(width), float(height)));
    return true;
}

} // namespace engine
