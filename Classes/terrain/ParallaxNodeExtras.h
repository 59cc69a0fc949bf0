// The race's parallax layer: a parallax node whose children's offsets can be moved on,
// so a tile that scrolled off the left edge reappears at the right end of its row.
#pragma once
#include <engine/Parallax.h>

class ParallaxNodeExtras : public engine::ParallaxNode {
  public:
    static engine::RefPtr<ParallaxNodeExtras> create();
    // Adds offset to the entry of child (first match); nothing when child is not here.
    void incrementOffset(const engine::Point& offset, engine::Node* child);
};
