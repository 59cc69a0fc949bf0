// Parallax layer whose tiles can be moved on along their row.
#include "terrain/ParallaxNodeExtras.h"

engine::RefPtr<ParallaxNodeExtras> ParallaxNodeExtras::create() {
    return engine::makeRef<ParallaxNodeExtras>();
}

void ParallaxNodeExtras::incrementOffset(const engine::Point& offset, engine::Node* child) {
    for (Entry& entry : entries()) {
        if (entry.child == child) {
            entry.offset += offset;
            return;
        }
    }
}
