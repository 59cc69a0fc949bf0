// A menu button without a look of its own: it knows whether it is pressed and what to
// call when it is activated, and draws the focus ring while keys have it.
#include "engine/Menu.h"
#include "engine/Navigation.h"

namespace engine {

MenuItem::MenuItem() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

MenuItem::~MenuItem() {
    if (focused_)
        Navigator::shared().forget(this);
}

void MenuItem::activate() {
    if (!enabled_ || !callback_)
        return;
    // A copy, because the callback may free the item (leaving the screen it belongs to).
    Callback callback = callback_;
    callback();
}

Rect MenuItem::focusFrame() const {
    return hasFocusFrame_ ? focusFrame_ : defaultFocusFrame();
}

Rect MenuItem::defaultFocusFrame() const {
    return Rect(0, 0, contentSize_.width, contentSize_.height);
}

} // namespace engine
