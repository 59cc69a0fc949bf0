// The shared game fixture itself: the questions every game test relies on must give the
// answers a player would see.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "GameHarness.h"
#include "app/GameApp.h"
#include "race/GameScene.h"

namespace {

// These tests drive GameHarness through its own helpers and compare the answers with the director,
// the nodes in the scene or a parsed dump. Time moves when a test calls advance or a helper that
// walks to a scene, so scene names are read after such a call. Lookups are tried with both a match
// and a miss, because game tests depend on a miss being reported as null or false.
TEST(Harness, WalksFromSplashThroughTheFadeToTheMainMenu) {
    GameHarness h;
    h.advance(1);
    EXPECT_EQ(h.runningLayerClass(), "SplashScene");
    bool sawFade = false;
    // At 60 frames a second this allows 20 seconds, 1200 steps, so a game stuck in the splashes
    // fails the check below instead of hanging.
    for (int i = 0; i < 60 * 20 && h.runningLayerClass() != "MainMenuScene"; ++i) {
        h.advance(1);
        // The fade is gone by the time the loop ends, so having seen it once is remembered.
        sawFade = sawFade || h.runningLayerClass() == "engine::TransitionFade";
    }
    EXPECT_TRUE(sawFade) << "the splashes hand over through a fade";
    EXPECT_EQ(h.runningLayerClass(), "MainMenuScene");
    h.skipToMainMenu(); // already there: returns at once
    EXPECT_EQ(h.runningLayerClass(), "MainMenuScene");
}

TEST(Harness, MenuItemsAreTappableRectanglesInTheWindow) {
    GameHarness h;
    h.skipToMainMenu();
    // The rectangles must lie between 0 and 480 horizontally, the width of the default window.
    const std::vector<MenuItemInfo> items = h.menuItems();
    ASSERT_FALSE(items.empty());
    for (const MenuItemInfo& item : items) {
        EXPECT_FALSE(item.frame.empty());
        EXPECT_GT(item.rect.size.width, 0) << item.frame;
        EXPECT_GE(item.rect.origin.x, 0) << item.frame;
        EXPECT_LE(item.rect.origin.x + item.rect.size.width, 480) << item.frame;
    }
    EXPECT_FALSE(h.tapItem("no_such_button_normal.png"));
    // The second argument counts from zero. With four items the call asks for index 4, one past
    // the last even if all four looked alike.
    EXPECT_FALSE(h.tapItem(items.front().frame, static_cast<int>(items.size())))
        << "there are not that many items with one look";
    EXPECT_TRUE(h.tapItem(items.front().frame));
}

TEST(Harness, StartRaceRunsARaceAndFindsItsLayerBehindTheSky) {
    GameHarness h;
    // Before startRace there is no race, and the lookup must answer null rather than fail.
    EXPECT_EQ(h.race(), nullptr);
    GameScene* race = h.startRace(kGameModeTimeTrial);
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(h.race(), race);
    EXPECT_EQ(race->getMode(), kGameModeTimeTrial);
    EXPECT_EQ(h.runningLayerClass(), "GameScene");
    EXPECT_TRUE(h.app()->inGameScene);
    // A fresh node with a tag chosen by the test gives the search a known target, and comparing
    // pointers shows that this very node was found.
    engine::RefPtr<engine::Node> marker = engine::Node::create();
    race->addChild(marker, 0, 4242);
    EXPECT_EQ(h.findByTag(4242), marker.get());
    // Nodes without a tag carry kInvalidTag, so a plain comparison would return the first untagged
    // one.
    EXPECT_EQ(h.findByTag(engine::Node::kInvalidTag), nullptr) << "untagged nodes are not a match";

    const nlohmann::json dump = nlohmann::json::parse(h.dumpJson());
    EXPECT_EQ(dump["scene"], "GameScene");
    EXPECT_EQ(dump["race"]["mode"], "timetrial");
    EXPECT_EQ(dump["frame"], engine::Director::getInstance()->getTotalFrames());
}

TEST(Harness, FindsSpritesByFrame) {
    GameHarness h;
    h.startRace(kGameModeJuice);
    const std::vector<MenuItemInfo> items = h.menuItems();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(items.empty()) << "the race shows its pause button";
    const std::string frame = items.front().frame;
    engine::Sprite* sprite = h.findByFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getFrameName(), frame);
    EXPECT_FALSE(h.findAllByFrame(frame).empty());
    EXPECT_EQ(h.findByFrame("no_such_frame.png"), nullptr);
}

TEST(Harness, CapturesTheLogAndSetsTheSavedGameBeforeLaunch) {
    HarnessOptions o;
    o.savedGame = "1\n0\n250\n0\n0\n1\n0\n0\n0\n1\n1\n0";
    GameHarness h(o);
    // This line is written while the constructor launches the game, so capturing must already be
    // on by then.
    EXPECT_TRUE(h.logged("read content -> totalMoney: 250"));
    EXPECT_EQ(h.app()->totalMoney, 250);
    h.clearLogs();
    EXPECT_TRUE(h.logs().empty());
    EXPECT_FALSE(h.logged("read content"));
    EXPECT_EQ(h.savedGameText(), o.savedGame) << "loading does not rewrite the file";
}

TEST(Harness, EveryObjectOfAGameIsFreedAtItsEnd) {
    // Taken as a difference, since objects from elsewhere in the process may already be alive.
    const long before = GameHarness::liveObjects();
    {
        GameHarness h;
        h.startRace(kGameModeJuice);
        h.advance(30);
        // Shows that the counter moves at all; one stuck at a fixed value would pass the final
        // check.
        EXPECT_GT(GameHarness::liveObjects(), before);
    }
    EXPECT_EQ(GameHarness::liveObjects(), before);
}

} // namespace
