// A menu button without a look of its own: it knows whether it is pressed and what to
// call when it is activated.
#include "engine/Menu.h"

namespace engine {

MenuItem::MenuItem() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

void MenuItem::activate() {
    if (!enabled_ || !callback_)
        return;
    // A copy, because the callback may free the item (leaving the screen it belongs to).
    Callback callback = callback_;
    callback();
}

} // namespace engine
