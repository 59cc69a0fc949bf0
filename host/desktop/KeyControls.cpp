// The key table lives here so that a new screen's buttons need one line, not new code.
#include "KeyControls.h"

#include <engine/Director.h>

#include <vector>

#include "SceneQuery.h"
#include "overlays/JoystickGeometry.h"

namespace {

struct KeyButtons {
    KeyControls::MenuKey key;
    std::vector<const char*> patterns; // in order of preference; parts of a normal frame name
};

const KeyButtons kTable[] = {
    {KeyControls::MenuKey::Pause, {"hud_btn_pause_normal.png"}},
    {KeyControls::MenuKey::Accept, {"_btn_accept_", "pause_btn_resume_", "main_menu_btn_selection_"}},
    // Cancel first: the scores board's arrows are "back" frames, its way out is "cancel",
    // and the garage's dialogs cancel before the garage itself is left.
    {KeyControls::MenuKey::Back, {"_btn_cancel_", "_btn_back_", "pause_btn_resume_"}},
};

void touchAt(int id, int phase, const engine::Vec2& p) {
    engine::Director* d = engine::Director::getInstance();
    const std::vector<int> ids{id};
    const std::vector<engine::Vec2> points{p};
    if (phase == 0)
        d->handleTouchesBegan(ids, points);
    else if (phase == 1)
        d->handleTouchesMoved(ids, points);
    else
        d->handleTouchesEnded(ids, points);
}

} // namespace

engine::Vec2 KeyControls::joystickPoint(int direction, const engine::Size& window) {
    // The middle of the strongest forward step (clear of the rounding at its top), and as
    // far below the centre for reverse.
    const JoystickGeometry joystick = JoystickGeometry::forWindow(window);
    const float travel = joystick.heightFor(drive::kStrongest) - joystick.centre;
    return engine::Vec2(joystick.x, joystick.centre + float(direction) * travel);
}

void KeyControls::setJoystick(int direction) {
    direction = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    if (direction == direction_)
        return;
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    if (direction == 0) {
        touchAt(kFingerId, 2, finger_);
    } else {
        if (direction_ == 0) {
            finger_ = joystickPoint(0, window);
            touchAt(kFingerId, 0, finger_);
        }
        finger_ = joystickPoint(direction, window);
        touchAt(kFingerId, 1, finger_);
    }
    direction_ = direction;
}

std::string KeyControls::buttonFor(MenuKey key) {
    const std::vector<MenuItemInfo> items = SceneQuery::menuItems();
    for (const KeyButtons& row : kTable) {
        if (row.key != key)
            continue;
        for (const char* pattern : row.patterns)
            for (const MenuItemInfo& item : items)
                if (item.frame.find(pattern) != std::string::npos)
                    return item.frame;
    }
    return std::string();
}

bool KeyControls::press(MenuKey key) {
    const std::string frame = buttonFor(key);
    if (frame.empty())
        return false;
    for (const MenuItemInfo& item : SceneQuery::menuItems()) {
        if (item.frame != frame)
            continue;
        const engine::Vec2 centre(item.rect.origin.x + item.rect.size.width / 2,
                                  item.rect.origin.y + item.rect.size.height / 2);
        touchAt(kTapId, 0, centre);
        touchAt(kTapId, 2, centre);
        return true;
    }
    return false;
}
