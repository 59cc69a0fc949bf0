// Pickup hit test and delayed calls for the race.
#include "app/Helper.h"

bool Helper::pointIsInRect(const engine::Point& p, const engine::Rect& r) {
    return r.origin.x < p.x && p.x < r.origin.x + r.size.width && r.origin.y < p.y &&
           p.y < r.origin.y + r.size.height;
}

engine::RefPtr<engine::Action> Helper::actionWithTarget(engine::Node* target, std::function<void()> operation,
                                                        float seconds) {
    // The target only decides whose clock the caller runs the action on; the call itself
    // needs nothing from it.
    (void)target;
    return engine::Sequence::create(
        {engine::DelayTime::create(seconds), engine::CallFunc::create(std::move(operation))});
}
