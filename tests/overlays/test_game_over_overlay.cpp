// The game-over overlay: the final score in full, its layout on the profile, and the
// accept button that starts a new race of the same mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "app/GameApp.h"
#include "overlays/GameOverLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

// The overlay is looked for among the race's siblings, so gameOver() has to add it to the race's
// parent, not to the race. The result is null while no overlay is up, which is why callers assert
// on it before going on.
GameOverLayer* overlayOf(GameScene* race) {
    for (engine::Node* child : race->getParent()->getChildren())
        if (auto* overlay = dynamic_cast<GameOverLayer*>(child))
            return overlay;
    return nullptr;
}

// Matches by type among direct children and takes the first hit, so a second atlas label placed
// ahead of the score would be picked up instead.
engine::LabelAtlas* scoreLabelOf(GameOverLayer* overlay) {
    for (engine::Node* child : overlay->getChildren())
        if (auto* label = dynamic_cast<engine::LabelAtlas*>(child))
            return label;
    return nullptr;
}

// The score is written straight into the player, so no driving is needed. That must happen before
// gameOver(), because the overlay is fetched in the same breath, with no frame in between to
// refresh its text.
GameOverLayer* endWithScore(GameScene* race, int score) {
    race->getPlayer()->score = score;
    race->gameOver();
    return overlayOf(race);
}

TEST(GameOverOverlay, ShowsTheScoreWithAtLeastFiveDigits) {
    // Five digits is a minimum, not a fixed width: 7 is padded to 00007, while 654321 keeps all
    // six digits.
    struct Case {
        int score;
        const char* text;
    } cases[] = {{0, "00000"}, {7, "00007"}, {123, "00123"}, {654321, "654321"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own harness, since gameOver() uses up the race it is called on.
        GameHarness h;
        RaceDriver d(h);
        GameOverLayer* overlay = endWithScore(d.startedRace(kGameModeJuice), c.score);
        ASSERT_NE(overlay, nullptr);
        engine::LabelAtlas* label = scoreLabelOf(overlay);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), c.text);
    }
}

TEST(GameOverOverlay, LayoutOnEachProfile) {
    // The font does not always carry the window's own size in its name: 1280 x 768 shares the 1024
    // x 768 font and its 56 x 74 cells.
    struct Case {
        int w, h;
        const char* font;
        int cellW, cellH;
    } cases[] = {
        {320, 240, "hud_fnt_score-320x240.png", 17, 23},   {480, 320, "hud_fnt_score-480x320.png", 23, 31},
        {800, 480, "hud_fnt_score-800x480.png", 35, 46},   {1024, 768, "hud_fnt_score-1024x768.png", 56, 74},
        {1280, 768, "hud_fnt_score-1024x768.png", 56, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        HarnessOptions o;
        o.width = c.w;
        o.height = c.h;
        GameHarness h(o);
        RaceDriver d(h);
        GameOverLayer* overlay = endWithScore(d.startedRace(kGameModeTimeTrial), 42);
        ASSERT_NE(overlay, nullptr);
        // On these sizes the overlay needs no stretching, so positions inside it can be compared
        // with window coordinates directly.
        EXPECT_EQ(overlay->getScaleX(), 1);
        EXPECT_EQ(overlay->getOpacity(), 0);

        engine::LabelAtlas* label = scoreLabelOf(overlay);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getCharMapFile(), c.font);
        EXPECT_EQ(label->getItemWidth(), c.cellW);
        EXPECT_EQ(label->getItemHeight(), c.cellH);
        // At 480 x 320 this is (240, 240). With the anchor at (0.5, 0) the text is centred across
        // the screen and its lower edge, not its middle, sits at three quarters of the height.
        EXPECT_EQ(label->getPosition(), engine::Point(c.w / 2.0f, 0.75f * c.h));
        EXPECT_EQ(label->getAnchorPoint(), engine::Point(0.5f, 0));
        EXPECT_FLOAT_EQ(label->getRotation(), -2);

        // The accept button's right edge lies on the screen's right edge, at the bottom.
        std::vector<MenuItemInfo> items = h.menuItems();
        // Picked by frame name instead of by index, so the test does not depend on what else
        // menuItems() lists or in which order.
        auto accept = std::find_if(items.begin(), items.end(), [](const MenuItemInfo& i) {
            return i.frame == "game_over_btn_accept_normal.png";
        });
        ASSERT_NE(accept, items.end());
        EXPECT_NEAR(accept->rect.getMaxX(), c.w, 1e-3f);
        EXPECT_NEAR(accept->rect.getMinY(), 0, 1e-3f);
        EXPECT_EQ(overlay->getChildByTag(GameOverLayer::kMenuTag)->getZOrder(), 5);
    }
}

// 854 x 480 is not among the sizes of the layout test. Here the overlay is stretched as a whole,
// and the two axes are checked separately because their factors need not be equal.
TEST(GameOverOverlay, IsScaledToAScreenWithoutProfile) {
    HarnessOptions o;
    o.width = 854;
    o.height = 480;
    GameHarness h(o);
    RaceDriver d(h);
    GameOverLayer* overlay = endWithScore(d.startedRace(kGameModeJuice), 42);
    ASSERT_NE(overlay, nullptr);
    EXPECT_FLOAT_EQ(overlay->getScaleX(), h.app()->getWidthScale());
    EXPECT_FLOAT_EQ(overlay->getScaleY(), h.app()->getHeightScale());
    std::vector<MenuItemInfo> items = h.menuItems();
    auto accept = std::find_if(items.begin(), items.end(), [](const MenuItemInfo& i) {
        return i.frame == "game_over_btn_accept_normal.png";
    });
    ASSERT_NE(accept, items.end());
    // The button's edge has passed through the overlay's scale, so the tolerance is ten times that
    // of the layout test.
    EXPECT_NEAR(accept->rect.getMaxX(), 854, 1e-2f);
}

TEST(GameOverOverlay, AcceptStartsANewRaceOfTheSameModeAtLevelOne) {
    for (kGameMode mode : {kGameModeJuice, kGameModeTimeTrial}) {
        SCOPED_TRACE(static_cast<int>(mode));
        GameHarness h;
        RaceDriver d(h);
        // Level 3 and 9000 points differ from what a fresh race starts with, so anything carried
        // over into the next race would show.
        GameScene* race = d.continuedRace(mode, 3, 9000);
        endWithScore(race, 9500);
        // Emptied just before the tap, so that front() is the first sound the tap itself makes.
        h.audio().calls.clear();
        ASSERT_TRUE(h.tapItem("game_over_btn_accept_normal.png"));
        EXPECT_EQ(h.audio().calls.front(), "playEffect click.mp3");
        // Gives the scene change time to finish. From here on the new race is fetched through
        // h.race(), and the old pointer is no longer used.
        h.advanceSeconds(0.5f);
        ASSERT_EQ(h.runningLayerClass(), "GameScene");
        GameScene* next = h.race();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->getMode(), mode);
        EXPECT_EQ(next->getLevel(), 1);
        EXPECT_FALSE(next->isRaceStarted());
        EXPECT_EQ(h.app()->getTmpScore(), 0);
        // The new race waits for a touch. This one starts it and lies far from the joystick, which
        // sits at 0.9 of the width.
        h.tap(20, 20);
        d.holdJoystickAt(240);
        h.advanceSeconds(1);
        // One second of driving earns far less than 9000, so a score at or above that could only
        // come from the old race.
        EXPECT_LT(next->getPlayer()->score, 9000);
        h.release();
    }
}

} // namespace
