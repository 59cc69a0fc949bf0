// Pickup hit test, delayed calls and the uniform random number for the race.
#include "app/Helper.h"

#include <cstdlib>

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

double Helper::uniformRandom() {
    // In double so that the largest draw stays below 1.
    return static_cast<double>(std::rand() & 0x7fffffff) / 2147483648.0;
}
