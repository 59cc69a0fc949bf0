// The windowed size is what is remembered: a full-screen or maximised window comes back
// as such, and leaving that state returns to the size the player had before.
#include "GameWindow.h"

#include <engine/Director.h>
#include <engine/Log.h>

#include "GLRenderer.h"

GameWindow::Opening GameWindow::opening(int width, int height, bool sizeAsked, bool fullscreenAsked,
                                        const WindowState& remembered, WindowSize usable) {
    Opening o;
    WindowSize want{width, height};
    if (!sizeAsked && remembered.hasSize())
        want = WindowSize{remembered.width, remembered.height};
    const WindowSize fitted = fitWindowSize(want, usable);
    if (fitted.width < want.width || fitted.height < want.height)
        engine::logWarning("desktop: a %dx%d window does not fit the screen's usable %dx%d; opening %dx%d",
                           want.width, want.height, usable.width, usable.height, fitted.width, fitted.height);
    else if (!(fitted == want))
        engine::logWarning(
            "desktop: a %dx%d window is smaller than the game's smallest, %dx%d; opening %dx%d", want.width,
            want.height, kMinWindowWidth, kMinWindowHeight, fitted.width, fitted.height);
    o.width = fitted.width;
    o.height = fitted.height;
    o.fullscreen = fullscreenAsked || (!sizeAsked && remembered.fullscreen);
    o.maximized = !sizeAsked && remembered.maximized;
    return o;
}

WindowSize GameWindow::usableArea() {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0)
        return WindowSize{};
    return WindowSize{r.w, r.h};
}

void GameWindow::attach(SDL_Window* window, const std::string& stateFile, const WindowState& remembered) {
    window_ = window;
    stateFile_ = stateFile;
    state_ = remembered;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    game_ = engine::Size(float(w), float(h));
    SDL_SetWindowMinimumSize(window, kMinWindowWidth, kMinWindowHeight);
    noteWindowedSize();
    dirty_ = true;
}

bool GameWindow::isFullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void GameWindow::noteWindowedSize() {
    if (!window_)
        return;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    state_.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    state_.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    if (state_.fullscreen || state_.maximized || (flags & SDL_WINDOW_MINIMIZED))
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w > 0 && h > 0) {
        state_.width = w;
        state_.height = h;
    }
}

void GameWindow::handle(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        changed_ = true; // the player (or the window manager for them) changed it
        noteWindowedSize();
        dirty_ = true;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
        noteWindowedSize();
        dirty_ = true;
        break;
    default:
        break;
    }
}

void GameWindow::toggleFullscreen() {
    if (!window_)
        return;
    const bool to = !isFullscreen();
    if (to)
        noteWindowedSize(); // the size to come back to
    const int windowedW = state_.width, windowedH = state_.height;
    if (SDL_SetWindowFullscreen(window_, to ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        engine::logWarning("desktop: cannot switch full screen %s: %s", to ? "on" : "off", SDL_GetError());
        return;
    }
    // Back to the size the player had, whether or not a window manager restores it.
    if (!to && windowedW > 0 && windowedH > 0 && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED))
        SDL_SetWindowSize(window_, windowedW, windowedH);
    engine::log("desktop: full screen %s", to ? "on" : "off");
    changed_ = true;
    noteWindowedSize();
    dirty_ = true;
}

void GameWindow::place(engine::GLRenderer& renderer) {
    if (!window_)
        return;
    // Asked every frame, not only on events: a size set in this frame is drawn right.
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (!dirty_ && frame_.window.width == float(w) && frame_.window.height == float(h) &&
        frame_.drawable.width == float(dw) && frame_.drawable.height == float(dh))
        return;
    dirty_ = false;
    frame_ = WindowFrame::fit(game_, engine::Size(float(w), float(h)), engine::Size(float(dw), float(dh)));
    // The director draws the game's points at this many pixels each; the renderer puts
    // that picture in the middle of the surface.
    engine::View::shared()->setPixelScale(frame_.picture.width / game_.width);
    renderer.setSurface(frame_.drawable, frame_.offset);
    engine::log("desktop: window %dx%d (%dx%d pixels), the game's picture %gx%g at %g,%g", w, h, dw, dh,
                frame_.picture.width, frame_.picture.height, frame_.offset.x, frame_.offset.y);
}

void GameWindow::save() {
    // Only what the player did to the window is remembered: a run that only opened it
    // (with whatever --size or --fullscreen said) leaves the last state as it was.
    if (stateFile_.empty() || !window_ || !changed_)
        return;
    noteWindowedSize();
    std::string error;
    if (!state_.save(stateFile_, error))
        engine::logWarning("desktop: the window's state is not kept: %s", error.c_str());
}
