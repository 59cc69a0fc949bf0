// The pieces of the art builder on small inputs: variables and arithmetic in drawings,
// the rectangle packer and the manifest reader's errors.
#include <gtest/gtest.h>

#include <random>

#include "Manifest.h"
#include "RectPacker.h"
#include "SvgRenderer.h"
#include "SvgTemplate.h"

namespace {

using artgen::SvgTemplate;

// Plain ${NAME} copies the variable's text, while ${=...} is calculated and written with three
// decimals: 58 / 2 - 1 gives 28.000, (64 - 2 * 5) * 0.5 gives 27.000 and -58 + 64 gives 6.000.
TEST(SvgTemplate, FillsVariablesAndArithmetic) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"w=${W}", "w=58"},    {"${=W/2-1}", "28.000"},          {"${=(H-2*PAD)*0.5}", "27.000"},
        {"${=-W+H}", "6.000"}, {"no variables", "no variables"},
    };
    const std::map<std::string, std::string> vars = {{"W", "58"}, {"H", "64"}, {"PAD", "5"}};
    for (const Case& c : cases) {
        std::string out, error;
        ASSERT_TRUE(SvgTemplate::expand(c.text, "t.svg", vars, ".", out, error)) << error;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(SvgTemplate, ReportsProblemsWithTheFileName) {
    const std::map<std::string, std::string> vars = {{"W", "58"}, {"LABEL", "GO"}};
    // In order: an unknown variable, a division by zero, a variable that is not a number, an
    // operator without its right side, an unclosed brace and a variable whose file cannot be read.
    for (const char* bad : {"${MISSING}", "${=W/0}", "${=W*LABEL}", "${=W+}", "${W", "${ICON}"}) {
        std::string out, error;
        auto v = vars;
        // A value starting with @ names a file to insert. ICON itself is defined, so its case
        // fails on the absent file and not on a missing variable.
        v["ICON"] = "@no/such/file.svgfrag";
        EXPECT_FALSE(SvgTemplate::expand(bad, "button.svg", v, ".", out, error)) << bad;
        EXPECT_NE(error.find("button.svg"), std::string::npos) << error;
    }
}

// withLook adds SHIFT to the variables and, for the pressed look, passes the colours through
// darken with the factor 0.78. The normal look keeps its colours and has a SHIFT of 0.
TEST(SvgTemplate, PressedLookIsDarkerAndShiftedDown) {
    const auto normal = SvgTemplate::withLook({{"LIGHT", "#ffb02e"}, {"DARK", "#c96a00"}}, false);
    const auto pressed = SvgTemplate::withLook({{"LIGHT", "#ffb02e"}, {"DARK", "#c96a00"}}, true);
    EXPECT_EQ(normal.at("LIGHT"), "#ffb02e");
    EXPECT_EQ(normal.at("SHIFT"), "0");
    EXPECT_GT(std::stoi(pressed.at("SHIFT")), 0);
    EXPECT_EQ(pressed.at("LIGHT"), SvgTemplate::darken("#ffb02e", 0.78f));
    // Characters 1 and 2 after the # are the red channel, which starts at ff and must come out
    // lower.
    EXPECT_LT(std::stoi(pressed.at("LIGHT").substr(1, 2), nullptr, 16), 0xff);
    EXPECT_EQ(SvgTemplate::darken("#000000", 0.5f), "#000000");
    // Each channel is scaled by itself: 0x80 is 128, half of it is 64, which is 0x40. A value that
    // is no hex colour, such as "none", passes through unchanged.
    EXPECT_EQ(SvgTemplate::darken("#808080", 0.5f), "#404040");
    EXPECT_EQ(SvgTemplate::darken("none", 0.5f), "none");
}

TEST(SvgRenderer, RendersAtTheAskedSizeAndRejectsBrokenDrawings) {
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                            "<rect width='5' height='10' fill='#ff0000'/></svg>";
    engine::Image img;
    std::string error;
    // Stretch ignores the drawing's proportions: the 10 x 10 square becomes 20 x 4, and the red
    // left half then covers columns 0 to 9.
    ASSERT_TRUE(artgen::SvgRenderer::render(svg, "half.svg", 20, 4, artgen::Fit::Stretch, img, error))
        << error;
    ASSERT_EQ(img.width, 20);
    ASSERT_EQ(img.height, 4);
    // Both samples are in row 2, at columns 2 and 17, well away from the colour edge at column 10
    // where smoothing could blend the pixels. The right one must be fully transparent because
    // nothing is drawn there.
    const uint8_t* left = &img.rgba[(2 * 20 + 2) * 4];
    const uint8_t* right = &img.rgba[(2 * 20 + 17) * 4];
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(right[3], 0);
    EXPECT_FALSE(artgen::SvgRenderer::render("<svg", "broken.svg", 4, 4, artgen::Fit::Stretch, img, error));
    EXPECT_NE(error.find("broken.svg"), std::string::npos);
    // This one is well-formed XML but gives no width or height, so there is no size to scale from.
    EXPECT_FALSE(artgen::SvgRenderer::render("<svg xmlns='http://www.w3.org/2000/svg'/>", "nosize.svg", 4, 4,
                                             artgen::Fit::Stretch, img, error));
}

TEST(RectPacker, PlacesEveryRectApartInsideTheTexture) {
    // The fixed seed and the standard's exact definition of mt19937 give the same sizes in every
    // run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 120; ++i)
        sizes.push_back({int(random() % 90) + 1, int(random() % 60) + 1});
    sizes.push_back({700, 20}); // wider than the area alone would suggest
    std::vector<artgen::PackedRect> places;
    int w = 0, h = 0;
    ASSERT_TRUE(artgen::RectPacker(2).pack(sizes, places, w, h));
    ASSERT_EQ(places.size(), sizes.size());
    // A power of two has a single bit set, so clearing the lowest one leaves zero: 1024 & 1023 is
    // 0, but 1000 & 999 is not.
    EXPECT_EQ(w & (w - 1), 0);
    EXPECT_EQ(h & (h - 1), 0);
    for (size_t i = 0; i < sizes.size(); ++i) {
        // The padding of 2 also applies at the left and top edges. At the right and bottom a
        // rectangle only has to end inside the texture.
        EXPECT_GE(places[i].x, 2);
        EXPECT_GE(places[i].y, 2);
        EXPECT_LE(places[i].x + sizes[i].first, w);
        EXPECT_LE(places[i].y + sizes[i].second, h);
        // Starting at i + 1 checks each pair once. places[i] belongs to sizes[i], so the packer
        // must return its results in input order whatever order it places them in.
        for (size_t j = i + 1; j < sizes.size(); ++j) {
            // Two pixels of padding between neighbours.
            const bool apart = places[i].x + sizes[i].first + 2 <= places[j].x ||
                               places[j].x + sizes[j].first + 2 <= places[i].x ||
                               places[i].y + sizes[i].second + 2 <= places[j].y ||
                               places[j].y + sizes[j].second + 2 <= places[i].y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
    // Packing the same input again must give the same positions, so that rebuilding unchanged art
    // does not move frames about.
    std::vector<artgen::PackedRect> again;
    int w2 = 0, h2 = 0;
    ASSERT_TRUE(artgen::RectPacker(2).pack(sizes, again, w2, h2));
    EXPECT_EQ(w2, w);
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_TRUE(again[i].x == places[i].x && again[i].y == places[i].y);
}

TEST(RectPacker, RefusesWhatCannotFit) {
    std::vector<artgen::PackedRect> places;
    int w = 0, h = 0;
    // 300 is wider than the 256 limit. In the next case each 200 x 200 square would fit alone, but
    // two side by side or stacked need at least 400.
    EXPECT_FALSE(artgen::RectPacker(2, 256).pack({{300, 10}}, places, w, h));
    EXPECT_FALSE(
        artgen::RectPacker(2, 256).pack(std::vector<std::pair<int, int>>(5, {200, 200}), places, w, h));
}

// The buttons group is limited to the 480x320 variant, while bg.png has no such limit and belongs
// to both. No suffix is given for a width of 800.
const char* kSmallManifest = R"({
  "profiles": [{"width": 480, "height": 320, "ptm": 32}, {"width": 1024, "height": 768, "ptm": 71}],
  "groups": {"buttons": {"defaults": {"svg": "b.svg", "size": [40, 20]},
                         "frames": [{"button": "ok"}, {"name": "icon.png", "scale": "ptm"}]}},
  "sheets": [{"name": "s", "suffix": {"480": "480x320", "1024": "1024x768"},
              "frames": [{"group": "buttons", "variants": ["480x320"]},
                         {"name": "bg.png", "svg": "bg.svg", "scale": "screen"}]}]
})";

TEST(Manifest, ExpandsGroupsAndButtons) {
    artgen::Manifest m;
    std::string error;
    ASSERT_TRUE(artgen::parseManifest(kSmallManifest, "m.json", m, error)) << error;
    // The pointer refers to a sheet held by m, so m has to outlive it.
    const artgen::SheetSpec* s = m.sheet("s");
    ASSERT_NE(s, nullptr);
    std::vector<std::string> small, large;
    for (const auto* f : s->framesFor("480x320"))
        small.push_back(f->name);
    for (const auto* f : s->framesFor("1024x768"))
        large.push_back(f->name);
    // One "button" entry becomes a normal and a selected frame, in that order and at the group's
    // position. The large variant keeps only the background.
    EXPECT_EQ(small, (std::vector<std::string>{"ok_normal.png", "ok_selected.png", "icon.png", "bg.png"}));
    EXPECT_EQ(large, (std::vector<std::string>{"bg.png"}));
    EXPECT_FALSE(s->frames[0].pressed);
    EXPECT_TRUE(s->frames[1].pressed);
    // W is filled in from the group's default size [40, 20], so a drawing can use it without the
    // manifest setting it.
    EXPECT_EQ(s->frames[0].vars.at("W"), "40");
    EXPECT_EQ(s->frames[2].scale, artgen::ScaleMode::Ptm);
    EXPECT_EQ(s->fileBaseFor(1024), "s-1024x768");
    EXPECT_EQ(s->fileBaseFor(800), "");
}

TEST(Manifest, RejectsBrokenManifestsNamingTheFile) {
    // Besides the cases marked below, these cover an unknown group, a suffix that matches no
    // profile, two frames with one name and an unknown scale mode.
    const char* cases[] = {
        "{",                 // not JSON
        R"({"sheets": []})", // no profiles
        R"({"profiles": [], "sheets": [{"name": "s", "frames": [{"group": "nope"}]}]})",
        R"({"profiles": [{"width": 480, "height": 320, "ptm": 32}],
            "sheets": [{"name": "s", "suffix": {"480": "999x1"}, "frames": []}]})",
        R"({"profiles": [{"width": 480, "height": 320, "ptm": 32}],
            "sheets": [{"name": "s", "suffix": {"480": "480x320"},
                        "frames": [{"name": "a.png", "svg": "a.svg"}, {"name": "a.png", "svg": "b.svg"}]}]})",
        R"({"profiles": [{"width": 480, "height": 320, "ptm": 32}],
            "sheets": [{"name": "t", "frames": [{"name": "a.png", "svg": "a.svg"}]}]})", // sizeless sheet
                                                                                         // needs fixed sizes
        R"({"profiles": [{"width": 480, "height": 320, "ptm": 32}],
            "sheets": [{"name": "s", "suffix": {"480": "480x320"},
                        "frames": [{"name": "a.png", "svg": "a.svg", "scale": "huge"}]}]})",
    };
    for (const char* text : cases) {
        artgen::Manifest m;
        std::string error;
        EXPECT_FALSE(artgen::parseManifest(text, "broken.json", m, error)) << text;
        // rfind with start position 0 can only match at the beginning, so this checks that the
        // message starts with the file name.
        EXPECT_EQ(error.rfind("broken.json: ", 0), 0u) << error;
    }
}

} // namespace
