// The profile table written from the art manifest: what each profile loads, and the rule
// for a width that is no profile's.
#include <gtest/gtest.h>

#include "app/ProfileAssets.h"

namespace {

TEST(ProfileAssets, EachProfileLoadsItsOwnVariantOrTheOneThatServesIt) {
    struct Case {
        const char* family;
        int width;
        const char* file;
    };
    // An empty file name stands for "no sheet for this family at this width", both for an unknown
    // family and for a known one without a fitting variant. At 1280 the game and garage sheets
    // fall back to the 1024x768 variant, while the game over sheet has its own.
    const Case cases[] = {
        {"textures_sheet", 320, "textures_sheet.plist"},
        {"game_sheet_ALL", 480, "game_sheet_ALL-480x320.plist"},
        {"game_sheet_ALL", 1280, "game_sheet_ALL-1024x768.plist"},
        {"game_over_sheet_000", 1280, "game_over_sheet_000-1280x768.plist"},
        {"garage_sheet_001", 1024, "garage_sheet_001-1024x768.plist"},
        {"garage_sheet_001", 1280, "garage_sheet_001-1024x768.plist"},
        {"garage_sheet_001", 800, ""}, // the smaller profiles have one garage sheet
        {"no_such_sheet", 480, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profile_assets::sheetFile(c.family, c.width), c.file) << c.family << " " << c.width;
}

TEST(ProfileAssets, FontsComeWithTheirCellSizes) {
    // The cell size must belong to the file returned, not to the width asked for: 1280 gets the
    // 1024x768 money font and therefore its 57 x 75 cells.
    const profile_assets::Font score = profile_assets::font("hud_fnt_score", 800);
    EXPECT_EQ(score.file, "hud_fnt_score-800x480.png");
    EXPECT_EQ(score.cellWidth, 35);
    EXPECT_EQ(score.cellHeight, 46);
    const profile_assets::Font money = profile_assets::font("garage_fnt_money", 1280);
    EXPECT_EQ(money.file, "garage_fnt_money-1024x768.png");
    EXPECT_EQ(money.cellWidth, 57);
    EXPECT_EQ(money.cellHeight, 75);
    EXPECT_TRUE(profile_assets::font("no_such_font", 480).file.empty());
}

TEST(ProfileAssets, SplashPicturesAndWhichAreStoredTurned) {
    const auto first320 = profile_assets::sceneImages("splash", 320);
    // The size is asserted before element 0 is read, so an empty list ends the test instead of
    // being indexed.
    ASSERT_EQ(first320.size(), 1u);
    EXPECT_EQ(first320[0].file, "Default.png");
    EXPECT_TRUE(first320[0].portrait);
    const auto second1280 = profile_assets::sceneImages("splash_second", 1280);
    ASSERT_EQ(second1280.size(), 1u);
    EXPECT_EQ(second1280[0].file, "splash_game_1280x768.png");
    EXPECT_FALSE(second1280[0].portrait);
    EXPECT_TRUE(profile_assets::sceneImages("no_such_screen", 480).empty());
}

TEST(ProfileAssets, AWidthThatIsNoProfilesUsesTheNarrowestAtLeastAsWide) {
    // Each pair is a width and the profile expected for it. 321 is one past 320 and moves up to
    // 480, 1100 moves up to 1280, and 4000 exceeds every profile and stays at the widest.
    const int cases[][2] = {{320, 320},   {100, 320},   {321, 480},  {600, 800},
                            {1024, 1024}, {1100, 1280}, {4000, 1280}};
    for (const auto& c : cases)
        EXPECT_EQ(profile_assets::profileWidthFor(c[0]), c[1]) << c[0];
}

} // namespace
