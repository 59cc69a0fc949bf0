// The pause button and the pause overlay: resume and cancel continue the race; restart,
// menu, garage and settings abandon it without paying or saving anything.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameHarness.h"
#include "RaceDriver.h"
#include "app/GameApp.h"
#include "overlays/HUDLayer.h"
#include "overlays/PauseLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

// Null means the overlay is closed, and the tests use this to tell whether the race is still
// covered.
PauseLayer* pauseOverlay(GameScene* race) {
    for (engine::Node* child : race->getParent()->getChildren())
        if (auto* overlay = dynamic_cast<PauseLayer*>(child))
            return overlay;
    return nullptr;
}

// Every test of this fixture begins with the pause overlay already open over a race that has
// something to lose: a level, a score and a bonus not yet paid out.
class Pause : public testing::Test {
  protected:
    void SetUp() override {
        // Set before the race begins, so that the player starts from 12. The bonus then lifts the
        // player's money to 13 while the app's total stays at 12, and this difference shows
        // whether leaving pays out.
        h.app()->totalMoney = 12;
        race = d.continuedRace(kGameModeTimeTrial, 2, 3000);
        d.pickUpABonus();
        ASSERT_EQ(race->getPlayer()->money, 13);
        // Taken after the bonus and before the pause, so a save made by any later button shows as
        // a difference.
        savedBefore = h.savedGameText();
        // Leaves only the sounds of the pause button, so the first recorded call is its click.
        h.audio().calls.clear();
        ASSERT_TRUE(h.tapItem("hud_btn_pause_normal.png"));
        ASSERT_NE(pauseOverlay(race), nullptr);
    }
    GameHarness h;
    // Has to be declared after h: members are built in order, and the driver is constructed from
    // the harness.
    RaceDriver d{h};
    GameScene* race = nullptr;
    std::string savedBefore;
};

TEST_F(Pause, ThePauseButtonClicksAndFreezesTheRace) {
    EXPECT_EQ(h.audio().calls.front(), "playEffect click.mp3");
    EXPECT_TRUE(engine::Director::getInstance()->isPaused());
    EXPECT_TRUE(race->isPaused());
    EXPECT_FALSE(race->getHud()->isTouchEnabled());
    // A copy of the position, compared exactly after a second of frames: even a single physics
    // step could move the car and fail the test.
    b2Vec2 before = race->getPlayer()->body->GetPosition();
    h.advanceSeconds(1);
    EXPECT_EQ(race->getPlayer()->body->GetPosition(), before);
}

TEST_F(Pause, ResumeAndCancelContinueTheRace) {
    for (const char* button : {"pause_btn_resume_normal.png", "pause_btn_cancel_normal.png"}) {
        SCOPED_TRACE(button);
        // The first round uses the overlay opened by SetUp. Resume closes it, so the second round
        // has to press pause again before it can try cancel.
        if (!pauseOverlay(race)) {
            ASSERT_TRUE(h.tapItem("hud_btn_pause_normal.png"));
        }
        // Cleared after that second press, or front() would be the pause button's click and not
        // the click of the button under test.
        h.audio().calls.clear();
        ASSERT_TRUE(h.tapItem(button));
        EXPECT_EQ(h.audio().calls.front(), "playEffect click.mp3");
        EXPECT_EQ(pauseOverlay(race), nullptr);
        EXPECT_FALSE(engine::Director::getInstance()->isPaused());
        EXPECT_FALSE(race->isPaused());
        // The same scene object goes on, so the race was continued and not rebuilt.
        EXPECT_EQ(h.race(), race);
        // The joystick drives again.
        d.holdJoystickAt(240);
        EXPECT_EQ(race->getPlayer()->driveState, 4);
        h.release();
        // Lets the knob return to its centre before the next round pauses the race.
        h.advance(15);
    }
}

TEST_F(Pause, LeavingButtonsAbandonTheRace) {
    struct Case {
        const char* button;
        const char* next;
    } cases[] = {
        {"pause_btn_restart_normal.png", "GameScene"},
        {"pause_btn_menu_normal.png", "MainMenuScene"},
        {"pause_btn_garage_normal.png", "GarageScene"},
        {"pause_btn_settings_normal.png", "SettingsScene"},
    };
    // The first round leaves the race prepared by SetUp, the only one with a bonus picked up. The
    // later rounds have left that race behind and start their own.
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (!first) {
            race = d.continuedRace(kGameModeTimeTrial, 2, 3000);
            ASSERT_TRUE(h.tapItem("hud_btn_pause_normal.png"));
        }
        first = false;
        ASSERT_TRUE(h.tapItem(c.button));
        // Checked straight after the tap, before a frame runs: the pause must be lifted by the
        // button itself, not by the scene that follows.
        EXPECT_FALSE(engine::Director::getInstance()->isPaused());
        h.advanceSeconds(0.5f);
        EXPECT_EQ(h.runningLayerClass(), c.next);
        // The race came in with 3000 points at level 2, so 0 and 1 here mean that its progress was
        // dropped.
        EXPECT_EQ(h.app()->getTmpScore(), 0);
        EXPECT_EQ(h.app()->getLevel(), 1);
        // The 13th coin, picked up during the race, is lost with it.
        EXPECT_EQ(h.app()->totalMoney, 12);
        EXPECT_EQ(h.savedGameText(), savedBefore);
        if (std::string(c.next) == "GameScene") {
            ASSERT_NE(h.race(), nullptr);
            EXPECT_EQ(h.race()->getMode(), kGameModeTimeTrial);
            EXPECT_FALSE(h.race()->isRaceStarted());
        }
    }
}

TEST(PauseOverlay, ScaledToAScreenWithoutProfile) {
    HarnessOptions o;
    o.width = 854;
    o.height = 480;
    GameHarness h(o);
    RaceDriver d(h);
    GameScene* race = d.startedRace(kGameModeJuice);
    ASSERT_TRUE(h.tapItem("hud_btn_pause_normal.png"));
    PauseLayer* overlay = pauseOverlay(race);
    ASSERT_NE(overlay, nullptr);
    EXPECT_FLOAT_EQ(overlay->getScaleX(), h.app()->getWidthScale());
    EXPECT_FLOAT_EQ(overlay->getScaleY(), h.app()->getHeightScale());
    // With the anchor in the lower-left corner, scaling keeps that corner in place and stretches
    // the overlay up and to the right.
    EXPECT_EQ(overlay->getAnchorPoint(), engine::Point(0, 0));
}

TEST(PauseOverlay, SixButtonsInOneOverlappingColumn) {
    GameHarness h;
    RaceDriver d(h);
    d.startedRace(kGameModeJuice);
    ASSERT_TRUE(h.tapItem("hud_btn_pause_normal.png"));
    std::vector<std::string> order = {"pause_btn_resume_normal.png",   "pause_btn_restart_normal.png",
                                      "pause_btn_menu_normal.png",     "pause_btn_garage_normal.png",
                                      "pause_btn_settings_normal.png", "pause_btn_cancel_normal.png"};
    std::vector<MenuItemInfo> items;
    // The list also holds the display's own pause button, whose frame begins with hud_btn_.
    // Finding the prefix at position 0 keeps just the overlay's buttons.
    for (const MenuItemInfo& i : h.menuItems())
        if (i.frame.rfind("pause_btn_", 0) == 0)
            items.push_back(i);
    ASSERT_EQ(items.size(), order.size());
    // Relies on the list running from top to bottom, which the loop below confirms name by name.
    // The column's middle is then 0.4 x 320 = 128.
    float top = items.front().rect.getMaxY(), bottom = items.back().rect.getMinY();
    EXPECT_NEAR((top + bottom) / 2, 0.4f * 320, 0.5f);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].frame, order[i]);
        EXPECT_NEAR(items[i].rect.getMidX(), 240, 1e-3f);
        if (i > 0) {
            // The gap is negative: 0.046875 x 320 = 15, so each button reaches 15 units into the
            // one above it.
            EXPECT_NEAR(items[i - 1].rect.getMinY() - items[i].rect.getMaxY(), -0.046875f * 320, 1e-3f);
        }
    }
}

TEST(PauseButton, SitsInTheTopRightCorner) {
    for (engine::Size size : {engine::Size(480, 320), engine::Size(854, 480)}) {
        HarnessOptions o;
        o.width = static_cast<int>(size.width);
        o.height = static_cast<int>(size.height);
        GameHarness h(o);
        RaceDriver d(h);
        d.startedRace(kGameModeJuice);
        std::vector<MenuItemInfo> items = h.menuItems();
        auto pause = std::find_if(items.begin(), items.end(), [](const MenuItemInfo& i) {
            return i.frame == "hud_btn_pause_normal.png";
        });
        ASSERT_NE(pause, items.end());
        // On the 854 wide screen the edge is at 854 and not at the profile's 800, so the button
        // follows the window.
        EXPECT_NEAR(pause->rect.getMaxX(), size.width, 1e-3f);
        EXPECT_NEAR(pause->rect.getMaxY(), size.height, 1e-3f);
    }
}

} // namespace
