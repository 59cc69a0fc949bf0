// The garage: prices against money, purchases and their saving, the three looks of the
// buttons and the hidden third items, the car picture, the gauges, and the row layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FrontEndSupport.h"
#include "app/GameApp.h"
#include "scenes/GarageScene.h"
#include "scenes/MainMenuScene.h"

using namespace frontend_test;

namespace {

// Goes through the main menu as a player would. Its buttons share one background frame, so the
// garage is picked by position, as the fourth of them. Returns null when the button is not there
// or the garage has not appeared within 2 seconds, so callers assert on the result first.
GarageScene* openGarage(GameHarness& game) {
    game.skipToMainMenu();
    if (!tapNthItem(game, "main_menu_btn_selection_normal.png", 3))
        return nullptr;
    if (!advanceUntilShown<GarageScene>(game))
        return nullptr;
    return runningLayer<GarageScene>();
}

// After a rebuild: the new garage, once its fade is over.
GarageScene* rebuiltGarage(GameHarness& game, GarageScene* old) {
    // old is compared by address and not dereferenced, because the layer it points to may already
    // be gone. The wait ends after one second, and then whichever garage is running is returned;
    // callers go on to check what it shows.
    advanceUntil(
        game, [old] { return runningLayer<GarageScene>() && runningLayer<GarageScene>() != old; }, 1);
    return runningLayer<GarageScene>();
}

// Empty when no dialog is open: the cast of a null child is null again.
std::string dialogFrame(GarageScene* garage) {
    auto* dialog = dynamic_cast<engine::Sprite*>(garage->getChildByTag(GarageScene::kDialogTag));
    return dialog ? dialog->getFrameName() : "";
}

// Lit segments of each gauge bar, bottom to top (speed, battery, traction).
std::vector<int> litSegmentsPerBar(GarageScene* garage) {
    // The map sorts by y, which gives the order from bottom to top. Segments belong to one bar
    // only if their y is exactly equal.
    std::map<float, int> lit; // by the bar's y
    for (engine::Node* child : garage->getChildren()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child);
        if (!sprite)
            continue;
        if (sprite->getFrameName() == "garage_bar_green.png")
            ++lit[sprite->getPositionY()];
        // Adding 0 creates the entry, so a bar without a single lit segment is still listed, as 0.
        if (sprite->getFrameName() == "garage_bar_grey.png")
            lit[sprite->getPositionY()] += 0;
    }
    std::vector<int> out;
    for (const auto& bar : lit)
        out.push_back(bar.second);
    return out;
}

// Finds the car by its frame prefix, since the number behind it changes with the tires. Empty when
// no such sprite is there.
std::string carFrame(GarageScene* garage) {
    for (engine::Node* child : garage->getChildren())
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child))
            if (sprite->getFrameName().rfind("garage_bodywork_", 0) == 0)
                return sprite->getFrameName();
    return "";
}

struct MoneyCase {
    int money;
    const char* expectedDialog;
};

class GarageMoney : public testing::TestWithParam<MoneyCase> {};

} // namespace

// Pressing a price only opens a dialog, whichever one it is. Money, ownership and the saved file
// must stay as they were until the purchase is accepted.
TEST_P(GarageMoney, TheEngine2PriceButtonOffersThePurchaseOnlyWithEnoughMoney) {
    HarnessOptions options;
    options.savedGame = savedGame(GetParam().money);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    const std::string before = game.savedGameText();

    ASSERT_TRUE(game.tapItem("garage_engine_2_price_normal.png"));
    game.advance(1);
    EXPECT_EQ(dialogFrame(garage), GetParam().expectedDialog);
    // High enough to be drawn over the garage's other contents; the money, for one, is at 6.
    EXPECT_EQ(garage->getChildByTag(GarageScene::kDialogTag)->getZOrder(), 200);
    EXPECT_EQ(game.app()->totalMoney, GetParam().money);
    EXPECT_FALSE(game.app()->purchasedEngines[1]);
    EXPECT_EQ(game.savedGameText(), before);
}

// The two sides of the price of 2000: one short is turned down, the exact amount is enough.
INSTANTIATE_TEST_SUITE_P(Money, GarageMoney,
                         testing::Values(MoneyCase{1999, "garage_msg_no_money.png"},
                                         MoneyCase{2000, "garage_msg_buy.png"}));

// Follows one purchase through everything it touches: the app's state, the saved file, the money
// label and the buttons. Engine 2 on screen is index 1 in the app, since engines count from 0.
TEST(Garage, AcceptingBuysFitsAndSavesAndRevealsTheNextEngine) {
    HarnessOptions options;
    options.savedGame = savedGame(2000);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    ASSERT_TRUE(game.tapItem("garage_engine_2_price_normal.png"));
    game.advance(1);
    ASSERT_TRUE(game.tapItem("garage_btn_accept_normal.png"));
    // Accepting replaces the garage with a new layer, so the old pointer must not be used from
    // here on.
    garage = rebuiltGarage(game, garage);
    ASSERT_NE(garage, nullptr);

    EXPECT_EQ(game.app()->totalMoney, 0);
    EXPECT_TRUE(game.app()->purchasedEngines[1]);
    EXPECT_EQ(game.app()->currentEngine, 1);
    // Comparing the whole file shows that money, fitted engine and ownership were saved together,
    // and that nothing else in it changed.
    EXPECT_EQ(game.savedGameText(), savedGame(0, 1, 0, true));
    EXPECT_EQ(garage->moneyLabel->getString(), "0");
    const auto frames = visibleItemFrames();
    // The three looks side by side: "off" is owned but not fitted, "inUse" is fitted, and "price"
    // is still for sale.
    EXPECT_NE(std::find(frames.begin(), frames.end(), "garage_engine_1_off_normal.png"), frames.end());
    EXPECT_NE(std::find(frames.begin(), frames.end(), "garage_engine_2_inUse_normal.png"), frames.end());
    EXPECT_NE(std::find(frames.begin(), frames.end(), "garage_engine_3_price_normal.png"), frames.end());
    EXPECT_EQ(garage->getChildByTag(GarageScene::kDialogTag), nullptr);
}

TEST(Garage, BuyingTheSecondTiresRevealsTheThird) {
    HarnessOptions options;
    options.savedGame = savedGame(2500);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    ASSERT_TRUE(game.tapItem("garage_tires_2_price_normal.png"));
    game.advance(1);
    ASSERT_TRUE(game.tapItem("garage_btn_accept_normal.png"));
    ASSERT_NE(rebuiltGarage(game, garage), nullptr);
    // 2500 less the price of 2000.
    EXPECT_EQ(game.app()->totalMoney, 500);
    EXPECT_EQ(game.app()->currentTires, 1);
    const auto frames = visibleItemFrames();
    EXPECT_NE(std::find(frames.begin(), frames.end(), "garage_tires_3_price_normal.png"), frames.end());
    // Engines and tires unlock separately: the third engine stays hidden because the second has
    // not been bought.
    EXPECT_EQ(std::find(frames.begin(), frames.end(), "garage_engine_3_price_normal.png"), frames.end());
}

// The list is compared as a whole, so it fixes the menu order as well: the back button, then
// engines, then tires.
TEST(Garage, ANewProfileShowsOnlyTheFirstTwoOfEachKind) {
    GameHarness game;
    ASSERT_NE(openGarage(game), nullptr);
    EXPECT_EQ(visibleItemFrames(),
              (std::vector<std::string>{"garage_btn_back_normal.png", "garage_engine_1_inUse_normal.png",
                                        "garage_engine_2_price_normal.png", "garage_tires_1_inUse_normal.png",
                                        "garage_tires_2_price_normal.png"}));
    // The hidden third items cannot be pressed either.
    EXPECT_FALSE(game.tapItem("garage_engine_3_price_normal.png"));
}

TEST(Garage, CancelRemovesTheDialogAndChangesNothing) {
    HarnessOptions options;
    options.savedGame = savedGame(5000);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    const std::string before = game.savedGameText();
    ASSERT_TRUE(game.tapItem("garage_engine_2_price_normal.png"));
    game.advance(1);
    ASSERT_NE(garage->getChildByTag(GarageScene::kDialogTag), nullptr);
    // Marked after the dialog has opened, so the click that opened it is not counted.
    const size_t mark = game.audio().calls.size();
    ASSERT_TRUE(game.tapItem("garage_btn_cancel_normal.png"));
    game.advanceSeconds(0.5f);
    EXPECT_EQ(callsSince(game, mark), std::vector<std::string>{"playEffect click.mp3"});
    // The same layer is still running: cancelling takes the dialog away without rebuilding the
    // garage. The half second before this gives an unwanted rebuild time to show.
    EXPECT_EQ(runningLayer<GarageScene>(), garage);
    EXPECT_EQ(garage->getChildByTag(GarageScene::kDialogTag), nullptr);
    EXPECT_EQ(game.app()->totalMoney, 5000);
    EXPECT_FALSE(game.app()->purchasedEngines[1]);
    EXPECT_EQ(game.app()->currentEngine, 0);
    EXPECT_EQ(game.savedGameText(), before);
}

TEST(Garage, TiresChangeTheCarPictureAndEnginesDoNot) {
    HarnessOptions options;
    // The second engine and the second tires are owned but not fitted, so both can be chosen
    // without money and no dialog comes up.
    options.savedGame = savedGame(0, 0, 0, true, false, true, false);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    EXPECT_EQ(carFrame(garage), "garage_bodywork_000.png");

    ASSERT_TRUE(game.tapItem("garage_engine_2_off_normal.png"));
    garage = rebuiltGarage(game, garage);
    ASSERT_NE(garage, nullptr);
    EXPECT_EQ(game.app()->currentEngine, 1);
    // The garage has been rebuilt with the new engine, yet the car looks the same. The digits in
    // the frame follow the tires: 000 for index 0, 001 for index 1 further down.
    EXPECT_EQ(carFrame(garage), "garage_bodywork_000.png");

    ASSERT_TRUE(game.tapItem("garage_tires_2_off_normal.png"));
    garage = rebuiltGarage(game, garage);
    ASSERT_NE(garage, nullptr);
    EXPECT_EQ(game.app()->currentTires, 1);
    EXPECT_EQ(carFrame(garage), "garage_bodywork_001.png");
}

// Fitting something already owned changes the app's state at once but does not write the file, and
// neither does leaving for the main menu. A purchase, by contrast, saves straight away.
TEST(Garage, ChoosingAnOwnedItemIsNotSavedUntilTheNextSave) {
    HarnessOptions options;
    options.savedGame = savedGame(0, 0, 0, true);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    const std::string before = game.savedGameText();
    ASSERT_TRUE(game.tapItem("garage_engine_2_off_normal.png"));
    ASSERT_NE(rebuiltGarage(game, garage), nullptr);
    EXPECT_EQ(game.app()->currentEngine, 1);
    EXPECT_EQ(game.savedGameText(), before);
    ASSERT_TRUE(game.tapItem("garage_btn_back_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    EXPECT_EQ(game.savedGameText(), before);
}

// One click for each press and no other sound, and the layer stays the same one, so fitting what
// is already fitted does not rebuild the garage.
TEST(Garage, PressingTheItemInUseOnlyClicks) {
    GameHarness game;
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    const size_t mark = game.audio().calls.size();
    ASSERT_TRUE(game.tapItem("garage_engine_1_inUse_normal.png"));
    ASSERT_TRUE(game.tapItem("garage_tires_1_inUse_normal.png"));
    game.advanceSeconds(0.5f);
    EXPECT_EQ(callsSince(game, mark),
              (std::vector<std::string>{"playEffect click.mp3", "playEffect click.mp3"}));
    EXPECT_EQ(runningLayer<GarageScene>(), garage);
}

struct GaugeCase {
    int engine, tires;
    std::vector<int> litBottomToTop; // speed, battery, traction
};

class GarageGauges : public testing::TestWithParam<GaugeCase> {};

TEST_P(GarageGauges, LightTheSegmentsOfTheCombination) {
    const GaugeCase& c = GetParam();
    HarnessOptions options;
    // Everything is marked as owned, so that any combination of engine and tires can be the fitted
    // one.
    options.savedGame = savedGame(0, c.engine, c.tires, true, true, true, true);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    EXPECT_EQ(litSegmentsPerBar(garage), c.litBottomToTop);
}

// A full bar has 16 segments. The rows show what drives each gauge: going from engine 0 to engine
// 2 on the first tires fills the battery from 6 to 16 and leaves traction at 6, while going on to
// tires 2 fills traction to 16. Speed rises with both, from 5 to 11 and then to 16.
INSTANTIATE_TEST_SUITE_P(Combinations, GarageGauges,
                         testing::Values(GaugeCase{0, 0, {5, 6, 6}}, GaugeCase{1, 1, {9, 11, 11}},
                                         GaugeCase{2, 0, {11, 16, 6}}, GaugeCase{2, 2, {16, 16, 16}}));

class GarageGaugeLayout : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(GarageGaugeLayout, BarsFillTheRightOfTheWindowFromTheMoneyUp) {
    HarnessOptions options;
    options.width = GetParam().first;
    options.height = GetParam().second;
    const float windowWidth = float(options.width);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    std::vector<engine::Sprite*> bottomBar;
    // The bottom bar is recognised by sharing its y with the money label, and the prefix takes in
    // both green and grey segments. Segments are expected among the children from left to right,
    // because front and back are used below as the two ends.
    for (engine::Node* child : garage->getChildren()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child);
        if (sprite && sprite->getFrameName().rfind("garage_bar_", 0) == 0 &&
            sprite->getPositionY() == garage->moneyLabel->getPositionY())
            bottomBar.push_back(sprite);
    }
    ASSERT_EQ(bottomBar.size(), 16u);
    // On the window the bars run from Ww / 2.3 to 0.95 Ww, although the layer is stretched.
    const engine::Vec2 left = garage->convertToWorldSpace(bottomBar.front()->getPosition());
    // A segment's position is its left edge, so the last one's width is added to reach the end of
    // the bar. It is added before the conversion, so that it is stretched like the rest of the
    // layer.
    const engine::Vec2 right = garage->convertToWorldSpace(
        bottomBar.back()->getPosition() + engine::Vec2(bottomBar.back()->getContentSize().width, 0));
    // In a window 480 wide the bar runs from about 208.7 to 456.
    EXPECT_NEAR(left.x, windowWidth / 2.3f, 1e-2);
    EXPECT_NEAR(right.x, 0.95f * windowWidth, 1e-2);
    // The gaps are all the same.
    const float step = bottomBar[1]->getPositionX() - bottomBar[0]->getPositionX();
    // Starts at 2 because the step itself was measured between the first two segments.
    for (size_t i = 2; i < bottomBar.size(); ++i)
        EXPECT_NEAR(bottomBar[i]->getPositionX() - bottomBar[i - 1]->getPositionX(), step, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Windows, GarageGaugeLayout,
                         testing::Values(std::make_pair(480, 320), std::make_pair(854, 480),
                                         std::make_pair(1280, 800)));

// The figures 480 and 320 below are the size the harness uses when no width and height are given.
TEST(Garage, TheButtonRowSpansTheProfileWidth) {
    HarnessOptions options;
    options.savedGame = savedGame(0, 0, 0, true, false, true, false);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    auto* menu = dynamic_cast<engine::Menu*>(garage->getChildByTag(GarageScene::kButtonMenuTag));
    ASSERT_NE(menu, nullptr);
    const auto items = menu->items();
    // The back button, three engines and three tires.
    ASSERT_EQ(items.size(), 7u);
    const float w1 = items[1]->getContentSize().width;
    // The spacing comes from the width of the first engine button, taken seven times, and there is
    // one gap per item, the last one behind the final button. With a width of 60 it would be (480
    // - 420) / 7, about 8.57. Each item then advances x by its own width, so a back button of
    // another width shifts the ones after it.
    const float spacing = (480 - 7 * w1) / 7;
    float x = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(items[k]->getBoundingBox().getMinX(), x);
        EXPECT_FLOAT_EQ(items[k]->getBoundingBox().getMinY(), 0.48f * 320);
        x += items[k]->getContentSize().width + spacing;
    }
}

TEST(Garage, BackGoesToTheMenuWithAClickAndSavesNothing) {
    HarnessOptions options;
    options.savedGame = savedGame(100);
    GameHarness game(options);
    ASSERT_NE(openGarage(game), nullptr);
    const std::string before = game.savedGameText();
    const size_t mark = game.audio().calls.size();
    ASSERT_TRUE(game.tapItem("garage_btn_back_normal.png"));
    ASSERT_TRUE(advanceUntilShown<MainMenuScene>(game));
    // Only the first sound is compared, because arriving at the menu may add others after it.
    EXPECT_EQ(callsSince(game, mark).front(), "playEffect click.mp3");
    EXPECT_EQ(game.savedGameText(), before);
}

namespace {

// A window size and what the garage should load for it: the font image, the size of one of its
// character cells, and the complete list of sheets in order.
struct FontCase {
    int width, height;
    const char* fontFile;
    int cellWidth, cellHeight;
    std::vector<std::string> sheets;
};

class GarageMoneyFont : public testing::TestWithParam<FontCase> {};

// Looks at direct children only and returns the first match, or null when there is none.
engine::Sprite* childWithFrame(engine::Node* parent, const std::string& frame) {
    for (engine::Node* child : parent->getChildren())
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child))
            if (sprite->getFrameName() == frame)
                return sprite;
    return nullptr;
}

} // namespace

TEST_P(GarageMoneyFont, OnlyTheProfilesSheetsAreLoadedAndTheMoneySitsRightOfItsSymbol) {
    const FontCase& c = GetParam();
    HarnessOptions options;
    options.width = c.width;
    options.height = c.height;
    options.savedGame = savedGame(1234);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    // The expected positions are worked out from the app's size, not from the window's.
    const engine::Size size = game.app()->getSize();
    // The list has to match exactly, so a sheet left loaded by the main menu on the way here fails
    // the test as well.
    EXPECT_EQ(engine::SpriteFrameCache::shared().loadedSheets(), c.sheets);

    engine::Sprite* background = childWithFrame(garage, "garage_background.png");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getZOrder(), 0);
    EXPECT_EQ(background->getAnchorPoint(), engine::Vec2(0, 0));
    EXPECT_EQ(background->getPosition(), engine::Vec2(0, 0));

    engine::Sprite* symbol = childWithFrame(garage, "garage_img_money_symbol.png");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->getZOrder(), 6);
    EXPECT_EQ(symbol->getAnchorPoint(), engine::Vec2(0, 0));
    EXPECT_EQ(symbol->getPosition(), engine::Vec2(size.width / 5, 0));

    engine::LabelAtlas* money = garage->moneyLabel;
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->getString(), "1234");
    EXPECT_EQ(money->getCharMapFile(), c.fontFile);
    EXPECT_EQ(money->getItemWidth(), c.cellWidth);
    EXPECT_EQ(money->getItemHeight(), c.cellHeight);
    EXPECT_EQ(money->getZOrder(), 6);
    EXPECT_EQ(money->getAnchorPoint(), engine::Vec2(0, 0.5f));
    // The label starts 1% of the symbol's width to the right of the symbol. With a width of 800
    // the symbol stands at 160, and the label at 160 plus 1.01 times the symbol's width. Its
    // anchor at half height, together with the y below, centres it vertically on the symbol.
    EXPECT_FLOAT_EQ(money->getPositionX(), size.width / 5 + 1.01f * symbol->getContentSize().width);
    EXPECT_FLOAT_EQ(money->getPositionY(), symbol->getContentSize().height / 2);
}

// The last row is a mixed one: 1280x768 has a first sheet of its own but shares the font and the
// second sheet with 1024x768.
INSTANTIATE_TEST_SUITE_P(
    Profiles, GarageMoneyFont,
    testing::Values(
        FontCase{320, 240, "garage_fnt_money-320x240.png", 17, 23, {"garage_sheet_000-320x240.plist"}},
        FontCase{480, 320, "garage_fnt_money-480x320.png", 23, 31, {"garage_sheet_000-480x320.plist"}},
        FontCase{800, 480, "garage_fnt_money-800x480.png", 35, 47, {"garage_sheet_000-800x480.plist"}},
        FontCase{1024,
                 768,
                 "garage_fnt_money-1024x768.png",
                 57,
                 75,
                 {"garage_sheet_000-1024x768.plist", "garage_sheet_001-1024x768.plist"}},
        FontCase{1280,
                 768,
                 "garage_fnt_money-1024x768.png",
                 57,
                 75,
                 {"garage_sheet_000-1280x768.plist", "garage_sheet_001-1024x768.plist"}}),
    [](const testing::TestParamInfo<FontCase>& info) {
        // Names each case by its size, such as 800x480, which uses only characters that gtest
        // allows in a test name.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

TEST(Garage, EachCaptionSitsDirectlyAboveItsOwnBar) {
    GameHarness game;
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    // Bars and captions from the bottom up: y of each = y of the one below + its height.
    std::map<float, std::vector<engine::Sprite*>> rows;
    // Rows are gathered by exact y and the map sorts them upwards, so a segment slightly out of
    // line would form a row of its own and break the count of 6.
    for (engine::Node* child : garage->getChildren()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child);
        if (!sprite)
            continue;
        const std::string& frame = sprite->getFrameName();
        if (frame.rfind("garage_bar_", 0) == 0 || frame.rfind("garage_imgtxt_", 0) == 0)
            rows[sprite->getPositionY()].push_back(sprite);
    }
    ASSERT_EQ(rows.size(), 6u);
    // Each bar is followed by the caption that lies above it. Bars are matched by prefix only,
    // since their first segment may be green or grey.
    const char* const expected[6] = {"garage_bar_", "garage_imgtxt_speed.png",
                                     "garage_bar_", "garage_imgtxt_battery.png",
                                     "garage_bar_", "garage_imgtxt_traction.png"};
    // The lowest bar shares its y with the money label, and the stack is built up from there.
    float y = garage->moneyLabel->getPositionY();
    const float x0 = rows.begin()->second.front()->getPositionX();
    int k = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(row.first, y);
        EXPECT_EQ(row.second.front()->getFrameName().rfind(expected[k], 0), 0u);
        EXPECT_FLOAT_EQ(row.second.front()->getPositionX(), x0);
        // The next row must begin exactly where this one ends, so neither a gap nor an overlap
        // goes unnoticed.
        y += row.second.front()->getContentSize().height;
        ++k;
    }
}

TEST(Garage, TheDialogIsCentredWithItsButtonsOnItsBottomEdge) {
    HarnessOptions options;
    options.savedGame = savedGame(2000);
    GameHarness game(options);
    GarageScene* garage = openGarage(game);
    ASSERT_NE(garage, nullptr);
    ASSERT_TRUE(game.tapItem("garage_engine_2_price_normal.png"));
    game.advance(1);
    auto* dialog = dynamic_cast<engine::Sprite*>(garage->getChildByTag(GarageScene::kDialogTag));
    ASSERT_NE(dialog, nullptr);
    const engine::Size size = game.app()->getSize();
    EXPECT_EQ(dialog->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(dialog->getPosition(), engine::Vec2(size.width / 2, size.height / 2));
    ASSERT_EQ(dialog->getChildrenCount(), 1u);
    auto* menu = dynamic_cast<engine::Menu*>(dialog->getChildren().front());
    ASSERT_NE(menu, nullptr);
    // Child coordinates start at the dialog's lower left corner, so this is the middle of its
    // bottom edge.
    EXPECT_EQ(menu->getPosition(), engine::Vec2(dialog->getContentSize().width / 2, 0));
    const auto items = menu->items();
    ASSERT_EQ(items.size(), 2u);
    // Side by side, 5 points apart, the pair centred on the menu's origin.
    const engine::Rect accept = items[0]->getBoundingBox(), cancel = items[1]->getBoundingBox();
    EXPECT_FLOAT_EQ(cancel.getMinX() - accept.getMaxX(), 5);
    // Equal distances on both sides of 0. With buttons 60 wide, accept would run from -62.5 to
    // -2.5 and cancel from 2.5 to 62.5.
    EXPECT_FLOAT_EQ(accept.getMinX(), -cancel.getMaxX());
}
