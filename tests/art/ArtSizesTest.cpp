// Sizes the game's layout and physics depend on, checked on the built art.
#include <gtest/gtest.h>

#include <cmath>

#include "BuiltArt.h"

namespace {

using arttest::BuiltArt;

struct Profile {
    int width, height;
    float ptm;
};
const Profile kProfiles[] = {
    {320, 240, 22.1f}, {480, 320, 32.0f}, {800, 480, 51.7f}, {1024, 768, 71.0f}, {1280, 768, 81.4f}};

class ArtSizes : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(art().error().empty()) << art().error(); }
    static const BuiltArt& art() { return BuiltArt::shared(); }
    static engine::Size frame(const std::string& scene, int width, const std::string& name) {
        engine::Size s;
        EXPECT_TRUE(art().frameSize(scene, width, name, s)) << name << " at " << width;
        return s;
    }
};

// The car's masses are fixed, so its parts must measure the same in metres (pixels divided
// by the profile's PTM_RATIO) everywhere; at 480 x 320 that is 90 x 45, 30 and 22 points
// (wheels large enough that the chassis box rests on neither the ground nor the wall).
TEST_F(ArtSizes, CarPartsKeepTheirSizeInMetresOnEveryProfile) {
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.width);
        // The 1280 profile drives the 1024 x 768 race sheet with its own PTM_RATIO.
        const float ptm = p.width == 1280 ? 71.0f : p.ptm;
        const float toDesign = 32.0f / ptm;
        const float tolerance = 0.75f * toDesign; // half a pixel of rounding each way
        const engine::Size car = frame("race", p.width, "game_car.png");
        EXPECT_NEAR(car.width * toDesign, 90.0f, tolerance);
        EXPECT_NEAR(car.height * toDesign, 45.0f, tolerance);
        for (const char* look : {"000", "001", "002"}) {
            const engine::Size back =
                frame("race", p.width, std::string("game_car_tires_back_") + look + ".png");
            const engine::Size front =
                frame("race", p.width, std::string("game_car_tires_front_") + look + ".png");
            EXPECT_NEAR(back.width * toDesign, 30.0f, tolerance) << look;
            EXPECT_NEAR(front.width * toDesign, 22.0f, tolerance) << look;
            EXPECT_EQ(back.width, back.height);
            EXPECT_EQ(front.width, front.height);
        }
    }
    EXPECT_EQ(frame("race", 480, "game_car.png"), engine::Size(90, 45));
}

// A parallax row of N tiles of width w, each jumping N widths ahead once it is w left of
// the screen, always covers the screen when N w >= W + w; with 3 tiles that needs w >= W/2,
// with 2 cloud tiles w >= W. The practice wall stands still: 7 tiles must span W.
TEST_F(ArtSizes, ParallaxTilesCoverTheScreenAsTheyWrap) {
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.width);
        for (const char* cloud : {"game_clouds_000.png", "game_clouds_001.png"})
            EXPECT_GE(frame("race", p.width, cloud).width, p.width) << cloud;
        for (int level = 1; level <= 4; ++level) {
            const std::string name = "game_level_" + std::to_string(level) + "_mountains.png";
            EXPECT_GE(2 * frame("race", p.width, name).width, p.width) << name;
        }
        EXPECT_GE(2 * frame("race", p.width, "game_tirespack_000.png").width, p.width);
        EXPECT_GE(7 * frame("race", p.width, "game_practice_wall.png").width, p.width);
    }
}

TEST_F(ArtSizes, GroundImagesAre128Square) {
    for (int level = 0; level <= 4; ++level)
        for (const Profile& p : kProfiles)
            EXPECT_EQ(frame("race", p.width, "game_level_" + std::to_string(level) + "_texture.png"),
                      engine::Size(128, 128));
}

// The garage lays its seven buttons out at k W / 7 using the width of engine 1, so every
// look of every button must share that width and stay below W / 7.
TEST_F(ArtSizes, GarageButtonsShareOneWidthBelowASeventhOfTheScreen) {
    std::vector<std::string> buttons = {"garage_btn_back_normal.png", "garage_btn_back_selected.png"};
    for (const char* kind : {"engine", "tires"})
        for (int k = 1; k <= 3; ++k)
            for (const char* look : {"inUse", "off", "price"})
                if (!(k == 1 && std::string(look) == "price"))
                    for (const char* state : {"normal", "selected"})
                        buttons.push_back(std::string("garage_") + kind + "_" + std::to_string(k) + "_" +
                                          look + "_" + state + ".png");
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.width);
        const float w1 = frame("garage", p.width, "garage_engine_1_inUse_normal.png").width;
        EXPECT_LT(w1, p.width / 7.0f);
        for (const std::string& b : buttons)
            EXPECT_EQ(frame("garage", p.width, b).width, w1) << b;
        // The row sits at 0.48 H and must stay on screen.
        EXPECT_LE(0.48f * p.height + frame("garage", p.width, "garage_btn_back_normal.png").height, p.height);
    }
}

// Six buttons stacked with a spacing of -0.046875 H around 0.4 H must fit between the
// bottom and the top of the screen.
TEST_F(ArtSizes, PauseColumnFitsTheScreen) {
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.width);
        float total = 0, widest = 0;
        for (const char* b : {"resume", "restart", "menu", "garage", "settings", "cancel"}) {
            const engine::Size s = frame("pause", p.width, std::string("pause_btn_") + b + "_normal.png");
            EXPECT_EQ(s, frame("pause", p.width, std::string("pause_btn_") + b + "_selected.png"));
            total += s.height;
            widest = std::max(widest, s.width);
        }
        total += 5 * (-0.046875f * p.height);
        EXPECT_LE(0.4f * p.height + total / 2, float(p.height));
        EXPECT_GE(0.4f * p.height - total / 2, 0.0f);
        EXPECT_LT(widest, float(p.width));
    }
}

// The main menu's selection buttons end at 0.95 w, the row texts at 0.9 w: a button wider
// than 0.05 w would cover its text.
TEST_F(ArtSizes, MainMenuSelectionButtonsLeaveTheirTextsVisible) {
    for (const Profile& p : kProfiles) {
        const engine::Size button = frame("main_menu", p.width, "main_menu_btn_selection_normal.png");
        EXPECT_LE(button.width, 0.05f * p.width + 0.5f) << p.width;
        float stack = 0;
        for (const char* t : {"juice", "timetrial", "practice", "garage", "settings"}) {
            const engine::Size text =
                frame("main_menu", p.width, std::string("main_menu_imgtxt_") + t + ".png");
            EXPECT_LE(text.width, 0.9f * p.width) << t;
            stack += text.height + 5;
        }
        EXPECT_LE(0.4f * p.height + stack / 2, float(p.height)) << p.width;
    }
}

TEST_F(ArtSizes, BackgroundsFillTheProfile) {
    struct Case {
        const char* scene;
        const char* frame;
    } cases[] = {{"main_menu", "main_menu_background.png"},
                 {"garage", "garage_background.png"},
                 {"settings", "settings_background.png"},
                 {"game_over", "game_over_background.png"},
                 {"pause", "pause_background.png"}};
    for (const Case& c : cases) {
        for (const Profile& p : kProfiles) {
            const engine::Size s = frame(c.scene, p.width, c.frame);
            EXPECT_GE(s.width, p.width) << c.frame << " at " << p.width;
            EXPECT_EQ(s.height, p.height) << c.frame << " at " << p.width;
        }
    }
}

TEST_F(ArtSizes, SettingsOptionsSitBesideTheirTexts) {
    for (const Profile& p : kProfiles) {
        // Option buttons at 0.2 W and 0.5 W, their texts at 0.3 W and 0.6 W; rows 0.16 H apart.
        const engine::Size radio = frame("settings", p.width, "settings_btn_selected.png");
        EXPECT_LE(radio.width, 0.1f * p.width) << p.width;
        EXPECT_LE(radio.height, 0.16f * p.height) << p.width;
        EXPECT_LE(0.3f * p.width + frame("settings", p.width, "settings_imgtxt_off.png").width,
                  0.5f * p.width);
        EXPECT_LE(frame("settings", p.width, "settings_btn_back_normal.png").width, 0.2f * p.width);
    }
}

// Character-map fonts: ten cells of exactly the game's cell size in one row, "0" to "9".
TEST_F(ArtSizes, DigitFontsAreTenCellsOfTheGamesCellSize) {
    struct Case {
        const char* file;
        int cellWidth, cellHeight;
    } cases[] = {
        {"hud_fnt_score-320x240.png", 17, 23},    {"hud_fnt_score-480x320.png", 23, 31},
        {"hud_fnt_score-800x480.png", 35, 46},    {"hud_fnt_score-1024x768.png", 56, 74},
        {"hud_fnt_money-320x240.png", 13, 18},    {"hud_fnt_money-480x320.png", 18, 24},
        {"hud_fnt_money-800x480.png", 26, 36},    {"hud_fnt_money-1024x768.png", 43, 57},
        {"garage_fnt_money-320x240.png", 17, 23}, {"garage_fnt_money-480x320.png", 23, 31},
        {"garage_fnt_money-800x480.png", 35, 47}, {"garage_fnt_money-1024x768.png", 57, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        engine::Image img;
        std::string problem;
        ASSERT_TRUE(art().image(c.file, img, problem)) << problem;
        EXPECT_EQ(img.width, 10 * c.cellWidth);
        EXPECT_EQ(img.height, c.cellHeight);
        // Each cell carries ink, and none spills into the cell border columns.
        for (int cell = 0; cell < 10 && img.width == 10 * c.cellWidth; ++cell) {
            size_t ink = 0, border = 0;
            for (int y = 0; y < img.height; ++y) {
                for (int x = 0; x < c.cellWidth; ++x) {
                    const uint8_t a = img.rgba[(size_t(y) * img.width + cell * c.cellWidth + x) * 4 + 3];
                    ink += a > 128;
                    if (x == 0 || x == c.cellWidth - 1)
                        border += a > 128;
                }
            }
            EXPECT_GT(ink, size_t(c.cellWidth * c.cellHeight / 10)) << "cell " << cell;
            EXPECT_EQ(border, 0u) << "cell " << cell;
        }
    }
}

TEST_F(ArtSizes, SplashPicturesFillTheirScreens) {
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {
        {"Default.png", 240, 320}, // portrait: the game turns it a quarter turn back
        {"Default-Portrait~ipad.png", 768, 1024},
        {"splash_ondrava_480x320.png", 480, 320},
        {"splash_ondrava_800x480.png", 800, 480},
        {"splash_ondrava_1280x768.png", 1280, 768},
        {"splash_game_320x240.png", 320, 240},
        {"splash_game_480x320.png", 480, 320},
        {"splash_game_800x480.png", 800, 480},
        {"splash_game_1024x768.png", 1024, 768},
        {"splash_game_1280x768.png", 1280, 768},
        {"fb_btn_ldpi.png", 30, 30},
        {"fb_btn_mdpi.png", 40, 40},
        {"fb_btn_hdpi.png", 60, 60},
        {"fb_btn_xhdpi.png", 96, 96},
    };
    for (const Case& c : cases) {
        engine::Image img;
        std::string problem;
        ASSERT_TRUE(art().image(c.file, img, problem)) << problem;
        EXPECT_EQ(img.width, c.width) << c.file;
        EXPECT_EQ(img.height, c.height) << c.file;
    }
}

// The portrait splash turned back counter-clockwise is the landscape maker's picture.
TEST_F(ArtSizes, PortraitSplashIsTheLandscapePictureTurnedClockwise) {
    engine::Image portrait, landscape;
    std::string problem;
    ASSERT_TRUE(art().image("Default.png", portrait, problem)) << problem;
    ASSERT_TRUE(art().image("splash_ondrava_480x320.png", landscape, problem)) << problem;
    // Compare a feature that does not depend on scale: where the emblem's centre is.
    auto darkestRowAndColumn = [](const engine::Image& img, bool turned, float& u, float& v) {
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint8_t* px = &img.rgba[(size_t(y) * img.width + x) * 4];
                if (px[0] > 200 && px[1] > 100 && px[1] < 200 && px[2] < 80) { // the orange ring
                    sx += x, sy += y, n += 1;
                }
            }
        ASSERT_GT(n, 0);
        const float cx = float(sx / n) / img.width, cy = float(sy / n) / img.height;
        // Undo a clockwise quarter turn: landscape (u, v) = (portrait y, 1 - portrait x).
        u = turned ? cy : cx;
        v = turned ? 1 - cx : cy;
    };
    float pu = 0, pv = 0, lu = 0, lv = 0;
    darkestRowAndColumn(portrait, true, pu, pv);
    darkestRowAndColumn(landscape, false, lu, lv);
    EXPECT_NEAR(pu, lu, 0.03);
    EXPECT_NEAR(pv, lv, 0.03);
}

} // namespace
