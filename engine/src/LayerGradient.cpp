// A layer shaded from a start colour to an end colour along a direction. Each corner gets
// the colour of its place along the direction, scaled so that the corners furthest back
// and furthest forward show the two colours exactly.
#include <cmath>

#include "engine/Layer.h"
#include "engine/Renderer.h"

namespace engine {

RefPtr<LayerGradient> LayerGradient::create(const Color4B& start, const Color4B& end) {
    return create(start, end, Vec2(0, -1));
}

RefPtr<LayerGradient> LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& direction) {
    auto layer = makeRef<LayerGradient>();
    layer->initWithColors(start, end, direction);
    return layer;
}

bool LayerGradient::initWithColors(const Color4B& start, const Color4B& end, const Vec2& direction) {
    if (!initWithColor(Color4B(start.r, start.g, start.b, 255)))
        return false;
    start_ = start;
    end_ = end;
    direction_ = direction;
    return true;
}

namespace {

// Blends two colours (fraction f of the way to `to`) and premultiplies by the alpha
// scaled by the layer's opacity.
Color4B mixPremultiplied(const Color4B& from, const Color4B& to, float f, float opacity) {
    auto lerp = [f](uint8_t a, uint8_t b) { return float(a) + (float(b) - float(a)) * f; };
    const float alpha = lerp(from.a, to.a) / 255.0f * opacity;
    auto channel = [alpha](float v) { return uint8_t(std::lround(v * alpha)); };
    return Color4B(channel(lerp(from.r, to.r)), channel(lerp(from.g, to.g)), channel(lerp(from.b, to.b)),
                   uint8_t(std::lround(alpha * 255)));
}

} // namespace

void LayerGradient::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    const float opacity = opacity_ / 255.0f;
    if (opacity <= 0 || (start_.a == 0 && end_.a == 0))
        return;
    const float w = contentSize_.width, h = contentSize_.height;
    // Corners in strip order, as (-1/1, -1/1) for the projection and as node points.
    const Vec2 unit[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const Vec2 local[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    const float reach = std::fabs(direction_.x) + std::fabs(direction_.y);
    Vertex strip[4];
    for (int i = 0; i < 4; ++i) {
        float f = 0;
        if (reach > 0)
            f = ((unit[i].x * direction_.x + unit[i].y * direction_.y) / reach + 1) / 2;
        const Vec2 p = nodeToWorld.apply(local[i]);
        strip[i] = Vertex{p.x, p.y, 0, 0, mixPremultiplied(start_, end_, f, opacity)};
    }
    renderer.drawTriangleStrip(nullptr, blend_, strip, 4);
}

} // namespace engine
