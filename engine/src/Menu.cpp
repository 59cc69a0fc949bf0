// A menu: a size-less layer whose item children are laid out around its origin and which
// follows one finger at a time from the item it pressed to where it lifts.
#include <algorithm>

#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/Navigation.h"

namespace engine {

namespace {
// Lays out items around the menu's origin and turns one touch into a pressed look and, on lifting,
// an activation. touchBegan starts tracking, touchMoved passes the pressed look to the item now
// under the finger, and touchEnded or touchCancelled stops it; itemForTouch does the hit test for
// the first three. While tracking_ is set, selectedItem_ may be null because the finger has slid
// off. The later handlers look for it among the current children before calling it, since it may
// have left the menu in the meantime.
bool visibleUpToRoot(const Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    return true;
}
} // namespace

RefPtr<Menu> Menu::create() {
    return create(std::vector<MenuItem*>());
}

RefPtr<Menu> Menu::create(std::initializer_list<MenuItem*> items) {
    return create(std::vector<MenuItem*>(items));
}

RefPtr<Menu> Menu::create(const std::vector<MenuItem*>& items) {
    auto menu = makeRef<Menu>();
    menu->init();
    // Null entries are skipped, so a caller can pass an optional item without checking it.
    for (MenuItem* item : items)
        if (item)
            menu->addItem(item);
    return menu;
}

Menu::Menu() {
    touchEnabled_ = true;
    setContentSize(Size());
}

bool Menu::init() {
    if (!Layer::init())
        return false;
    // Layer::init has just given the menu the window's size, so it is set back to zero here.
    setContentSize(Size());
    const Size win = Director::getInstance()->getWinSize();
    setPosition(Vec2(win.width / 2, win.height / 2));
    touchEnabled_ = true;
    return true;
}

std::vector<MenuItem*> Menu::items() const {
    std::vector<MenuItem*> out;
    for (Node* child : getChildren())
        if (auto* item = dynamic_cast<MenuItem*>(child))
            out.push_back(item);
    return out;
}

void Menu::alignItemsVerticallyWithPadding(float padding) {
    const auto list = items();
    if (list.empty())
        return;
    // Padding goes between items only. Heights 40 and 20 with padding 10 total 70, so top starts
    // at 35 and the items are placed at y = 15 and y = -25. These are centres, which relies on the
    // anchor of (0.5, 0.5) that MenuItem sets. Hidden items take up room as well.
    float height = padding * float(list.size() - 1);
    for (MenuItem* item : list)
        height += item->getContentSize().height * item->getScaleY();
    float top = height / 2;
    for (MenuItem* item : list) {
        const float h = item->getContentSize().height * item->getScaleY();
        item->setPosition(Vec2(0, top - h / 2));
        top -= h + padding;
    }
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    const auto list = items();
    if (list.empty())
        return;
    float width = padding * float(list.size() - 1);
    for (MenuItem* item : list)
        width += item->getContentSize().width * item->getScaleX();
    // Runs left to right: widths 40 and 20 with padding 10 start at -35 and put the centres at x =
    // -15 and x = 25.
    float left = -width / 2;
    for (MenuItem* item : list) {
        const float w = item->getContentSize().width * item->getScaleX();
        item->setPosition(Vec2(left + w / 2, 0));
        left += w + padding;
    }
}

void Menu::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    // The children are drawn first so that the ring lies over them.
    Node::visit(renderer, parentToWorld);
    if (!visible_ || !Navigator::shared().isFocusShown())
        return;
    for (Node* child : getChildren()) {
        auto* item = dynamic_cast<MenuItem*>(child);
        if (!item || !item->isFocused() || !item->isVisible())
            continue;
        // visit receives the parent's transform, so the menu's own and then the item's are added
        // to bring the focus frame from item space to world space.
        const AffineTransform toWorld =
            parentToWorld.concat(nodeToParentTransform()).concat(item->nodeToParentTransform());
        drawFocusRing(renderer, toWorld.applyToRect(item->focusFrame()),
                      Director::getInstance()->getWinSize().height);
    }
}

MenuItem* Menu::itemForTouch(const Vec2& worldPoint) const {
    if (!visibleUpToRoot(this))
        return nullptr;
    // The item rectangles are in the menu's space, so the point is converted once for the whole
    // loop.
    const Vec2 local = convertToNodeSpace(worldPoint);
    const auto list = items();
    // Front-most (last drawn) first.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        MenuItem* item = *it;
        if (item->isVisible() && item->isEnabled() && item->rect().containsPoint(local))
            return item;
    }
    return nullptr;
}

bool Menu::touchBegan(const Touch& t) {
    // A second finger is refused while one is tracked, so it cannot take over the pressed item.
    if (tracking_ || !touchEnabled_ || !isRunning())
        return false;
    MenuItem* item = itemForTouch(t.getLocation());
    if (!item)
        return false;
    selectedItem_ = item;
    item->selected();
    tracking_ = true;
    return true;
}

void Menu::touchMoved(const Touch& t) {
    if (!tracking_)
        return;
    MenuItem* item = itemForTouch(t.getLocation());
    if (item == selectedItem_)
        return;
    const auto list = items();
    if (selectedItem_ && std::find(list.begin(), list.end(), selectedItem_) != list.end())
        selectedItem_->unselected();
    // A null item is stored too: tracking goes on, and sliding back onto an item presses it again.
    selectedItem_ = item;
    if (item)
        item->selected();
}

void Menu::touchEnded(const Touch& t) {
    if (!tracking_)
        return;
    // The tracking state is cleared before the callback can run, so a callback that reaches this
    // menu finds it idle.
    tracking_ = false;
    MenuItem* pressed = selectedItem_;
    selectedItem_ = nullptr;
    const auto list = items();
    if (!pressed || std::find(list.begin(), list.end(), pressed) == list.end())
        return;
    // The callback may replace the scene or take this menu apart: hold both until done.
    RefPtr<Menu> holdMenu(this);
    RefPtr<MenuItem> holdItem(pressed);
    // The pressed look is dropped wherever the finger lifts. The hit test that follows runs
    // afresh, so an item that was left, hidden or disabled since the last move is not activated.
    pressed->unselected();
    if (itemForTouch(t.getLocation()) == pressed)
        pressed->activate();
}

void Menu::touchCancelled(const Touch&) {
    if (!tracking_)
        return;
    tracking_ = false;
    const auto list = items();
    // Only the look is restored; a cancelled touch does not activate the item.
    if (selectedItem_ && std::find(list.begin(), list.end(), selectedItem_) != list.end())
        selectedItem_->unselected();
    selectedItem_ = nullptr;
}

} // namespace engine
