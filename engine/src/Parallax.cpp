// The parallax node: children follow the node's absolute position at their own ratio, so
// far scenery drifts slowly while the node (the camera's world) moves.
#include "engine/Parallax.h"

#include <algorithm>

namespace engine {

RefPtr<ParallaxNode> ParallaxNode::create() {
    return makeRef<ParallaxNode>();
}

void ParallaxNode::addChild(Node* child, int zOrder, const Vec2& ratio, const Vec2& offset) {
    if (!child || child->getParent()) {
        Node::addChild(child, zOrder, kInvalidTag); // logs the refusal
        return;
    }
    entries_.push_back(Entry{child, ratio, offset});
    const Vec2 p = absolutePosition();
    child->setPosition(Vec2(-p.x + ratio.x * p.x + offset.x, -p.y + ratio.y * p.y + offset.y));
    Node::addChild(child, zOrder, kInvalidTag);
}

void ParallaxNode::removeChild(Node* child, bool cleanup) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [child](const Entry& e) { return e.child == child; }),
                   entries_.end());
    Node::removeChild(child, cleanup);
}

Vec2 ParallaxNode::absolutePosition() const {
    // Where this node's origin is on the screen, in this node's own units: in a world
    // scaled to fit the window, a child placed at -P + ratio * P + offset then sits at
    // ratio * (origin on screen) + offset (scaled) on the screen, so ratio 0 holds it still
    // there. Unscaled, it is the sum of this node's and its ancestors' positions.
    const AffineTransform toWorld = nodeToWorldTransform();
    const float sx = toWorld.a != 0 ? toWorld.a : 1, sy = toWorld.d != 0 ? toWorld.d : 1;
    return Vec2(toWorld.tx / sx, toWorld.ty / sy);
}

void ParallaxNode::updatePositions() {
    const Vec2 p = absolutePosition();
    if (havePrevious_ && p == lastPosition_)
        return;
    for (const Entry& e : entries_)
        e.child->setPosition(Vec2(-p.x + e.ratio.x * p.x + e.offset.x, -p.y + e.ratio.y * p.y + e.offset.y));
    lastPosition_ = p;
    havePrevious_ = true;
}

void ParallaxNode::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    updatePositions();
    Node::visit(renderer, parentToWorld);
}

} // namespace engine
