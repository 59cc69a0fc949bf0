// Ownership: a replaced scene frees its whole tree. The live-object counter must come
// back to where it started once the scenes that were built have been replaced.
#include "EngineTestSupport.h"
#include "engine/Actions.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Parallax.h"
#include "engine/Scene.h"
#include "engine/Texture.h"

using namespace engine;
using enginetest::DirectorTest;

namespace {

// A screen much like the game's: layers, sprites sharing a texture, a menu of image
// buttons, parallax scenery, running actions and schedules, some pointing at each other.
RefPtr<Scene> busyScene(int* ticks) {
    auto scene = Scene::create();
    auto texture = Texture2D::createEmpty(64, 64, "sheet");
    scene->addChild(LayerGradient::create(Color4B(0, 0, 255, 255), Color4B(255, 255, 255, 255)), -100);
    auto layer = Layer::create();
    layer->setTouchEnabled(true);
    scene->addChild(layer, 50);
    auto parallax = ParallaxNode::create();
    layer->addChild(parallax);
    for (int i = 0; i < 5; ++i) {
        auto sprite = Sprite::createWithTexture(texture.get());
        parallax->addChild(sprite, i, Vec2(0.1f * i, 0), Vec2(64.0f * i, 0));
        sprite->runAction(RepeatForever::create(RotateBy::create(1.0f, 90)));
    }
    auto hero = Sprite::createWithTexture(texture.get(), Rect(0, 0, 32, 32));
    layer->addChild(hero);
    Node* heroRaw = hero.get();
    hero->runAction(Sequence::create({MoveBy::create(0.2f, Vec2(10, 0)), CallFunc::create([heroRaw] {
                                          heroRaw->runAction(FadeTo::create(5.0f, 0));
                                      })}));
    hero->schedule("tick", [ticks](float) { ++*ticks; });
    auto item = MenuItemImage::create(Sprite::createWithTexture(texture.get()).get(),
                                      Sprite::createWithTexture(texture.get()).get(), [] {});
    auto menu = Menu::create({item.get()});
    menu->alignItemsVertically();
    scene->addChild(menu, 1000);
    auto hud = LayerColor::create(Color4B(0, 0, 0, 100));
    hud->schedule(
        "blink", [](float) {}, 0.5f);
    scene->addChild(hud, 900);
    return scene;
}

TEST_F(DirectorTest, ReplacedScenesFreeTheirWholeTree) {
    const long before = Ref::liveCount();
    int ticks = 0;
    director()->runWithScene(busyScene(&ticks));
    frames(30);
    EXPECT_EQ(ticks, 30);
    EXPECT_GT(Ref::liveCount(), before + 15);

    director()->replaceScene(busyScene(&ticks));
    frames(30);
    director()->replaceScene(TransitionFade::create(0.3f, busyScene(&ticks).get()));
    frames(60); // the fade runs its course and lets go of the scene it left
    const long oneScene = Ref::liveCount();

    auto empty = Scene::create();
    director()->replaceScene(empty);
    frames(1);
    EXPECT_EQ(Ref::liveCount(), before + 1); // only the empty scene is left
    EXPECT_LT(Ref::liveCount(), oneScene);
    const int ticksAfter = ticks;
    frames(5);
    EXPECT_EQ(ticks, ticksAfter); // nothing of the old scenes runs on
    empty.reset();
    director()->reset();
    EXPECT_EQ(Ref::liveCount(), before);
}

TEST_F(DirectorTest, MenuTouchHeldAcrossAReplacementDoesNotKeepTheOldScene) {
    const long before = Ref::liveCount();
    int ticks = 0;
    director()->runWithScene(busyScene(&ticks));
    frames(1);
    director()->handleTouchesBegan({1}, {Vec2(240, 160)}); // on the menu's button
    director()->replaceScene(Scene::create());
    frames(1);
    director()->handleTouchesEnded({1}, {Vec2(240, 160)});
    director()->reset();
    EXPECT_EQ(Ref::liveCount(), before);
}

TEST_F(DirectorTest, RemovingAChildReleasesItAndDestroyingAParentReleasesChildren) {
    const long before = Ref::liveCount();
    {
        auto parent = Node::create();
        auto child = Node::create();
        parent->addChild(child);
        EXPECT_EQ(child->getReferenceCount(), 2u);
        parent->removeChild(child.get());
        EXPECT_EQ(child->getReferenceCount(), 1u);
        EXPECT_EQ(child->getParent(), nullptr);
        parent->addChild(child);
        child->runAction(MoveBy::create(1, Vec2(1, 1)));
        child->schedule("s", [](float) {});
    }
    EXPECT_EQ(Ref::liveCount(), before);
    frames(2); // the scheduler holds nothing of them any more
}

} // namespace
