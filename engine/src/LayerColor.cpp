// A layer that fills its rectangle with one colour (its colour and opacity) under its
// children, as one untextured strip.
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Renderer.h"

namespace engine {

// Fills a rectangle with a single colour, kept as color_ and opacity_ and combined again on each
// draw. Both create functions and init lead to the initWithColor that takes a size, and the
// shorter forms fill in the window's size for it.
RefPtr<LayerColor> LayerColor::create(const Color4B& colour) {
    auto layer = makeRef<LayerColor>();
    layer->initWithColor(colour);
    return layer;
}

RefPtr<LayerColor> LayerColor::create(const Color4B& colour, float width, float height) {
    auto layer = makeRef<LayerColor>();
    layer->initWithColor(colour, width, height);
    return layer;
}

LayerColor::LayerColor() = default;

bool LayerColor::init() {
    // Starts fully transparent, so draw does nothing until the opacity is raised.
    return initWithColor(Color4B(0, 0, 0, 0));
}

bool LayerColor::initWithColor(const Color4B& colour) {
    const Size win = Director::getInstance()->getWinSize();
    return initWithColor(colour, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& colour, float width, float height) {
    // The call must name Layer: a plain init() would reach LayerColor::init, which calls back into
    // this method without end. It must also come before setContentSize, because Layer::init sets
    // the window's size.
    if (!Layer::init())
        return false;
    setContentSize(Size(width, height));
    color_ = Color3B(colour.r, colour.g, colour.b);
    opacity_ = colour.a;
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (opacity_ == 0)
        return;
    const float alpha = opacity_ / 255.0f;
    // The channels are multiplied by the opacity and rounded: 200 at opacity 128 becomes 100.
    const Color4B c(uint8_t(color_.r * alpha + 0.5f), uint8_t(color_.g * alpha + 0.5f),
                    uint8_t(color_.b * alpha + 0.5f), opacity_);
    const float w = contentSize_.width, h = contentSize_.height;
    // Strip order is two corners along the bottom, then two along the top. Going round the edge
    // instead would make the two triangles overlap and leave a gap.
    const Vec2 corners[4] = {nodeToWorld.apply(Vec2(0, 0)), nodeToWorld.apply(Vec2(w, 0)),
                             nodeToWorld.apply(Vec2(0, h)), nodeToWorld.apply(Vec2(w, h))};
    Vertex strip[4];
    for (int i = 0; i < 4; ++i)
        strip[i] = Vertex{corners[i].x, corners[i].y, 0, 0, c};
    renderer.drawTriangleStrip(nullptr, blend_, strip, 4);
}

} // namespace engine
