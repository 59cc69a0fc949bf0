// The display's own layout on each profile: its fonts, the elements practice races do
// without, and the score text.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

TEST(HudLayout, FontsFollowTheProfileWidth) {
    // The cell size belongs to the font image: the label cuts its digits out of the image by cellW
    // and cellH, so the three values have to change together.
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
        // The trace names the window size, because several cases share a font and its name would
        // not tell them apart.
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
        // Nothing has been driven yet, so the score is 0 and appears as five zeros.
        EXPECT_EQ(hud->scoreLabel->getString(), "00000");
        // Window-relative placement; the display itself is never scaled.
        EXPECT_EQ(hud->getScaleX(), 1);
        // At 480 x 320 the bar is at (432, 160) and the battery at (240, 288). At 854 x 480 the
        // same formulas use 854, not the 800 of the art.
        EXPECT_EQ(hud->joystickBar->getPosition(), engine::Point(0.9f * c.w, c.h / 2.0f));
        EXPECT_EQ(hud->batteryIndicator->getPosition(), engine::Point(c.w / 2.0f, c.h - 0.1f * c.h));
    }
}

// Both members stay null in practice, so code that reaches for them has to allow for that. The
// joystick is still built, as the car is driven there too.
TEST(HudLayout, PracticeShowsNeitherScoreNorBattery) {
    GameHarness h;
    HUDLayer* hud = h.startRace(kGameModePractice)->getHud();
    EXPECT_EQ(hud->scoreLabel, nullptr);
    EXPECT_EQ(hud->batteryIndicator, nullptr);
    // The null members alone would not prove that nothing is drawn: the battery's base and the
    // score caption are separate sprites, so they are searched for by frame name.
    EXPECT_EQ(h.findByFrame("hud_battery_base.png"), nullptr);
    EXPECT_EQ(h.findByFrame("hud_imgtxt_score.png"), nullptr);
    EXPECT_NE(h.findByFrame("hud_joystick_bar.png"), nullptr);
    hud->updateScoreLabel(42); // nothing to update, nothing to break
}

TEST(HudLayout, ScoreShowsAtLeastFiveDigits) {
    GameHarness h;
    HUDLayer* hud = h.startRace(kGameModeJuice)->getHud();
    // 99999 is the last score that fills exactly five places. 123456 then widens the text instead
    // of being cut.
    struct Case {
        int score;
        const char* text;
    } cases[] = {{0, "00000"}, {123, "00123"}, {99999, "99999"}, {123456, "123456"}};
    for (const Case& c : cases) {
        // The display is called directly, so the text can be checked without earning the points,
        // and it has to change at once because no frame runs before the comparison.
        hud->updateScoreLabel(c.score);
        EXPECT_EQ(hud->scoreLabel->getString(), c.text);
    }
}

// Every element of the display where a player sees it, on an exact profile and on a
// screen that matched none (the prompt and the flip reward follow the profile there).
TEST(HudLayout, ElementsSitWhereTheTableSays) {
    // w and h are the window, pw and ph the profile. They agree in the first case. In the second
    // the profile is 54 units narrower, which shows which elements follow which.
    struct Case {
        int w, h;
        float pw, ph;
    } cases[] = {{480, 320, 480, 320}, {854, 480, 800, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        HarnessOptions o;
        o.width = c.w;
        o.height = c.h;
        GameHarness h(o);
        GameScene* race = h.startRace(kGameModeJuice);
        HUDLayer* hud = race->getHud();
        const float W = c.w, H = c.h;

        // Looked up while the race still waits for its first touch, since the prompt belongs to
        // that state.
        engine::Node* prompt = h.findByTag(HUDLayer::kTouchToStartTag);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->getParent(), hud);
        // On the 854 x 480 screen this is (400, 240), 27 units left of the window's centre at 427.
        EXPECT_EQ(prompt->getPosition(), engine::Point(c.pw / 2, c.ph / 2));
        EXPECT_EQ(prompt->getAnchorPoint(), engine::Point(0.5f, 0.5f));
        EXPECT_EQ(prompt->getZOrder(), 0);

        engine::Sprite* base = h.findByFrame("hud_battery_base.png");
        ASSERT_NE(base, nullptr);
        // The battery follows the window instead: (427, 432) on the wider screen, so it does not
        // line up with the prompt there.
        EXPECT_EQ(base->getPosition(), engine::Point(W / 2, H - 0.1f * H));
        EXPECT_EQ(hud->batteryIndicator->getAnchorPoint(), engine::Point(0.5f, 0.5f));
        // The recorded full width has to match the indicator's visible width at the start, so the
        // battery begins undrained.
        EXPECT_EQ(hud->batteryFullWidth, hud->batteryIndicator->getTextureRect().size.width);

        engine::Sprite* caption = h.findByFrame("hud_imgtxt_score.png");
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->getAnchorPoint(), engine::Point(0, 0));
        // At 480 x 320 the caption's corner is at (24, 272) and the number's at (19.2, 236.8), so
        // the number starts lower and slightly further left. Both are anchored at their lower-left
        // corner and turned about it.
        EXPECT_EQ(caption->getPosition(), engine::Point(0.05f * W, 0.85f * H));
        EXPECT_FLOAT_EQ(caption->getRotation(), -5);

        EXPECT_EQ(hud->scoreLabel->getAnchorPoint(), engine::Point(0, 0));
        EXPECT_EQ(hud->scoreLabel->getPosition(), engine::Point(0.04f * W, 0.74f * H));
        EXPECT_FLOAT_EQ(hud->scoreLabel->getRotation(), -8);

        // The knob is one step above the bar, so it is drawn over it wherever it is dragged.
        EXPECT_EQ(hud->joystickBar->getZOrder(), 20);
        EXPECT_EQ(hud->joystickKnob->getZOrder(), 21);
        EXPECT_EQ(hud->joystickKnob->getPosition(), engine::Point(0.9f * W, H / 2));
        // 100 is the dimmed look of a joystick nobody holds. It is set from the beginning,
        // although the bar is still hidden before the start.
        EXPECT_EQ(hud->joystickBar->getOpacity(), 100);
        EXPECT_EQ(hud->joystickKnob->getOpacity(), 100);
        EXPECT_FALSE(hud->joystickBar->isVisible());

        ASSERT_NE(hud->pauseMenu, nullptr);
        EXPECT_EQ(hud->pauseMenu->getPosition(), engine::Point(0, 0));

        // The first flip brings the reward: the praise centred on the profile, the
        // number on its top edge, both still transparent until the feedback runs.
        race->getPlayer()->greatFrontFlip(1);
        // The image exists only once a flip has been rewarded, so it must be checked before its
        // position is read.
        ASSERT_NE(hud->feedbackImage, nullptr);
        EXPECT_EQ(hud->feedbackImage->getPosition(), engine::Point(c.pw / 2, c.ph / 2));
        EXPECT_EQ(hud->feedbackLabel->getAnchorPoint(), engine::Point(0.5f, 0.5f));
        EXPECT_EQ(hud->feedbackLabel->getPosition(),
                  engine::Point(c.pw / 2, c.ph / 2 + hud->feedbackImage->getContentSize().height / 2));
        // One flip is worth 500, and the label shows the plain number without the padding used for
        // the score.
        EXPECT_EQ(hud->feedbackLabel->getString(), "500");
    }
}

} // namespace
