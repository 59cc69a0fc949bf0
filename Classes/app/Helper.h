// Small helpers of the race: the strict point-in-rectangle test of the pickups and the
// delayed call on a node.
#pragma once
#include <engine/Engine.h>

#include <functional>

class Helper {
  public:
    // True when the point lies strictly inside: a point on the border is outside.
    static bool pointIsInRect(const engine::Point& p, const engine::Rect& r);
    // Waits `seconds` on target's clock, then calls operation.
    static engine::RefPtr<engine::Action> actionWithTarget(engine::Node* target,
                                                           std::function<void()> operation, float seconds);
};
