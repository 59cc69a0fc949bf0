// Letterbox arithmetic: one scale for both axes, the smaller of the two that would fill.
#include "WindowFrame.h"

#include <algorithm>
#include <cmath>

WindowFrame WindowFrame::fit(const engine::Size& game, const engine::Size& window,
                             const engine::Size& drawable) {
    WindowFrame f;
    f.game = game;
    f.window = window;
    f.drawable = drawable;
    if (game.width <= 0 || game.height <= 0 || drawable.width <= 0 || drawable.height <= 0)
        return f;
    f.scale = std::min(drawable.width / game.width, drawable.height / game.height);
    // Whole pixels, so the bars are even and the picture's edge is not blurred.
    f.picture = engine::Size(std::round(game.width * f.scale), std::round(game.height * f.scale));
    f.offset = engine::Vec2(std::floor((drawable.width - f.picture.width) / 2),
                            std::floor((drawable.height - f.picture.height) / 2));
    return f;
}

engine::Vec2 WindowFrame::toGame(float windowX, float windowY, bool* inside) const {
    const float px = window.width > 0 ? windowX * drawable.width / window.width : windowX;
    const float pyDown = window.height > 0 ? windowY * drawable.height / window.height : windowY;
    const float py = drawable.height - pyDown; // pixels from the bottom
    const engine::Vec2 p((px - offset.x) / scale, (py - offset.y) / scale);
    if (inside)
        *inside = p.x >= 0 && p.y >= 0 && p.x <= game.width && p.y <= game.height;
    return p;
}

engine::Vec2 WindowFrame::toWindow(const engine::Vec2& g) const {
    const float px = offset.x + g.x * scale;
    const float py = drawable.height - (offset.y + g.y * scale);
    const float toPointsX = drawable.width > 0 ? window.width / drawable.width : 1;
    const float toPointsY = drawable.height > 0 ? window.height / drawable.height : 1;
    return engine::Vec2(px * toPointsX, py * toPointsY);
}

WindowSize fitWindowSize(WindowSize requested, WindowSize usable) {
    double w = std::max(requested.width, 1), h = std::max(requested.height, 1);
    // Too small: grow it, shape kept, until it is at least the smallest window both ways.
    const double grow = std::max({1.0, kMinWindowWidth / w, kMinWindowHeight / h});
    w *= grow;
    h *= grow;
    // Too big for the screen: shrink it, shape kept, to fit the usable area.
    if (usable.width > 0 && usable.height > 0) {
        const double shrink = std::min({1.0, usable.width / w, usable.height / h});
        w *= shrink;
        h *= shrink;
    }
    WindowSize out;
    out.width = int(std::floor(w + 1e-6));
    out.height = int(std::floor(h + 1e-6));
    // A screen smaller than the smallest window still gets the smallest window.
    out.width =
        std::max(out.width, usable.width > 0 ? std::min(kMinWindowWidth, usable.width) : kMinWindowWidth);
    out.height = std::max(out.height,
                          usable.height > 0 ? std::min(kMinWindowHeight, usable.height) : kMinWindowHeight);
    return out;
}
