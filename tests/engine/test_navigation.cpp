// Keys on menus: the focus moves in layout order between the items a player could tap,
// the front-most navigation layer sees every key first, and the focused item draws its
// ring only while the focus is shown.
#include <algorithm>

#include "EngineTestSupport.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Navigation.h"
#include "engine/Scene.h"
#include "engine/Texture.h"

using namespace engine;
using enginetest::DirectorTest;
using enginetest::RecordingRenderer;

namespace {

class NavLayer : public Layer {
  public:
    NavLayer() {
        init();
        setNavigationEnabled(true);
    }
    bool navigationKey(NavKey key) override {
        keys.push_back(key);
        return key == NavKey::Back;
    }
    std::vector<NavKey> keys;
};

// A menu of 40 x 30 items centred on the given points, each noting its name when pressed.
struct Grid {
    RefPtr<Menu> menu;
    std::vector<RefPtr<MenuItem>> items;
};

Grid grid(const std::vector<Vec2>& centres, std::vector<int>* pressed) {
    Grid g;
    g.menu = Menu::create();
    g.menu->setPosition(0, 0);
    for (size_t i = 0; i < centres.size(); ++i) {
        auto item = makeRef<MenuItem>();
        item->setContentSize(Size(40, 30));
        item->setPosition(centres[i]);
        item->setCallback([pressed, i] { pressed->push_back(int(i)); });
        g.menu->addItem(item.get());
        g.items.push_back(item);
    }
    return g;
}

class Navigation : public DirectorTest {
  protected:
    void SetUp() override {
        DirectorTest::SetUp();
        scene = runScene();
        layer = makeRef<NavLayer>();
        scene->addChild(layer);
        // A column of three on the right (0, 1, 2 top to bottom) and a row of two at the
        // bottom left (3 left, 4 right), given out of order on purpose.
        g = grid({{400, 250}, {400, 200}, {400, 150}, {60, 40}, {120, 40}}, &pressed);
        layer->addChild(g.menu);
        frames(1);
    }
    int focusedIndex() const {
        for (size_t i = 0; i < g.items.size(); ++i)
            if (Navigator::shared().focusedItem() == g.items[i].get())
                return int(i);
        return -1;
    }
    bool key(NavKey k) { return Navigator::shared().handleKey(k); }

    Scene* scene = nullptr;
    RefPtr<NavLayer> layer;
    Grid g;
    std::vector<int> pressed;
};

} // namespace

TEST_F(Navigation, FirstKeyShowsTheFocusOnTheFirstItemInReadingOrder) {
    EXPECT_FALSE(Navigator::shared().isFocusShown());
    EXPECT_EQ(Navigator::shared().focusedItem(), nullptr);
    EXPECT_TRUE(key(NavKey::Activate)); // shows where the focus is, presses nothing
    EXPECT_TRUE(Navigator::shared().isFocusShown());
    EXPECT_EQ(focusedIndex(), 0);
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(key(NavKey::Activate));
    EXPECT_EQ(pressed, std::vector<int>{0});
}

TEST_F(Navigation, ReadingOrderIsTopToBottomThenLeftToRight) {
    std::vector<MenuItem*> items{g.items[4].get(), g.items[2].get(), g.items[3].get(), g.items[0].get(),
                                 g.items[1].get()};
    Navigator::sortInReadingOrder(items);
    const std::vector<MenuItem*> want{g.items[0].get(), g.items[1].get(), g.items[2].get(), g.items[3].get(),
                                      g.items[4].get()};
    EXPECT_EQ(items, want);
}

struct MoveCase {
    int from;
    NavKey key;
    int to;
};

class NavigationMoves : public Navigation, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(NavigationMoves, ArrowsAndTabMoveTheFocus) {
    const MoveCase c = GetParam();
    Navigator::shared().setFocusShown(true);
    Navigator::shared().focus(g.items[size_t(c.from)].get());
    EXPECT_TRUE(key(c.key));
    EXPECT_EQ(focusedIndex(), c.to);
    EXPECT_TRUE(pressed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, NavigationMoves,
    ::testing::Values(MoveCase{0, NavKey::Down, 1}, MoveCase{1, NavKey::Down, 2}, MoveCase{1, NavKey::Up, 0},
                      // from the column's foot down to the nearest item below, the row's right end
                      MoveCase{2, NavKey::Down, 4},
                      // nothing above the column: round to its foot; nothing left of the row: to its end
                      MoveCase{0, NavKey::Up, 2}, MoveCase{3, NavKey::Left, 4}, MoveCase{3, NavKey::Right, 4},
                      MoveCase{4, NavKey::Up, 2}, MoveCase{2, NavKey::Left, 4}, MoveCase{4, NavKey::Right, 2},
                      // nothing right of the column's top and nothing else in its row: it stays
                      MoveCase{0, NavKey::Right, 0},
                      // Tab order is reading order, round at both ends
                      MoveCase{2, NavKey::Next, 3}, MoveCase{4, NavKey::Next, 0},
                      MoveCase{0, NavKey::Previous, 4}));

TEST_F(Navigation, ItemsThatCannotBeTappedAreSkipped) {
    g.items[1]->setVisible(false);
    g.items[2]->setEnabled(false);
    g.items[3]->setCallback(nullptr);
    Navigator::shared().setFocusShown(true);
    Navigator::shared().focus(g.items[0].get());
    key(NavKey::Down);
    EXPECT_EQ(focusedIndex(), 4);
    g.menu->setTouchEnabled(false); // a menu switched off takes no keys either
    EXPECT_FALSE(key(NavKey::Down));
}

TEST_F(Navigation, TheFrontLayerSeesKeysFirstAndOwnsTheFocus) {
    EXPECT_TRUE(key(NavKey::Back));
    EXPECT_EQ(layer->keys, std::vector<NavKey>{NavKey::Back});
    EXPECT_EQ(Navigator::shared().focusedItem(), nullptr) << "a key the layer took moves nothing";

    auto overlay = makeRef<NavLayer>();
    std::vector<int> overlayPressed;
    Grid og = grid({{240, 160}}, &overlayPressed);
    overlay->addChild(og.menu);
    scene->addChild(overlay, 10);
    frames(1); // the focus is shown: the new front layer's default item takes it
    EXPECT_EQ(Navigator::shared().frontLayer(), overlay.get());
    EXPECT_EQ(Navigator::shared().focusedItem(), og.items[0].get());
    key(NavKey::Activate);
    EXPECT_EQ(overlayPressed, std::vector<int>{0});
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(overlay->keys, std::vector<NavKey>{NavKey::Activate});
}

TEST_F(Navigation, NoKeysReachAScreenWhileAFadeRuns) {
    auto next = Scene::create();
    director()->replaceScene(TransitionFade::create(0.3f, next.get()));
    frames(2);
    EXPECT_EQ(Navigator::shared().frontLayer(), nullptr);
    EXPECT_FALSE(key(NavKey::Back));
    EXPECT_TRUE(layer->keys.empty());
}

TEST_F(Navigation, TheRingIsDrawnOnlyWhileTheFocusIsShown) {
    RecordingRenderer renderer;
    director()->setRenderer(&renderer);
    frames(1);
    const size_t plain = renderer.strips.size();
    key(NavKey::Down);
    frames(1);
    ASSERT_EQ(renderer.strips.size(), plain + 2) << "the dark edge and the bright band";
    // The band goes round the focused item (400, 250), 40 x 30, a little outside it.
    float minX = 1e9f, maxX = -1e9f;
    for (const Vertex& v : renderer.strips.back().vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
    }
    EXPECT_LT(minX, 380);
    EXPECT_GT(minX, 370);
    EXPECT_GT(maxX, 420);
    EXPECT_LT(maxX, 430);

    Navigator::shared().setFocusShown(false); // the mouse moved
    frames(1);
    EXPECT_EQ(renderer.strips.size(), plain);
    EXPECT_EQ(Navigator::shared().focusedItem(), nullptr);
}

TEST_F(Navigation, AFocusedItemThatGoesAwayLeavesNoFocusBehind) {
    key(NavKey::Down);
    ASSERT_EQ(focusedIndex(), 0);
    MenuItem* gone = g.items[0].get();
    g.menu->removeChild(gone, true);
    g.items[0].reset();
    EXPECT_NE(Navigator::shared().focusedItem(), gone);
    frames(1);
    EXPECT_EQ(focusedIndex(), 1) << "the next default takes the focus";
}

TEST_F(Navigation, AnImageButtonsRingGoesRoundItsVisiblePartAndOverItsNeighbours) {
    // A 40 x 40 image whose middle 40 x 20 band is opaque, the rest clear (a button with
    // room for its shadow above and below, as art often has).
    Image image;
    image.width = image.height = 40;
    image.rgba.assign(40 * 40 * 4, 0);
    for (int y = 10; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.rgba[(size_t(y) * 40 + size_t(x)) * 4 + 3] = 255;
    auto texture = Texture2D::createWithImage(image, "band");
    auto button = MenuItemImage::create(Sprite::createWithTexture(texture.get()).get(), nullptr, [] {});
    button->setPosition(240, 160); // centred there: content (220..260, 140..180)
    // A neighbour added after it, covering it: drawn later, it must not hide the ring.
    auto neighbour = makeRef<MenuItem>();
    neighbour->setContentSize(Size(40, 40));
    neighbour->setPosition(240, 160);
    neighbour->setCallback([] {});
    neighbour->addChild(LayerColor::create(Color4B(10, 20, 30, 255), 40, 40));
    auto menu = Menu::create({button.get(), neighbour.get()});
    menu->setPosition(0, 0);
    layer->addChild(menu, 5);

    const Rect frame = Navigator::screenRect(button.get());
    EXPECT_NEAR(frame.getMinY(), 150, 0.01);
    EXPECT_NEAR(frame.getMaxY(), 170, 0.01);
    EXPECT_NEAR(frame.getMinX(), 220, 0.01);
    EXPECT_NEAR(frame.getMaxX(), 260, 0.01);

    RecordingRenderer renderer;
    director()->setRenderer(&renderer);
    Navigator::shared().setFocusShown(true);
    Navigator::shared().focus(button.get());
    frames(1);
    ASSERT_GE(renderer.strips.size(), 3u);
    // The ring's strips come last, after the neighbour's square; the bright band is last.
    EXPECT_EQ(renderer.strips[renderer.strips.size() - 3].vertices[0].color.r, 10);
    EXPECT_EQ(renderer.strips.back().vertices[0].color.r, 255);
    float minY = 1e9f;
    for (const Vertex& v : renderer.strips.back().vertices)
        minY = std::min(minY, v.y);
    EXPECT_LT(minY, 150);
    EXPECT_GT(minY, 140);
}
