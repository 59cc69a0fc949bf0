// A button made of two sprites, both children of the item at its origin; the item is the
// size of the normal look and shows the selected look while pressed.
#include "engine/Log.h"
#include "engine/Menu.h"

namespace engine {

namespace {
void attachLook(MenuItemImage& item, Sprite* look, Sprite* previous) {
    if (previous)
        item.removeChild(previous, true);
    if (!look)
        return;
    look->setAnchorPoint(Vec2(0, 0));
    look->setPosition(Vec2(0, 0));
    item.addChild(look);
}
} // namespace

RefPtr<MenuItemImage> MenuItemImage::create(Sprite* normal, Sprite* selected, Callback cb) {
    auto item = makeRef<MenuItemImage>();
    item->setNormalImage(normal);
    item->setSelectedImage(selected);
    item->setCallback(std::move(cb));
    return item;
}

RefPtr<MenuItemImage> MenuItemImage::createWithFrames(const std::string& normalFrame,
                                                      const std::string& selectedFrame, Callback cb) {
    auto normal = Sprite::createWithSpriteFrameName(normalFrame);
    auto selected = Sprite::createWithSpriteFrameName(selectedFrame);
    return create(normal.get(), selected.get(), std::move(cb));
}

RefPtr<MenuItemImage> MenuItemImage::createWithFiles(const std::string& normalFile,
                                                     const std::string& selectedFile, Callback cb) {
    auto normal = Sprite::create(normalFile);
    auto selected = Sprite::create(selectedFile);
    if (!normal)
        logWarning("MenuItemImage :: cannot load normal image %s", normalFile.c_str());
    if (!selected)
        logWarning("MenuItemImage :: cannot load selected image %s", selectedFile.c_str());
    return create(normal.get(), selected.get(), std::move(cb));
}

void MenuItemImage::setNormalImage(Sprite* s) {
    if (s == normal_)
        return;
    attachLook(*this, s, normal_);
    normal_ = s;
    setContentSize(s ? s->getContentSize() : Size());
    updateLook();
}

void MenuItemImage::setSelectedImage(Sprite* s) {
    if (s == selected_img_)
        return;
    attachLook(*this, s, selected_img_);
    selected_img_ = s;
    updateLook();
}

void MenuItemImage::selected() {
    MenuItem::selected();
    updateLook();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    updateLook();
}

const std::string& MenuItemImage::getNormalFrameName() const {
    static const std::string none;
    return normal_ ? normal_->getFrameName() : none;
}

void MenuItemImage::updateLook() {
    // Without a selected look the normal one stays up while pressed.
    const bool showSelected = selected_ && selected_img_;
    if (normal_)
        normal_->setVisible(!showSelected);
    if (selected_img_)
        selected_img_->setVisible(showSelected);
}

} // namespace engine
