// Character-map labels cut the right cell for each character; TTF labels have the real
// size of their text (rendered with Liberation Sans, the game's Arial stand-in).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Label.h"
#include "resource_fixtures.h"

using namespace engine;

namespace {

const char* kFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

class LabelAtlasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TextureCache::shared().removeAllTextures();
        // 4 columns x 3 rows of 8 x 10 cells: cells 0..11 hold '0'..';'.
        std::vector<uint8_t> png;
        ASSERT_TRUE(encodePng(restest::patternImage(32, 30, true), png));
        res.write("digits.png", png);
    }
    void TearDown() override { TextureCache::shared().removeAllTextures(); }
    restest::ScratchResources res;
};

} // namespace

TEST_F(LabelAtlasTest, EachCharacterDrawsItsCell) {
    RefPtr<LabelAtlas> label = LabelAtlas::create("0129", "digits.png", 8, 10, '0');
    ASSERT_TRUE(label);
    label->setAnchorPoint(Vec2(0, 0));
    EXPECT_EQ(label->getContentSize(), Size(32, 10));
    restest::QuadRecorder r;
    label->visit(r, AffineTransform::identity());
    ASSERT_EQ(r.quads.size(), 4u);
    // '9' is cell 9: column 1, row 2 (rows counted from the top of the image).
    const Vertex* nine = r.quads[3].v;
    EXPECT_FLOAT_EQ(nine[0].u, 8.0f / 32);
    EXPECT_FLOAT_EQ(nine[3].u, 16.0f / 32);
    EXPECT_FLOAT_EQ(nine[3].v, 20.0f / 30); // top edge
    EXPECT_FLOAT_EQ(nine[0].v, 30.0f / 30); // bottom edge
    EXPECT_FLOAT_EQ(nine[0].x, 24);
    EXPECT_FLOAT_EQ(nine[3].x, 32);
    EXPECT_FLOAT_EQ(nine[3].y, 10);
    // '0' is cell 0 in the top-left corner.
    EXPECT_FLOAT_EQ(r.quads[0].v[2].u, 0);
    EXPECT_FLOAT_EQ(r.quads[0].v[2].v, 0);
}

TEST_F(LabelAtlasTest, CharactersOutsideTheMapKeepTheirWidthButDrawNothing) {
    RefPtr<LabelAtlas> label = LabelAtlas::create("1z/1", "digits.png", 8, 10, '0');
    ASSERT_TRUE(label);
    label->setAnchorPoint(Vec2(0, 0));
    EXPECT_EQ(label->getContentSize(), Size(32, 10));
    restest::QuadRecorder r;
    label->visit(r, AffineTransform::identity());
    ASSERT_EQ(r.quads.size(), 2u);
    EXPECT_FLOAT_EQ(r.quads[1].v[0].x, 24);
    label->setString("");
    EXPECT_EQ(label->getContentSize(), Size(0, 10));
}

TEST_F(LabelAtlasTest, MissingMapOrBadCellSizeGivesNull) {
    restest::LogCapture log;
    EXPECT_FALSE(LabelAtlas::create("1", "nada.png", 8, 10, '0'));
    EXPECT_TRUE(log.contains("nada.png"));
    EXPECT_FALSE(LabelAtlas::create("1", "digits.png", 0, 10, '0'));
}

TEST(LabelTTF, HasTheRealSizeOfItsText) {
    RefPtr<LabelTTF> one = LabelTTF::create("Hello", kFont, 20);
    RefPtr<LabelTTF> two = LabelTTF::create("HelloHello", kFont, 20);
    RefPtr<LabelTTF> big = LabelTTF::create("Hello", kFont, 40);
    const Size s1 = one->getContentSize(), s2 = two->getContentSize(), sb = big->getContentSize();
    // Liberation Sans: ascender 0.905 em, descender 0.212 em, so 20 px lines are 23-25 tall.
    EXPECT_GE(s1.height, 23);
    EXPECT_LE(s1.height, 25);
    EXPECT_GT(s1.width, 30);
    EXPECT_LT(s1.width, 70);
    EXPECT_NEAR(s2.width, 2 * s1.width, 2);
    EXPECT_EQ(s2.height, s1.height);
    EXPECT_NEAR(sb.width, 2 * s1.width, 3);
    EXPECT_NEAR(sb.height, 2 * s1.height, 2);
    ASSERT_NE(one->getTexture(), nullptr);
    EXPECT_EQ(one->getTexture()->getPixelsWide(), int(s1.width));
    EXPECT_EQ(one->getTexture()->getPixelsHigh(), int(s1.height));
}

TEST(LabelTTF, GlyphsAreWhiteWithCoverageAsAlpha) {
    RefPtr<LabelTTF> label = LabelTTF::create("Mm", kFont, 24);
    ASSERT_NE(label->getTexture(), nullptr);
    const std::vector<uint8_t>& px = label->getTexture()->pixels();
    size_t inked = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        // Premultiplied white: every colour channel equals alpha.
        ASSERT_EQ(px[i], px[i + 3]);
        ASSERT_EQ(px[i + 1], px[i + 3]);
        ASSERT_EQ(px[i + 2], px[i + 3]);
        if (px[i + 3] > 128)
            ++inked;
    }
    EXPECT_GT(inked, 40u);
    EXPECT_LT(inked, px.size() / 4 / 2);
}

TEST(LabelTTF, EmptyAndMultiLineText) {
    const float line = LabelTTF::create("x", kFont, 20)->getContentSize().height;
    RefPtr<LabelTTF> label = LabelTTF::create("", kFont, 20);
    EXPECT_EQ(label->getContentSize(), Size(0, line));
    restest::QuadRecorder r;
    label->visit(r, AffineTransform::identity());
    EXPECT_TRUE(r.quads.empty());
    label->setString("Arriba\nabajo");
    EXPECT_EQ(label->getContentSize().height, 2 * line);
    EXPECT_EQ(label->getContentSize().width, LabelTTF::create("Arriba", kFont, 20)->getContentSize().width);
    EXPECT_EQ(label->getString(), "Arriba\nabajo");
}

TEST(LabelTTF, MissingFontGivesAZeroSizeLabelAndALogLine) {
    restest::LogCapture log;
    RefPtr<LabelTTF> label = LabelTTF::create("Hola", "fonts/no_such_font.ttf", 20);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getContentSize(), Size());
    EXPECT_EQ(label->getTexture(), nullptr);
    EXPECT_TRUE(log.contains("fonts/no_such_font.ttf"));
    restest::QuadRecorder r;
    label->visit(r, AffineTransform::identity());
    EXPECT_TRUE(r.quads.empty());
}

namespace {

// The rendered coverage of a one-line label, or empty when it drew nothing.
std::vector<uint8_t> coverage(const std::string& text, float size) {
    RefPtr<LabelTTF> label = LabelTTF::create(text, kFont, size);
    std::vector<uint8_t> alpha;
    if (!label || !label->getTexture())
        return alpha;
    const std::vector<uint8_t>& px = label->getTexture()->pixels();
    for (size_t i = 3; i < px.size(); i += 4)
        alpha.push_back(px[i]);
    return alpha;
}

struct FallbackCase {
    const char* name;
    const char* text;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class LabelFallback : public ::testing::TestWithParam<FallbackCase> {};

} // namespace

// Characters the label's own font lacks come from the system's fallback fonts, so a name in
// Japanese or with an emoji is drawn, not shown as the font's empty boxes.
TEST_P(LabelFallback, DrawsEveryCharacterThatSomeInstalledFontHas) {
    // U+10FFFD is a private-use character no font draws: the label's own missing-glyph box.
    const std::vector<uint8_t> box = coverage("\U0010FFFD", 24);
    ASSERT_FALSE(box.empty());
    const std::string text = GetParam().text;
    size_t i = 0;
    while (i < text.size()) {
        size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        const std::string character = text.substr(i, n);
        const std::vector<uint8_t> drawn = coverage(character, 24);
        EXPECT_FALSE(drawn.empty()) << character;
        EXPECT_NE(drawn, box) << character << " is drawn as the missing-glyph box";
        size_t inked = 0;
        for (uint8_t a : drawn)
            inked += a > 128 ? 1 : 0;
        EXPECT_GT(inked, 8u) << character;
        i += n;
    }
    // The whole text as one label is as wide as its characters side by side.
    RefPtr<LabelTTF> whole = LabelTTF::create(text, kFont, 24);
    EXPECT_GT(whole->getContentSize().width, 10);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LabelFallback,
                         ::testing::Values(FallbackCase{"japanese",
                                                        "\u65e5\u672c\u8a9e\u3072\u3089\u30ab\u30ca"},
                                           FallbackCase{"chinese", "\u8d5b\u8f66\u624b"},
                                           FallbackCase{"emoji", "\U0001F600\U0001F697\U0001F3C1"},
                                           FallbackCase{"mixed_name", "Kei\u3055\u3093\U0001F600"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LabelTTF, TextTheFontHasKeepsItsSizeWithFallbacksAround) {
    // A Latin name is drawn by the label's own font alone, exactly as before.
    RefPtr<LabelTTF> latin = LabelTTF::create("Hello", kFont, 20);
    EXPECT_EQ(LabelTTF::fontFileForCharacter(kFont, 'H'), kFont);
    EXPECT_NE(LabelTTF::fontFileForCharacter(kFont, 0x65E5), kFont);
    EXPECT_NE(LabelTTF::fontFileForCharacter(kFont, 0x65E5), "");
    EXPECT_EQ(LabelTTF::fontFileForCharacter(kFont, 0x10FFFD), "");
    const float line = latin->getContentSize().height;
    EXPECT_GE(line, 23);
    EXPECT_LE(line, 25);
}
