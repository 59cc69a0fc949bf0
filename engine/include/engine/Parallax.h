// A node whose children move at their own fraction (ratio) of the node's absolute
// position: whenever that position changed since the last repositioning, each child goes
// to -P + ratio * P + offset (per component). P is the node's origin on the screen in the
// node's own units (the sum of the positions up the tree when nothing is scaled), so a
// ratio-0 child stays still on the screen in a scaled world too.
#pragma once
#include <vector>

#include "engine/Node.h"

namespace engine {

class ParallaxNode : public Node {
  public:
    struct Entry {
        Node* child;
        Vec2 ratio;
        Vec2 offset;
    };
    static RefPtr<ParallaxNode> create();
    using Node::addChild;
    void addChild(Node* child, int zOrder, const Vec2& ratio, const Vec2& offset);
    template <class T>
    void addChild(const RefPtr<T>& child, int zOrder, const Vec2& ratio, const Vec2& offset) {
        addChild(static_cast<Node*>(child.get()), zOrder, ratio, offset);
    }
    void removeChild(Node* child, bool cleanup = true) override;
    std::vector<Entry>& entries() { return entries_; }
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;
    // Repositions the children now if the absolute position changed (visit does it too).
    void updatePositions();
    // Forces the next updatePositions() to reposition even without movement.
    void invalidate() { havePrevious_ = false; }

  private:
    Vec2 absolutePosition() const;
    std::vector<Entry> entries_;
    Vec2 lastPosition_;
    bool havePrevious_ = false;
};

} // namespace engine
