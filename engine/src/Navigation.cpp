// Focus movement: arrows go to the nearest item whose centre lies that way (distance along
// the arrow plus twice the offset across it, so an item in line beats a closer one off to
// the side); with none that way they wrap round to the far end of the same column or row.
// Tab order is reading order, wrapping at both ends.
#include "engine/Navigation.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"

namespace engine {

namespace {

// Draw order: children below zero, the node, then the others; the last one found is in front.
void findFront(Node* node, Layer*& front) {
    if (!node->isVisible())
        return;
    const std::vector<Node*>& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i)
        findFront(children[i], front);
    if (auto* layer = dynamic_cast<Layer*>(node); layer && layer->isNavigationEnabled() && layer->isRunning())
        front = layer;
    for (; i < children.size(); ++i)
        findFront(children[i], front);
}

Vec2 centre(const Rect& r) {
    return Vec2(r.getMidX(), r.getMidY());
}

// The arrow's direction on screen (y up).
Vec2 direction(NavKey key) {
    switch (key) {
    case NavKey::Up:
        return Vec2(0, 1);
    case NavKey::Down:
        return Vec2(0, -1);
    case NavKey::Left:
        return Vec2(-1, 0);
    default:
        return Vec2(1, 0);
    }
}

bool isArrow(NavKey key) {
    return key == NavKey::Up || key == NavKey::Down || key == NavKey::Left || key == NavKey::Right;
}

// Two frames share a column (for up and down) or a row (for left and right) when they
// overlap across the arrow.
bool inLine(const Rect& a, const Rect& b, const Vec2& d) {
    if (d.x == 0)
        return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX();
    return a.getMinY() < b.getMaxY() && b.getMinY() < a.getMaxY();
}

void pushQuadStrip(Renderer& renderer, const Rect& outer, const Rect& inner, const Color4B& colour) {
    // A closed ring: outer and inner corners in turn, round and back to the start.
    const Vec2 o[4] = {{outer.getMinX(), outer.getMinY()},
                       {outer.getMaxX(), outer.getMinY()},
                       {outer.getMaxX(), outer.getMaxY()},
                       {outer.getMinX(), outer.getMaxY()}};
    const Vec2 n[4] = {{inner.getMinX(), inner.getMinY()},
                       {inner.getMaxX(), inner.getMinY()},
                       {inner.getMaxX(), inner.getMaxY()},
                       {inner.getMinX(), inner.getMaxY()}};
    Vertex strip[10];
    for (int i = 0; i <= 4; ++i) {
        const int k = i % 4;
        strip[2 * i] = Vertex{o[k].x, o[k].y, 0, 0, colour};
        strip[2 * i + 1] = Vertex{n[k].x, n[k].y, 0, 0, colour};
    }
    renderer.drawTriangleStrip(nullptr, kBlendDefault, strip, 10);
}

Rect grown(const Rect& r, float by) {
    return Rect(r.origin.x - by, r.origin.y - by, r.size.width + 2 * by, r.size.height + 2 * by);
}

} // namespace

Navigator& Navigator::shared() {
    static Navigator navigator;
    return navigator;
}

Layer* Navigator::frontLayer() const {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || dynamic_cast<TransitionFade*>(scene) || Director::getInstance()->getNextScene())
        return nullptr;
    Layer* front = nullptr;
    findFront(scene, front);
    return front;
}

Rect Navigator::screenRect(const MenuItem* item) {
    const Node* parent = item->getParent();
    const AffineTransform toWorld = parent ? parent->nodeToWorldTransform() : AffineTransform::identity();
    return toWorld.concat(item->nodeToParentTransform()).applyToRect(item->focusFrame());
}

void Navigator::sortInReadingOrder(std::vector<MenuItem*>& items) {
    struct Placed {
        MenuItem* item;
        Rect rect;
    };
    std::vector<Placed> placed;
    placed.reserve(items.size());
    for (MenuItem* item : items)
        placed.push_back({item, screenRect(item)});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.getMidY() > b.rect.getMidY(); });
    // Rows: each item joins the row above while its centre is within half a height of the
    // row's first item.
    size_t start = 0;
    for (size_t i = 1; i <= placed.size(); ++i) {
        const bool newRow = i == placed.size() ||
                            placed[start].rect.getMidY() - placed[i].rect.getMidY() >
                                0.5f * std::min(placed[start].rect.size.height, placed[i].rect.size.height);
        if (!newRow)
            continue;
        std::stable_sort(
            placed.begin() + long(start), placed.begin() + long(i),
            [](const Placed& a, const Placed& b) { return a.rect.getMidX() < b.rect.getMidX(); });
        start = i;
    }
    for (size_t i = 0; i < placed.size(); ++i)
        items[i] = placed[i].item;
}

void Navigator::setFocusShown(bool shown) {
    shown_ = shown;
    if (!shown)
        focus(nullptr); // the next key starts again from the screen's default
}

void Navigator::focus(MenuItem* item) {
    if (focused_ == item)
        return;
    if (focused_)
        focused_->setFocused(false);
    focused_ = item;
    if (item)
        item->setFocused(true);
}

void Navigator::forget(const MenuItem* item) {
    if (focused_ == item)
        focused_ = nullptr;
}

void Navigator::reset() {
    focus(nullptr);
    shown_ = false;
    items_.clear();
}

void Navigator::update() {
    if (!shown_)
        return;
    Layer* front = frontLayer();
    if (!front)
        return;
    items_.clear();
    front->navigationItems(items_);
    if (std::find(items_.begin(), items_.end(), focused_) != items_.end())
        return;
    focus(front->defaultNavigationItem(items_));
}

MenuItem* Navigator::step(NavKey key, const std::vector<MenuItem*>& items) const {
    const auto at = std::find(items.begin(), items.end(), focused_);
    if (at == items.end())
        return nullptr;
    if (key == NavKey::Next || key == NavKey::Previous) {
        std::vector<MenuItem*> ordered = items;
        sortInReadingOrder(ordered);
        const auto i = size_t(std::find(ordered.begin(), ordered.end(), focused_) - ordered.begin());
        const size_t n = ordered.size();
        return ordered[key == NavKey::Next ? (i + 1) % n : (i + n - 1) % n];
    }
    const Vec2 d = direction(key);
    const Rect fromRect = screenRect(focused_);
    const Vec2 from = centre(fromRect);
    MenuItem* best = nullptr;
    float bestScore = 0;
    for (MenuItem* item : items) {
        if (item == focused_)
            continue;
        const Vec2 delta = centre(screenRect(item)) - from;
        const float along = delta.x * d.x + delta.y * d.y;
        if (along < 1)
            continue;
        const float across = std::fabs(delta.x * d.y - delta.y * d.x);
        const float score = along + 2 * across;
        if (!best || score < bestScore) {
            best = item;
            bestScore = score;
        }
    }
    if (best)
        return best;
    // Nothing that way: round to the far end of the same column or row.
    float farthest = 0;
    for (MenuItem* item : items) {
        const Rect r = screenRect(item);
        if (item == focused_ || !inLine(fromRect, r, d))
            continue;
        const Vec2 delta = centre(r) - from;
        const float back = -(delta.x * d.x + delta.y * d.y);
        if (back > farthest) {
            best = item;
            farthest = back;
        }
    }
    return best;
}

void Navigator::press(MenuItem* item) {
    // What a tap does: the pressed look comes and goes, then the action runs. The action
    // may free the item and its screen, so both are held until it returns.
    RefPtr<MenuItem> hold(item);
    item->selected();
    item->unselected();
    item->activate();
}

bool Navigator::handleKey(NavKey key) {
    shown_ = true;
    RefPtr<Layer> front(frontLayer());
    if (!front)
        return false;
    if (front->navigationKey(key))
        return true;
    std::vector<MenuItem*> items;
    front->navigationItems(items);
    if (items.empty())
        return false;
    if (std::find(items.begin(), items.end(), focused_) == items.end()) {
        // The first key after the mouse or a new screen shows where the focus is.
        focus(front->defaultNavigationItem(items));
        return focused_ != nullptr;
    }
    if (key == NavKey::Activate) {
        press(focused_);
        return true;
    }
    if (isArrow(key) || key == NavKey::Next || key == NavKey::Previous) {
        if (MenuItem* next = step(key, items))
            focus(next);
        return true;
    }
    return false;
}

void drawFocusRing(Renderer& renderer, const Rect& frame, float windowHeight) {
    const float t = std::max(1.5f, windowHeight / 200);
    const Rect band = grown(frame, t);
    pushQuadStrip(renderer, grown(band, 3 * t), grown(band, -t), Color4B(35, 48, 74, 255));
    pushQuadStrip(renderer, grown(band, 2 * t), band, Color4B(255, 212, 59, 255));
}

} // namespace engine
