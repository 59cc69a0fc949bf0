// Where the game's picture goes in a window of any size. The game keeps the size in points
// it started with (its layout and physics were chosen for it); a window resized, maximised
// or made full screen shows that picture scaled to fit, centred, with black bars on the
// two sides that are left over. Also the bounds a requested window size is kept within.
#pragma once
#include <engine/Types.h>

struct WindowFrame {
    engine::Size game;     // the game's picture, in points
    engine::Size window;   // the window, in points (mouse coordinates)
    engine::Size drawable; // the window, in pixels
    float scale = 1;       // pixels per game point
    engine::Vec2 offset;   // the picture's bottom-left corner, in pixels from the bottom-left
    engine::Size picture;  // the picture, in pixels

    static WindowFrame fit(const engine::Size& game, const engine::Size& window,
                           const engine::Size& drawable);

    // A window point (origin top-left, y down, as SDL gives the mouse) as a game point
    // (origin bottom-left, y up); inside is false over the bars.
    engine::Vec2 toGame(float windowX, float windowY, bool* inside = nullptr) const;
    // The other way, for scripted clicks given in game points.
    engine::Vec2 toWindow(const engine::Vec2& gamePoint) const;
};

// The smallest window the game is played in: the smallest profile.
constexpr int kMinWindowWidth = 320;
constexpr int kMinWindowHeight = 240;

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize& o) const { return width == o.width && height == o.height; }
};

// A requested size kept within the screen's usable area (panels and docks left out) and
// no smaller than the smallest window, keeping its shape where it has to shrink. A usable
// area of 0 x 0 (unknown) leaves the top unbounded.
WindowSize fitWindowSize(WindowSize requested, WindowSize usable);
