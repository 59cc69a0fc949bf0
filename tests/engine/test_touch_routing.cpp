// Touch routing: menus keep the touches that begin on their items for the touch's whole
// life, everything else reaches the touch-enabled layers front-most first.
#include "EngineTestSupport.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Scene.h"

using namespace engine;
using enginetest::DirectorTest;

namespace {

// Notes every touch event as "<name>:<phase>@x,y" (location in window points).
class RecordingLayer : public Layer {
  public:
    // The log is borrowed and must outlive the layer. In the fixture the events vector is declared
    // before the layer, so it is destroyed after it.
    RecordingLayer(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {
        init();
        setTouchEnabled(true);
    }
    void touchesBegan(const TouchSet& t) override { note("began", t); }
    void touchesMoved(const TouchSet& t) override { note("moved", t); }
    void touchesEnded(const TouchSet& t) override { note("ended", t); }
    // Runs once for each began call, after its touches have been noted, however many touches the
    // call carries.
    std::function<void()> onBegan;

  private:
    void note(const char* phase, const TouchSet& touches) {
        for (Touch* t : touches)
            log_->push_back(name_ + ":" + phase + "@" + std::to_string(int(t->getLocation().x)) + "," +
                            std::to_string(int(t->getLocation().y)));
        // The phase is turned into a std::string because comparing two char pointers would compare
        // addresses, not text.
        if (onBegan && std::string(phase) == "began")
            onBegan();
    }
    std::vector<std::string>* log_;
    std::string name_;
};

RefPtr<MenuItem> squareItem(float size, MenuItem::Callback cb) {
    auto item = makeRef<MenuItem>();
    item->setContentSize(Size(size, size));
    item->setCallback(std::move(cb));
    return item;
}

class TouchRouting : public DirectorTest {
  protected:
    void SetUp() override {
        DirectorTest::SetUp();
        scene = runScene();
        back = makeRef<RecordingLayer>(&events, "back");
        scene->addChild(back, 0);
        // A 40 x 40 button centred on (100, 100).
        item = squareItem(40, [this] { ++activations; });
        menu = Menu::create({item.get()});
        // The item stays at the menu's origin, so moving the menu centres the button: it covers 80
        // to 120 on both axes.
        menu->setPosition(100, 100);
        back->addChild(menu);
    }
    // These helpers send one finger through the director, the same entry that the tests with
    // several fingers call directly.
    void began(int id, Vec2 p) { director()->handleTouchesBegan({id}, {p}); }
    void moved(int id, Vec2 p) { director()->handleTouchesMoved({id}, {p}); }
    void ended(int id, Vec2 p) { director()->handleTouchesEnded({id}, {p}); }

    // A plain pointer that keeps nothing alive; the tests that replace the scene do not use it
    // afterwards.
    Scene* scene = nullptr;
    std::vector<std::string> events;
    RefPtr<RecordingLayer> back;
    RefPtr<MenuItem> item;
    RefPtr<Menu> menu;
    int activations = 0;
};

TEST_F(TouchRouting, TouchOnAnItemNeverReachesTheLayerBeneath) {
    // The menu claims the touch here. From then on the layer beneath hears nothing, neither the
    // move away nor the lift, and the callback runs only when the finger comes up on the item.
    began(1, {105, 95});
    EXPECT_TRUE(item->isSelected());
    moved(1, {300, 300}); // off the item: unselected, still the menu's touch
    EXPECT_FALSE(item->isSelected());
    moved(1, {110, 110});
    EXPECT_TRUE(item->isSelected());
    ended(1, {110, 110});
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(activations, 1);
}

TEST_F(TouchRouting, TouchBesideTheItemGoesToTheLayer) {
    // Ownership is settled when the touch begins, so sliding onto the button later neither selects
    // nor activates it.
    began(1, {121, 100}); // just outside the right edge at 120
    moved(1, {100, 100}); // over the item, but the touch belongs to the layer
    ended(1, {100, 100});
    EXPECT_EQ(events,
              (std::vector<std::string>{"back:began@121,100", "back:moved@100,100", "back:ended@100,100"}));
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(item->isSelected());
}

TEST_F(TouchRouting, LiftingAwayFromTheItemDoesNotActivateIt) {
    began(1, {100, 100});
    // The lift lands on open layer, yet the log stays empty: the menu keeps its touch even when
    // nothing comes of it.
    ended(1, {200, 200});
    EXPECT_EQ(activations, 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(TouchRouting, HiddenOrDisabledItemsLetTouchesThrough) {
    // Each case carries the one change that should take the button out of play.
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"item hidden", [this] { item->setVisible(false); }},
        {"ancestor hidden", [this] { back->setVisible(false); }},
        {"item disabled", [this] { item->setEnabled(false); }},
        {"menu touch off", [this] { menu->setTouchEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four switches are set back before each case, so only the change under test is in
        // force.
        item->setVisible(true);
        item->setEnabled(true);
        back->setVisible(true);
        menu->setTouchEnabled(true);
        events.clear();
        c.spoil();
        began(1, {100, 100});
        ended(1, {100, 100});
        // Began and ended both reach the layer. That includes the case where the layer itself is
        // hidden: hiding it takes its button out of play but does not stop its own touches.
        EXPECT_EQ(events.size(), 2u);
        EXPECT_EQ(activations, 0);
    }
}

TEST_F(TouchRouting, LayersHearFrontMostFirstAndOnlyWhenEnabled) {
    auto front = makeRef<RecordingLayer>(&events, "front");
    auto off = makeRef<RecordingLayer>(&events, "off");
    // The disabled layer has the highest order, so if it were asked at all it would come first in
    // the log.
    off->setTouchEnabled(false);
    scene->addChild(front, 10);
    scene->addChild(off, 20);
    began(3, {400, 300});
    // One touch is noted by both layers, so a layer in front does not keep it from those behind.
    EXPECT_EQ(events, (std::vector<std::string>{"front:began@400,300", "back:began@400,300"}));
}

TEST_F(TouchRouting, HitTestIsInWorldSpaceThroughScaledParents) {
    back->setAnchorPoint(Vec2(0, 0));
    back->setScale(0.5f); // the button now covers 40..60 in the window
    // (65, 65) lies outside the scaled button but inside 30 to 70, the area it would have if its
    // position were scaled and its size were not.
    began(1, {65, 65});
    ended(1, {65, 65});
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(events.size(), 2u);
    // (55, 45) is inside the scaled button and outside its unscaled 80 to 120, so only a test
    // through the parent's scale can hit it.
    began(2, {55, 45});
    ended(2, {55, 45});
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(TouchRouting, CallbackMayRemoveItsMenuAndReplaceTheScene) {
    auto next = Scene::create();
    // The callback drops the test's own references to the menu and the item while the item's
    // callback is still running, then goes on to use its captures. Menu and item must therefore be
    // kept alive by the routing code until the call returns.
    item->setCallback([this, &next] {
        menu->removeFromParent();
        menu.reset();
        item.reset();
        director()->replaceScene(next);
    });
    began(1, {100, 100});
    ended(1, {100, 100});
    // The new scene is looked for only after a frame has run.
    frames(1);
    EXPECT_EQ(director()->getRunningScene(), next.get());
}

TEST_F(TouchRouting, TouchesStillArriveWhileTheDirectorIsPaused) {
    director()->pause();
    // The first touch goes through the menu and the second to the layer, so both routes are tried
    // while paused.
    began(1, {100, 100});
    ended(1, {100, 100});
    began(2, {300, 30});
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"back:began@300,30"}));
}

TEST_F(TouchRouting, SeveralFingersAreRoutedOneByOne) {
    // Ids and points are paired by position. Finger 1 lands on the button and finger 2 on the
    // layer, so one call has to be split between two receivers.
    director()->handleTouchesBegan({1, 2}, {{100, 100}, {300, 300}});
    director()->handleTouchesEnded({1, 2}, {{100, 100}, {310, 300}});
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"back:began@300,300", "back:ended@310,300"}));
}

TEST_F(TouchRouting, TouchThatBeganBeforeASceneChangeIsForgotten) {
    began(1, {300, 300});
    auto next = Scene::create();
    auto nextLayer = makeRef<RecordingLayer>(&events, "next");
    next->addChild(nextLayer);
    director()->replaceScene(next);
    frames(1);
    moved(1, {310, 300});
    ended(1, {310, 300});
    // Only the first event remains: the old layer gets no end for the touch, and the new layer
    // does not receive moves for a touch it never saw begin.
    EXPECT_EQ(events, (std::vector<std::string>{"back:began@300,300"}));
}

TEST_F(TouchRouting, LayerConvertsWindowPointsItself) {
    Vec2 local;
    back->setAnchorPoint(Vec2(0, 0));
    back->setScale(2);
    // Gives the layer behind a callback that does nothing, so only the probe writes the local
    // point.
    back->onBegan = [&] {};
    auto probe = makeRef<RecordingLayer>(&events, "probe");
    scene->addChild(probe, 5);
    probe->setPosition(50, 0);
    // The probe stands at x 50, so window x 250 becomes 200 inside it. The scale of the other
    // layer plays no part, because the probe is a child of the scene.
    probe->onBegan = [&] { local = probe->convertToNodeSpace(Vec2(250, 200)); };
    began(1, {250, 200});
    EXPECT_EQ(local, Vec2(200, 200));
    // The logged location stays in window points; converting it is up to the layer.
    EXPECT_EQ(events.front(), "probe:began@250,200");
}

} // namespace

// A touch held through a scene change reaches nobody in the new scene until one of its
// layers takes it over; then its moves and its end go to the new scene's layers.
TEST_F(TouchRouting, ATouchHeldThroughASceneChangeCanBeTakenOverByTheNewScene) {
    began(1, Vec2(300, 50));
    began(2, Vec2(100, 100)); // on the button
    auto next = Scene::create();
    auto front = makeRef<RecordingLayer>(&events, "next");
    next->addChild(front);
    director()->replaceScene(next.get());
    director()->mainLoop(1 / 60.0f);
    // Clears what the old scene noted, so everything compared below comes after the change.
    events.clear();

    moved(1, Vec2(310, 60));
    EXPECT_TRUE(events.empty());
    const auto held = director()->heldTouchesFromEarlierScenes();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].first, 1);
    // The move was delivered to nobody, but the held touch still took its new position, so a layer
    // that adopts it starts from where the finger is now.
    EXPECT_EQ(held[0].second, Vec2(310, 60));
    // An id that is not among the held touches is refused.
    EXPECT_FALSE(director()->adoptHeldTouch(7));

    ASSERT_TRUE(director()->adoptHeldTouch(1));
    EXPECT_FALSE(director()->adoptHeldTouch(1)); // once is enough
    moved(1, Vec2(320, 70));
    ended(1, Vec2(320, 70));
    // Adopting replays no began event: the new layer hears just the move and the end.
    EXPECT_EQ(events, (std::vector<std::string>{"next:moved@320,70", "next:ended@320,70"}));
    // The one on the old button is taken over as a plain touch: the old menu hears nothing.
    ASSERT_TRUE(director()->adoptHeldTouch(2));
    ended(2, Vec2(100, 100));
    EXPECT_EQ(activations, 0);
    // Adopted touches have left the held list, so nothing remains of either finger.
    EXPECT_TRUE(director()->heldTouchesFromEarlierScenes().empty());
}
