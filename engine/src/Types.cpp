// Geometry helpers that are too long to sit inline in the header.
#include "engine/Types.h"

#include <algorithm>

namespace engine {

Rect AffineTransform::applyToRect(const Rect& r) const {
    const Vec2 corners[4] = {
        apply(Vec2(r.getMinX(), r.getMinY())),
        apply(Vec2(r.getMaxX(), r.getMinY())),
        apply(Vec2(r.getMinX(), r.getMaxY())),
        apply(Vec2(r.getMaxX(), r.getMaxY())),
    };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace engine
