// Small helpers of the race: the strict point-in-rectangle test of the pickups, the
// delayed call on a node, and the uniform random number of the pickup sound and the praise.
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
    // u in [0, 1) from the C library's rand(): a non-negative 31-bit integer over 2^31.
    // Tests seed it with std::srand.
    static double uniformRandom();
};
