// The resource folder holds everything each screen asks for, on every profile, in a form
// the engine's readers accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "ArtBuilder.h"
#include "BuiltArt.h"
#include "engine/FileUtils.h"
#include "engine/SpriteFrame.h"

namespace {

using arttest::BuiltArt;

// Each width is a key for looking up sheets, font files and images. The heights play no part in
// these tests, so they are left out.
const int kProfileWidths[] = {320, 480, 800, 1024, 1280};

// The frame cache and the resource root are shared by the whole process, so the fixture sets both
// before each test and empties the cache again afterwards. The tests therefore pass in any order.
class BuiltResources : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test works from a manifest that
    // did not load. TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(art().error().empty()) << art().error();
        // Sheets are added by bare file name, such as "game_sheet_ALL-480x320.plist", so the root
        // has to be set before the first one is loaded.
        engine::FileUtils::shared().setResourceRoot(MORVASSO_RESOURCE_DIR);
        engine::SpriteFrameCache::purgeSharedSpriteFrameCache();
    }
    void TearDown() override { engine::SpriteFrameCache::purgeSharedSpriteFrameCache(); }
    static const BuiltArt& art() { return BuiltArt::shared(); }
};

// Each screen, as the game loads it: empty the cache, add the screen's sheets by the suffix
// rule, then ask for every frame, font, image and file the screen names.
TEST_F(BuiltResources, EveryScreenFindsEverythingItAsksForOnEveryProfile) {
    // Gaps are collected instead of asserted one by one, so a single run lists everything that is
    // missing on all the profiles.
    std::vector<std::string> missing;
    for (const artgen::SceneSpec& scene : art().manifest().scenes) {
        for (int width : kProfileWidths) {
            const std::string where = scene.name + " at " + std::to_string(width) + ": ";
            engine::SpriteFrameCache& cache = engine::SpriteFrameCache::shared();
            engine::SpriteFrameCache::purgeSharedSpriteFrameCache();
            // A scene with no variant for this width gets an empty list. Nothing is loaded then,
            // and any frame the scene names is reported by the next loop.
            for (const std::string& base : art().sheetFiles(scene.name, width))
                if (!cache.addSpriteFramesWithFile(base + ".plist"))
                    missing.push_back(where + base);
            // A frame may come from any of the scene's sheets; only its presence in the cache
            // counts, not which sheet brought it.
            for (const std::string& frame : scene.frames)
                if (!cache.hasFrame(frame))
                    missing.push_back(where + frame);
            for (const std::string& font : scene.fonts) {
                const std::string file = art().manifest().font(font)->fileFor(width);
                // An empty name means the font has no file for this width. It counts as missing
                // just like an absent file, and is reported by the font's name because there may
                // be no file name to show.
                if (file.empty() || !BuiltArt::exists(file))
                    missing.push_back(where + font);
            }
            // Images are listed per width, and a width without an entry asks for none, so that is
            // not a gap.
            auto images = scene.images.find(width);
            if (images != scene.images.end())
                for (const std::string& file : images->second)
                    if (!BuiltArt::exists(file))
                        missing.push_back(where + file);
            // These files do not depend on the width, so one that is absent is listed five times,
            // once per profile.
            for (const std::string& file : scene.files)
                if (!BuiltArt::exists(file))
                    missing.push_back(where + file);
        }
    }
    EXPECT_TRUE(missing.empty()) << "missing:\n" << ::testing::PrintToString(missing);
}

// The 1280 rows matter most: there each sheet picks its own suffix. In "race" the game-over sheet
// has a 1280x768 variant while the pause and game sheets use 1024x768, and "garage" mixes both in
// one scene.
TEST_F(BuiltResources, ScenesNameTheSheetsOfTheSuffixTable) {
    // A few rows of the suffix table, read through the manifest's rule.
    struct Case {
        const char* scene;
        int width;
        std::vector<std::string> files;
    } cases[] = {
        {"race",
         480,
         {"textures_sheet", "pause_sheet_000-480x320", "game_sheet_ALL-480x320",
          "game_over_sheet_000-480x320"}},
        {"race",
         1280,
         {"textures_sheet", "pause_sheet_000-1024x768", "game_sheet_ALL-1024x768",
          "game_over_sheet_000-1280x768"}},
        {"garage", 800, {"garage_sheet_000-800x480"}},
        {"garage", 1280, {"garage_sheet_000-1280x768", "garage_sheet_001-1024x768"}},
        {"scores", 1280, {"scores_sheet_000-1024x768"}},
        {"settings", 1280, {"settings_sheet_000-1280x768"}},
    };
    // Comparing the vectors checks order and count too, so an extra sheet or a swapped pair fails.
    for (const Case& c : cases)
        EXPECT_EQ(art().sheetFiles(c.scene, c.width), c.files) << c.scene << " at " << c.width;
}

// Every built sheet: the frame list parses, its texture decodes at the size the list
// states, each frame the manifest puts there is present, inside the texture, and apart
// from the others.
TEST_F(BuiltResources, EverySheetVariantLoadsAndHoldsItsManifestFrames) {
    for (const artgen::SheetSpec& spec : art().manifest().sheets) {
        for (const std::string& variant : spec.variants()) {
            // An empty variant stands for a sheet without a suffix: "textures_sheet" keeps its
            // bare name, while "game_sheet_ALL" with "480x320" becomes "game_sheet_ALL-480x320".
            const std::string base = variant.empty() ? spec.name : spec.name + "-" + variant;
            SCOPED_TRACE(base);
            engine::PlistSheet sheet;
            std::string problem;
            // The checks below index into the list and the texture, so a sheet that cannot be read
            // ends the test here.
            ASSERT_TRUE(art().sheet(base, sheet, problem)) << problem;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(engine::readFileBytes(BuiltArt::path(base + ".pvr.ccz"), bytes));
            engine::Image texture;
            ASSERT_TRUE(engine::decodePvrCcz(bytes, base + ".pvr.ccz", texture, problem)) << problem;
            EXPECT_EQ(float(texture.width), sheet.textureSize.width);
            EXPECT_EQ(float(texture.height), sheet.textureSize.height);

            // Sets drop the packing order, which is free to differ. Equality works both ways: a
            // frame the manifest does not list fails as surely as one that is absent.
            std::set<std::string> expected, built;
            for (const artgen::PictureSpec* f : spec.framesFor(variant))
                expected.insert(f->name);
            for (const engine::PlistFrame& f : sheet.frames)
                built.insert(f.name);
            EXPECT_EQ(built, expected);

            for (size_t i = 0; i < sheet.frames.size(); ++i) {
                const engine::Rect& a = sheet.frames[i].frame;
                EXPECT_GE(a.getMinX(), 0);
                EXPECT_GE(a.getMinY(), 0);
                // The maximum is one past the last pixel, so a frame may end exactly at the
                // texture's width or height.
                EXPECT_LE(a.getMaxX(), texture.width) << sheet.frames[i].name;
                EXPECT_LE(a.getMaxY(), texture.height) << sheet.frames[i].name;
                // Starting at i + 1 compares each pair once and never a frame with itself: four
                // frames give six comparisons.
                for (size_t j = i + 1; j < sheet.frames.size(); ++j) {
                    const engine::Rect& b = sheet.frames[j].frame;
                    // Two rectangles are apart when one ends before the other starts on either
                    // axis. Touching is allowed: columns 0 to 10 and 10 to 20 share no pixel.
                    const bool apart = a.getMaxX() <= b.getMinX() || b.getMaxX() <= a.getMinX() ||
                                       a.getMaxY() <= b.getMinY() || b.getMaxY() <= a.getMinY();
                    EXPECT_TRUE(apart) << sheet.frames[i].name << " overlaps " << sheet.frames[j].name;
                }
            }
            EXPECT_TRUE(BuiltArt::exists("contact/" + base + ".png"));
        }
    }
}

TEST_F(BuiltResources, NoFrameIsBlank) {
    // A drawing that failed silently (a wrong variable, a missing include) renders empty.
    for (const artgen::SheetSpec& spec : art().manifest().sheets) {
        for (const std::string& variant : spec.variants()) {
            const std::string base = variant.empty() ? spec.name : spec.name + "-" + variant;
            engine::PlistSheet sheet;
            std::string problem;
            ASSERT_TRUE(art().sheet(base, sheet, problem)) << problem;
            std::vector<uint8_t> bytes;
            engine::Image texture;
            ASSERT_TRUE(engine::readFileBytes(BuiltArt::path(base + ".pvr.ccz"), bytes));
            ASSERT_TRUE(engine::decodePvrCcz(bytes, base, texture, problem)) << problem;
            for (const engine::PlistFrame& f : sheet.frames) {
                // Counts pixels with any alpha at all, so faint shadows and soft edges count as
                // drawn.
                size_t opaque = 0;
                // Rows are stepped by the texture's width, not the frame's, because the frame is
                // read in place; the + 3 picks the alpha byte of each RGBA pixel.
                for (int y = int(f.frame.getMinY()); y < int(f.frame.getMaxY()); ++y)
                    for (int x = int(f.frame.getMinX()); x < int(f.frame.getMaxX()); ++x)
                        opaque += texture.rgba[(size_t(y) * texture.width + x) * 4 + 3] > 0;
                // More than a twentieth of the area must be drawn. A 40x30 frame has 1200 pixels
                // and needs at least 61; for a 4x4 frame the limit rounds down to 0, so one pixel
                // is enough.
                EXPECT_GT(opaque, size_t(f.frame.size.width * f.frame.size.height / 20))
                    << base << ": " << f.name << " is (nearly) empty";
            }
        }
    }
}

TEST_F(BuiltResources, TheTtfFontIsLiberationSansUnderTheGamesName) {
    std::vector<uint8_t> built, installed;
    ASSERT_TRUE(engine::readFileBytes(BuiltArt::path("fonts/arial.ttf"), built));
    ASSERT_TRUE(
        engine::readFileBytes("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", installed));
    // Compared inside EXPECT_TRUE so that a mismatch does not print the bytes of two fonts.
    EXPECT_TRUE(built == installed);
}

// The same sources give the same bytes: a second build into a fresh folder matches the
// one the build made, file for file.
TEST_F(BuiltResources, ABuildIsReproducibleByteForByte) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path fresh =
        std::filesystem::temp_directory_path() / ("morvasso-art-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left; a folder that does not exist
    // is no error.
    std::filesystem::remove_all(fresh);
    artgen::ArtBuilder builder(MORVASSO_ART_SOURCE_DIR, fresh.string(), 2);
    std::string error;
    ASSERT_TRUE(builder.build(error)) << error;
    // With an empty list the loop below would compare nothing and pass.
    ASSERT_FALSE(builder.written().empty());
    for (const std::string& file : builder.written()) {
        std::vector<uint8_t> a, b;
        ASSERT_TRUE(engine::readFileBytes((fresh / file).string(), a)) << file;
        ASSERT_TRUE(engine::readFileBytes(BuiltArt::path(file), b)) << file;
        EXPECT_TRUE(a == b) << file << " differs between two builds";
    }
    std::filesystem::remove_all(fresh);
}

} // namespace
