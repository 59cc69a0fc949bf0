// The display's own layout on each profile: its fonts, the elements practice races do
// without, and the score text.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"

namespace {

TEST(HudLayout, FontsFollowTheProfileWidth) {
    struct Case {
        int w, h;
        const char* scoreFont;
        int cellW, cellH;
    } cases[] = {
        {320, 240, "hud_fnt_score-320x240.png", 17, 23},
        {480, 320, "hud_fnt_score-480x320.png", 23, 31},
        {800, 480, "hud_fnt_score-800x480.png", 35, 46},
        {1024, 768, "hud_fnt_score-1024x768.png", 56, 74},
        {1280, 768, "hud_fnt_score-1024x768.png", 56, 74},
        {854, 480, "hud_fnt_score-800x480.png", 35, 46}, // no exact profile: 800 x 480 art
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        HarnessOptions o;
        o.width = c.w;
        o.height = c.h;
        GameHarness h(o);
        HUDLayer* hud = h.startRace(kGameModeJuice)->getHud();
        ASSERT_NE(hud->scoreLabel, nullptr);
        EXPECT_EQ(hud->scoreLabel->getCharMapFile(), c.scoreFont);
        EXPECT_EQ(hud->scoreLabel->getItemWidth(), c.cellW);
        EXPECT_EQ(hud->scoreLabel->getItemHeight(), c.cellH);
        EXPECT_EQ(hud->scoreLabel->getString(), "00000");
        // Window-relative placement; the display itself is never scaled.
        EXPECT_EQ(hud->getScaleX(), 1);
        EXPECT_EQ(hud->joystickBar->getPosition(), engine::Point(0.9f * c.w, c.h / 2.0f));
        EXPECT_EQ(hud->batteryIndicator->getPosition(), engine::Point(c.w / 2.0f, c.h - 0.1f * c.h));
    }
}

TEST(HudLayout, PracticeShowsNeitherScoreNorBattery) {
    GameHarness h;
    HUDLayer* hud = h.startRace(kGameModePractice)->getHud();
    EXPECT_EQ(hud->scoreLabel, nullptr);
    EXPECT_EQ(hud->batteryIndicator, nullptr);
    EXPECT_EQ(h.findByFrame("hud_battery_base.png"), nullptr);
    EXPECT_EQ(h.findByFrame("hud_imgtxt_score.png"), nullptr);
    EXPECT_NE(h.findByFrame("hud_joystick_bar.png"), nullptr);
    hud->updateScoreLabel(42); // nothing to update, nothing to break
}

TEST(HudLayout, ScoreShowsAtLeastFiveDigits) {
    GameHarness h;
    HUDLayer* hud = h.startRace(kGameModeJuice)->getHud();
    struct Case {
        int score;
        const char* text;
    } cases[] = {{0, "00000"}, {123, "00123"}, {99999, "99999"}, {123456, "123456"}};
    for (const Case& c : cases) {
        hud->updateScoreLabel(c.score);
        EXPECT_EQ(hud->scoreLabel->getString(), c.text);
    }
}

} // namespace
