// Menu layout around the menu's origin and the two looks of an image button.
#include "EngineTestSupport.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "engine/Texture.h"

using namespace engine;
using enginetest::DirectorTest;

namespace {

// The sprite takes its size from the empty texture, which is all that these layout and touch tests
// need.
RefPtr<Sprite> solid(int w, int h) {
    auto texture = Texture2D::createEmpty(w, h, "solid");
    return Sprite::createWithTexture(texture.get());
}

// Each look gets its own sprite, because the item takes its images as children.
RefPtr<MenuItemImage> button(int w, int h) {
    return MenuItemImage::create(solid(w, h).get(), solid(w, h).get(), [] {});
}

// The scale counts in the layout and a hidden item still takes up its room, so both are part of a
// case.
struct ItemShape {
    int w, h;
    float scale;
    bool visible;
};

// Expected positions are item centres relative to the menu's origin, one for each item in the
// order added: top to bottom, or left to right. Padding may be negative, which makes items
// overlap.
struct LayoutCase {
    const char* name;
    std::vector<ItemShape> items;
    float padding;
    bool vertical;
    std::vector<Vec2> expected;
};

class MenuLayout : public DirectorTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MenuLayout, PlacesItemsAroundTheOrigin) {
    const LayoutCase& c = GetParam();
    auto menu = Menu::create();
    // Holds the items so that their positions can be read back after the menu has placed them.
    std::vector<RefPtr<MenuItemImage>> items;
    for (const ItemShape& shape : c.items) {
        items.push_back(button(shape.w, shape.h));
        items.back()->setScale(shape.scale);
        items.back()->setVisible(shape.visible);
        menu->addItem(items.back().get());
    }
    // Aligning comes after scale and visibility are set, since the positions are worked out from
    // the scaled sizes.
    if (c.vertical)
        menu->alignItemsVerticallyWithPadding(c.padding);
    else
        menu->alignItemsHorizontallyWithPadding(c.padding);
    // Stops here on a mismatch, so the loop can't index past the expected positions.
    ASSERT_EQ(items.size(), c.expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_NEAR(items[i]->getPositionX(), c.expected[i].x, 1e-4) << "item " << i;
        EXPECT_NEAR(items[i]->getPositionY(), c.expected[i].y, 1e-4) << "item " << i;
    }
}

// With padding -10, three heights of 30 span 70, so the first centre is 35 - 15 = 20 and the next
// ones follow 20 apart. Scaled and hidden: 20 + 40 = 60, giving centres 30 - 10 = 20 and 10 - 20 =
// -10. Horizontally, 60 + 5 + 20 = 85 starts at -42.5, so the centres are -12.5 and 32.5. The
// names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuLayout,
    ::testing::Values(
        // Heights 40 + 20 + 5 padding = 65: top item centred 12.5 above the origin.
        LayoutCase{
            "verticalTwo", {{100, 40, 1, true}, {100, 20, 1, true}}, 5, true, {{0, 12.5f}, {0, -22.5f}}},
        LayoutCase{"verticalNegativePadding",
                   {{80, 30, 1, true}, {80, 30, 1, true}, {80, 30, 1, true}},
                   -10,
                   true,
                   {{0, 20}, {0, 0}, {0, -20}}},
        LayoutCase{"verticalScaledAndHidden",
                   {{50, 40, 0.5f, true}, {50, 40, 1, false}},
                   0,
                   true,
                   {{0, 20}, {0, -10}}},
        LayoutCase{
            "horizontalTwo", {{60, 10, 1, true}, {20, 10, 1, true}}, 5, false, {{-12.5f, 0}, {32.5f, 0}}},
        LayoutCase{"horizontalOne", {{60, 10, 1, true}}, 5, false, {{0, 0}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(DirectorTest, MenuPositionIsWhereItemOriginLands) {
    auto item = button(40, 20);
    auto menu = Menu::create({item.get()});
    // A menu has no size of its own, so its anchor shifts nothing and its position is the origin
    // its items are placed from.
    EXPECT_EQ(menu->getContentSize(), Size(0, 0));
    menu->setAnchorPoint(Vec2(0, 0));
    menu->setPosition(300, 100);
    item->setPosition(10, 0);
    EXPECT_EQ(menu->convertToWorldSpace(Vec2(10, 0)), Vec2(310, 100));
    EXPECT_EQ(item->convertToWorldSpace(Vec2(20, 10)), Vec2(310, 100)); // the item's centre
}

TEST_F(DirectorTest, ImageButtonShowsItsSelectedLookWhilePressed) {
    auto normal = solid(64, 32);
    // The test keeps its own references to both sprites so that it can watch their visibility from
    // outside the item.
    auto selected = solid(64, 32);
    int activations = 0;
    auto item = MenuItemImage::create(normal.get(), selected.get(), [&] { ++activations; });
    EXPECT_EQ(item->getContentSize(), Size(64, 32));
    EXPECT_EQ(item->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(normal->getParent(), item.get());
    // The item moves the image's anchor to the corner and puts it at (0, 0), so the picture fills
    // the item's own rectangle.
    EXPECT_EQ(normal->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(normal->getPosition(), Vec2(0, 0));
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(selected->isVisible());

    auto menu = Menu::create({item.get()});
    menu->setPosition(240, 160);
    runScene()->addChild(menu);
    // The item is centred on (240, 160) and covers 208..272 by 144..176, so this touch lands
    // inside it.
    director()->handleTouchesBegan({1}, {Vec2(250, 170)});
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(selected->isVisible());
    // x = 400 is outside the item: the normal look returns although the finger is still down.
    director()->handleTouchesMoved({1}, {Vec2(400, 170)});
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(selected->isVisible());
    director()->handleTouchesMoved({1}, {Vec2(230, 150)});
    // The same touch came back inside before it ended, so leaving the item did not cancel the
    // press, and it activates exactly once.
    director()->handleTouchesEnded({1}, {Vec2(230, 150)});
    EXPECT_TRUE(normal->isVisible());
    EXPECT_EQ(activations, 1);
}

TEST_F(DirectorTest, ImageButtonWithoutImagesStillWorks) {
    auto item = MenuItemImage::create(nullptr, nullptr, [] {});
    EXPECT_EQ(item->getContentSize(), Size(0, 0));
    EXPECT_EQ(item->getNormalFrameName(), "");
    // There are no images to switch between here; the test only needs both calls to return.
    item->selected();
    item->unselected();
}

} // namespace
