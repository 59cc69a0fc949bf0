// The game in a browser page: SDL2's emscripten backend gives the canvas, the WebGL 1
// context and the input events; the host runs whole game frames of the director's interval
// on the page's animation frames, turns touches (several fingers), the mouse and the keys
// into the game's touches (keys and controllers as on the desktop), reports a hidden tab as going to the
// background, and draws the leaderboard dialogs with the engine. All behaviour stays in the engine and the
// game.
#pragma once
#include <SDL.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "DesktopInput.h"
#include "FrameClock.h"
#include "PointerInput.h"

namespace engine {
class GLRenderer;
}
class DesktopDialogs;
class HostSetup;
class HostTools;
class PlayerIdentity;

class WebHost {
  public:
    struct Settings {
        std::string resources = "/res"; // the packed resources' mount point
        std::string dataDir = "/data";  // IndexedDB-backed: the saved game and the identity
        std::string leaderboard;        // the service's base URL; "" is the page's own origin
    };

    explicit WebHost(const Settings& settings);
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // One animation frame of the page: events, then the game frames that are due, drawn.
    // Until the page is in landscape the game waits (the page shows a rotate hint).
    void animationFrame();
    // Text the page's name field took (a phone's keyboard); for the name panel only.
    void typeText(const std::string& utf8);
    // The tab was hidden (true: a race pauses, frames stop) or shown again.
    void background(bool goingAway);

    bool started() const { return gameStarted_; }
    int width() const { return windowW_; }
    int height() const { return windowH_; }

    // The headless host's state line, plus "dialog": the open leaderboard panel (its kind,
    // message, typed name and buttons in window points) or null.
    std::string stateLine() const;

    // Main-thread milliseconds of the recent game frames (simulation plus drawing).
    const std::vector<double>& frameTimes() const { return frameTimes_; }
    double firstFrameAt() const { return firstFrameAt_; } // page time, ms; 0 before it
    long frames() const { return frames_; }

  private:
    bool startGame(int width, int height, std::string& error);
    void handle(const SDL_Event& e);
    void touchGame(int phase, int id, const engine::Vec2& p);
    void recordFrameTime(double ms);

    Settings settings_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<engine::GLRenderer> renderer_;
    std::unique_ptr<HostSetup> setup_;
    std::unique_ptr<HostTools> tools_; // the replay recorder: new bests go out with their race
    std::shared_ptr<DesktopDialogs> dialogs_;
    PlayerIdentity* identity_ = nullptr;
    std::unique_ptr<FrameClock> clock_;
    DesktopInput input_; // keys and game controllers, as on the desktop
    int windowW_ = 0, windowH_ = 0;
    bool gameStarted_ = false, failed_ = false, backgrounded_ = false;
    bool textInput_ = false;
    pointer::Translator pointer_; // mouse and fingers
    double lastTime_ = 0, firstFrameAt_ = 0;
    long frames_ = 0;
    std::vector<double> frameTimes_;
    size_t nextFrameTime_ = 0;
};
