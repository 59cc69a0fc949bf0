// The page is one picture from the settings sheet with a back button in the bottom-left
// corner; it lays itself over the whole screen and takes the touches while it is up.
#include "scenes/ControlsPage.h"

#include "app/GameApp.h"

engine::RefPtr<ControlsPage> ControlsPage::create(std::function<void()> closed) {
    auto page = engine::makeRef<ControlsPage>();
    page->closed_ = std::move(closed);
    if (!page->init())
        return nullptr;
    return page;
}

bool ControlsPage::init() {
    if (!engine::Layer::init())
        return false;
    const engine::Size size = GameApp::sharedDelegate()->getSize();
    setNavigationEnabled(true);

    auto picture = engine::Sprite::createWithSpriteFrameName("settings_controls_page.png");
    picture->setPosition(size.width / 2, size.height / 2);
    addChild(picture, 0);

    auto back = engine::MenuItemImage::createWithFrames("settings_controls_btn_back_normal.png",
                                                        "settings_controls_btn_back_selected.png",
                                                        [this] { close(); });
    back->setAnchorPoint(engine::Vec2(0, 0));
    back->setPosition(0.01f * size.width, 0.02f * size.height);
    auto menu = engine::Menu::createWith(back);
    menu->setAnchorPoint(engine::Vec2(0, 0));
    menu->setPosition(0, 0);
    addChild(menu, 1);
    setAnchorPoint(engine::Vec2(0, 0));
    return true;
}

void ControlsPage::close() {
    engine::RefPtr<ControlsPage> hold(this); // removing ourselves must not free us mid-call
    GameApp::sharedDelegate()->playEffect("click.mp3");
    std::function<void()> closed = closed_;
    removeFromParent(true);
    if (closed)
        closed();
}

bool ControlsPage::navigationKey(engine::NavKey key) {
    if (key != engine::NavKey::Back)
        return false;
    close();
    return true;
}
