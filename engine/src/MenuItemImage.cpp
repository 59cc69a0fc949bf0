// A button made of two sprites, both children of the item at its origin; the item is the
// size of the normal look and shows the selected look while pressed.
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Texture.h"

namespace engine {

namespace {
// Keeps up to two sprites as children of a button and shows one of them according to the pressed
// state. The setters swap a sprite through attachLook, which removes the old one before adding the
// new, and then call updateLook to set visibility. The normal sprite alone decides the button's
// size. It also decides the default focus frame, which is the box around its opaque texels, kept
// in opaque_ together with the sprite it was measured from.
void attachLook(MenuItemImage& item, Sprite* look, Sprite* previous) {
    if (previous)
        item.removeChild(previous, true);
    if (!look)
        return;
    look->setAnchorPoint(Vec2(0, 0));
    look->setPosition(Vec2(0, 0));
    item.addChild(look);
}
} // namespace

RefPtr<MenuItemImage> MenuItemImage::create(Sprite* normal, Sprite* selected, Callback cb) {
    auto item = makeRef<MenuItemImage>();
    item->setNormalImage(normal);
    item->setSelectedImage(selected);
    item->setCallback(std::move(cb));
    return item;
}

RefPtr<MenuItemImage> MenuItemImage::createWithFrames(const std::string& normalFrame,
                                                      const std::string& selectedFrame, Callback cb) {
    auto normal = Sprite::createWithSpriteFrameName(normalFrame);
    auto selected = Sprite::createWithSpriteFrameName(selectedFrame);
    // The local references keep both sprites alive until create has added them as children.
    return create(normal.get(), selected.get(), std::move(cb));
}

RefPtr<MenuItemImage> MenuItemImage::createWithFiles(const std::string& normalFile,
                                                     const std::string& selectedFile, Callback cb) {
    auto normal = Sprite::create(normalFile);
    auto selected = Sprite::create(selectedFile);
    // A missing image is only logged: the button is still made and works without that look.
    if (!normal)
        logWarning("MenuItemImage :: cannot load normal image %s", normalFile.c_str());
    if (!selected)
        logWarning("MenuItemImage :: cannot load selected image %s", selectedFile.c_str());
    return create(normal.get(), selected.get(), std::move(cb));
}

void MenuItemImage::setNormalImage(Sprite* s) {
    // Without this return, setting the same sprite again would remove it from the item, which
    // could free it, before adding it back.
    if (s == normal_)
        return;
    attachLook(*this, s, normal_);
    normal_ = s;
    // The item takes the sprite's size, or zero when the look is taken away.
    setContentSize(s ? s->getContentSize() : Size());
    updateLook();
}

void MenuItemImage::setSelectedImage(Sprite* s) {
    if (s == selected_img_)
        return;
    attachLook(*this, s, selected_img_);
    selected_img_ = s;
    updateLook();
}

void MenuItemImage::selected() {
    // The base call comes first so that updateLook sees the new pressed state.
    MenuItem::selected();
    updateLook();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    updateLook();
}

const std::string& MenuItemImage::getNormalFrameName() const {
    // The method returns a reference, so the empty name must outlive the call.
    static const std::string none;
    return normal_ ? normal_->getFrameName() : none;
}

Rect MenuItemImage::defaultFocusFrame() const {
    const Rect whole(0, 0, contentSize_.width, contentSize_.height);
    Texture2D* texture = normal_ ? normal_->getTexture() : nullptr;
    // Measuring needs the texture's pixels in memory. This fallback is not stored, so a later call
    // tries again.
    if (!texture || texture->pixels().empty())
        return whole;
    // The scan visits every texel of the frame, so its result is reused while normal_ is the same
    // sprite.
    if (opaqueOf_ == normal_)
        return opaque_;
    // The quad in the item's space with its texture coordinates; each opaque texel found
    // inside it is mapped back to the item's space through the quad's two edge vectors.
    Vertex q[4];
    normal_->buildQuad(normal_->nodeToParentTransform(), q);
    const float w = float(texture->getPixelsWide()), h = float(texture->getPixelsHigh());
    const float du1 = q[1].u - q[0].u, dv1 = q[1].v - q[0].v; // along bl -> br
    const float du2 = q[2].u - q[0].u, dv2 = q[2].v - q[0].v; // along bl -> tl
    // The determinant serves to solve (u, v) = s * edge1 + t * edge2 for s and t, the fractions
    // along the bottom and left edges. With edges (0.5, 0) and (0, -0.5) it is -0.25, and a texel
    // corner offset by (0.25, -0.25) from the bottom left gives s = t = 0.5. Using both edge
    // vectors also covers frames stored turned in the texture.
    const float det = du1 * dv2 - du2 * dv1;
    if (det == 0)
        return whole;
    const float uMin = std::min({q[0].u, q[1].u, q[2].u, q[3].u}),
                uMax = std::max({q[0].u, q[1].u, q[2].u, q[3].u});
    const float vMin = std::min({q[0].v, q[1].v, q[2].v, q[3].v}),
                vMax = std::max({q[0].v, q[1].v, q[2].v, q[3].v});
    // The range is rounded outwards to whole texels and clamped to the image: with w = 64, u from
    // 0.26 to 0.74 scans columns 16 to 47.
    const int x0 = std::max(0, int(uMin * w)), x1 = std::min(int(w), int(std::ceil(uMax * w)));
    const int y0 = std::max(0, int(vMin * h)), y1 = std::min(int(h), int(std::ceil(vMax * h)));
    // The minimums start above 1 and the maximums below 0, so they stay crossed if no texel
    // passes, which is tested after the loop.
    float sMin = 2, sMax = -1, tMin = 2, tMax = -1;
    const std::vector<uint8_t>& px = texture->pixels();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Alpha is the last of a texel's four bytes. Values below 64, about a quarter, count
            // as clear, so faint edges do not widen the frame.
            if (px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] < 64)
                continue;
            for (int corner = 0; corner < 4; ++corner) { // the texel's four corners
                const float u = (float(x) + float(corner & 1)) / w - q[0].u;
                const float v = (float(y) + float(corner >> 1)) / h - q[0].v;
                const float sq = (u * dv2 - v * du2) / det, tq = (du1 * v - dv1 * u) / det;
                sMin = std::min(sMin, sq);
                sMax = std::max(sMax, sq);
                tMin = std::min(tMin, tq);
                tMax = std::max(tMax, tq);
            }
        }
    // Set before the test for an empty result, so a blank image is not scanned again on each call.
    opaqueOf_ = normal_;
    if (sMax < sMin || tMax < tMin) {
        opaque_ = whole;
        return opaque_;
    }
    // Texels on the border can reach past the quad because the range was rounded outwards, so the
    // fractions are cut back to 0..1.
    sMin = std::max(0.0f, sMin), sMax = std::min(1.0f, sMax), tMin = std::max(0.0f, tMin),
    tMax = std::min(1.0f, tMax);
    const Vec2 a(q[0].x, q[0].y), e1(q[1].x - q[0].x, q[1].y - q[0].y), e2(q[2].x - q[0].x, q[2].y - q[0].y);
    const Vec2 c0 = a + e1 * sMin + e2 * tMin, c1 = a + e1 * sMax + e2 * tMax;
    // In a flipped sprite an edge vector can run backwards and swap c0 and c1, so the minimum and
    // the absolute difference keep the origin at the lower left and the size positive.
    opaque_ =
        Rect(std::min(c0.x, c1.x), std::min(c0.y, c1.y), std::fabs(c1.x - c0.x), std::fabs(c1.y - c0.y));
    return opaque_;
}

void MenuItemImage::updateLook() {
    // Without a selected look the normal one stays up while pressed.
    const bool showSelected = selected_ && selected_img_;
    if (normal_)
        normal_->setVisible(!showSelected);
    if (selected_img_)
        selected_img_->setVisible(showSelected);
}

} // namespace engine
