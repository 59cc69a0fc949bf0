// The game's window over its life: the size it opens at (what --size asks for, else what
// the player left last time, kept within the screen), resizing and maximising with the
// game's picture letterboxed into it (WindowFrame), F11's full screen, and the state
// remembered for the next start (WindowState).
#pragma once
#include <SDL.h>

#include <string>

#include "WindowFrame.h"
#include "WindowState.h"

namespace engine {
class GLRenderer;
}

class GameWindow {
  public:
    struct Opening {
        int width = 0, height = 0;
        bool fullscreen = false, maximized = false;
    };
    // What to open: sizeAsked says whether the command line gave the size. Clamped to
    // the usable area of the screen the window opens on (0 x 0 when unknown).
    static Opening opening(int width, int height, bool sizeAsked, bool fullscreenAsked,
                           const WindowState& remembered, WindowSize usable);
    static WindowSize usableArea(); // of the first display; 0 x 0 when SDL cannot say

    // stateFile empty: nothing is remembered.
    void attach(SDL_Window* window, const std::string& stateFile, const WindowState& remembered);
    // Once a frame before drawing: places the picture again when the window changed size.
    void place(engine::GLRenderer& renderer);
    void handle(const SDL_WindowEvent& e);
    void toggleFullscreen();
    bool isFullscreen() const;
    // The game's size in points, fixed at start (the frame the game lays out in).
    const engine::Size& gameSize() const { return game_; }
    const WindowFrame& frame() const { return frame_; }
    // Writes the remembered state when the window was resized, maximised or switched
    // to or from full screen in this run; logs a warning when it cannot.
    void save();

  private:
    void noteWindowedSize();

    SDL_Window* window_ = nullptr;
    std::string stateFile_;
    WindowState state_;
    engine::Size game_;
    WindowFrame frame_;
    bool dirty_ = true;
    bool changed_ = false;
};
