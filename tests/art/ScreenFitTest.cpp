// Pictures whose placement is fixed by the screens' layouts must leave each other visible:
// checked on the built pixels, on every profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "BuiltArt.h"

namespace {

using arttest::BuiltArt;

struct Profile {
    int width, height;
};
const Profile kProfiles[] = {{320, 240}, {480, 320}, {800, 480}, {1024, 768}, {1280, 768}};

// A frame's own pixels, cut from the sheet the scene loads on the profile.
bool framePixels(const std::string& scene, int profileWidth, const std::string& name, engine::Image& out,
                 std::string& problem) {
    const BuiltArt& art = BuiltArt::shared();
    for (const std::string& base : art.sheetFiles(scene, profileWidth)) {
        engine::PlistSheet sheet;
        if (!art.sheet(base, sheet, problem))
            return false;
        for (const engine::PlistFrame& f : sheet.frames) {
            if (f.name != name)
                continue;
            if (f.rotated) {
                problem = base + ": " + name + " is stored rotated";
                return false;
            }
            std::vector<uint8_t> bytes;
            engine::Image texture;
            if (!engine::readFileBytes(BuiltArt::path(base + ".pvr.ccz"), bytes) ||
                !engine::decodePvrCcz(bytes, base + ".pvr.ccz", texture, problem))
                return false;
            out.width = int(f.frame.size.width);
            out.height = int(f.frame.size.height);
            out.rgba.assign(size_t(out.width) * out.height * 4, 0);
            for (int y = 0; y < out.height; ++y)
                std::copy_n(
                    &texture
                         .rgba[((size_t(f.frame.getMinY()) + y) * texture.width + size_t(f.frame.getMinX())) *
                               4],
                    size_t(out.width) * 4, &out.rgba[size_t(y) * out.width * 4]);
            return true;
        }
    }
    problem = name + " is in no sheet of " + scene + " at " + std::to_string(profileWidth);
    return false;
}

const uint8_t* pixel(const engine::Image& img, int x, int y) {
    return &img.rgba[(size_t(y) * img.width + x) * 4];
}

class ScreenFit : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(BuiltArt::shared().error().empty()) << BuiltArt::shared().error(); }
    static engine::Image frame(const std::string& scene, int width, const std::string& name) {
        engine::Image img;
        std::string problem;
        EXPECT_TRUE(framePixels(scene, width, name, img, problem)) << problem;
        return img;
    }
};

// The car picture sits at the garage's left edge and the gauges start at 1/2.3 of the
// screen width; on the 4:3 profiles the height-scaled car would otherwise run into them.
TEST_F(ScreenFit, GarageCarEndsLeftOfTheGauges) {
    for (const Profile& p : kProfiles)
        for (const char* look : {"000", "001", "002"}) {
            engine::Size car;
            const std::string name = std::string("garage_bodywork_") + look + ".png";
            ASSERT_TRUE(BuiltArt::shared().frameSize("garage", p.width, name, car)) << name;
            EXPECT_LT(car.width, p.width / 2.3f) << name << " at " << p.width;
        }
}

// The mode ribbon is centred on the bottom edge of the board's title and tilted 7 degrees
// counter-clockwise: its highest ink must stay below the title's lowest ink.
TEST_F(ScreenFit, ScoresModeRibbonLeavesTheTitleReadable) {
    const float tilt = 7.0f * float(M_PI) / 180.0f;
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.width);
        const engine::Image title = frame("scores", p.width, "scores_imgtxt_score.png");
        ASSERT_GT(title.height, 0);
        int lowestInk = -1;
        for (int y = 0; y < title.height; ++y)
            for (int x = 0; x < title.width; ++x)
                if (pixel(title, x, y)[3] > 64)
                    lowestInk = std::max(lowestInk, y);
        ASSERT_GE(lowestInk, 0);
        const float clearance = float(title.height - 1 - lowestInk);
        for (const char* mode : {"scores_imgtxt_juice.png", "scores_imgtxt_timetrial.png"}) {
            const engine::Image ribbon = frame("scores", p.width, mode);
            float rise = -1e9f;
            for (int y = 0; y < ribbon.height; ++y)
                for (int x = 0; x < ribbon.width; ++x) {
                    if (pixel(ribbon, x, y)[3] <= 64)
                        continue;
                    const float u = x + 0.5f - ribbon.width / 2.0f;
                    const float v = ribbon.height / 2.0f - (y + 0.5f); // up from the centre
                    rise = std::max(rise, u * std::sin(tilt) + v * std::cos(tilt));
                }
            EXPECT_LT(rise, clearance) << mode;
        }
    }
}

// The board's rows are text labels in the engine's default colour, white; WCAG's contrast
// ratio of 4.5 is the usual floor for readable text.
TEST_F(ScreenFit, ScoresBoardIsDarkEnoughForWhiteText) {
    auto luminance = [](const uint8_t* px) {
        auto channel = [](uint8_t c) {
            const double s = c / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(px[0]) + 0.7152 * channel(px[1]) + 0.0722 * channel(px[2]);
    };
    for (const Profile& p : kProfiles) {
        const engine::Image board = frame("scores", p.width, "scores_board.png");
        ASSERT_GT(board.width, 0);
        for (float fy : {0.3f, 0.5f, 0.7f}) {
            const uint8_t* px = pixel(board, board.width / 2, int(fy * board.height));
            ASSERT_EQ(px[3], 255) << p.width;
            EXPECT_GE(1.05 / (luminance(px) + 0.05), 4.5) << p.width << " at " << fy;
        }
    }
}

// The pause and game-over backgrounds cover the screen; their panels must lie wholly on
// it, so the screen's edge pixel below (pause) or above (game over) the panel's middle
// shows only the veil, like the corner beside it.
TEST_F(ScreenFit, OverlayPanelsAreNotCutByTheScreenEdge) {
    struct Case {
        const char* scene;
        const char* frame;
        bool bottomEdge;
    } cases[] = {{"pause", "pause_background.png", true}, {"game_over", "game_over_background.png", false}};
    for (const Case& c : cases)
        for (const Profile& p : kProfiles) {
            const engine::Image bg = frame(c.scene, p.width, c.frame);
            ASSERT_GT(bg.height, 0);
            const int row = c.bottomEdge ? bg.height - 1 : 0;
            const uint8_t* middle = pixel(bg, bg.width / 2, row);
            const uint8_t* corner = pixel(bg, 0, row);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(middle[k], corner[k], 3) << c.frame << " at " << p.width << ", channel " << k;
        }
}

// The controls page is a veil 640 design points wide, scaled by the screen's height and
// centred on it, with a panel from 102 to 538 (its border included); the table's longest
// entries ("LEFT TRIGGER, STICK DOWN") must end on the panel, so beside it, across the
// rows, only the dark veil shows.
TEST_F(ScreenFit, ControlsPageTextStaysOnItsPanel) {
    for (const Profile& p : kProfiles) {
        const engine::Image page = frame("settings", p.width, "settings_controls_page.png");
        ASSERT_GT(page.width, 0);
        const float scale = page.height / 320.0f;
        const float left = page.width / 2.0f - 320 * scale;
        const int panelLeft = int(std::floor(left + 100 * scale));
        const int panelRight = int(std::ceil(left + 540 * scale));
        int inkBeside = 0;
        for (int y = int(page.height * 60.0f / 320); y < int(page.height * 240.0f / 320); ++y)
            for (int x = 0; x < page.width; ++x) {
                if (x >= panelLeft && x <= panelRight)
                    continue;
                const uint8_t* px = pixel(page, x, y);
                if (std::max({px[0], px[1], px[2]}) > 96)
                    ++inkBeside;
            }
        EXPECT_EQ(inkBeside, 0) << "bright pixels beside the panel at " << p.width;
    }
}

} // namespace
