// The drawing surface the host made, as the director sees it.
#include "engine/Director.h"

namespace engine {

View* View::shared() {
    static View instance;
    return &instance;
}

void View::setFrameSize(float widthPoints, float heightPoints) {
    frame_ = Size(widthPoints, heightPoints);
}

} // namespace engine
