// The game in a window: SDL2 makes the window, the GL context, input and sound; the host
// runs the director at its animation interval, turns mouse and touch into touches and
// keys and controllers into menu keys and a driving finger (DesktopInput), pauses a race
// when the window loses the focus or is minimised, and draws the leaderboard dialogs.
// All behaviour stays in the engine and the game.
#pragma once
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "DesktopInput.h"
#include "DesktopOptions.h"
#include "FrameStats.h"
#include "GameWindow.h"
#include "InputScript.h"
#include "PointerInput.h"

namespace engine {
class GLRenderer;
}
class DesktopDialogs;
class HostSetup;
class HostTools;
class PlayerIdentity;

class DesktopHost {
  public:
    explicit DesktopHost(const DesktopOptions& options);
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Runs until the window closes, the game ends or --quit-after; the exit code.
    int run();

  private:
    bool openWindow(std::string& error);
    bool startGame(std::string& error);
    void handle(const SDL_Event& e);
    // A pointer at a window point (origin top-left): over the bars it begins nothing
    // (false).
    bool touch(int phase, int id, float x, float y);
    void touchGame(int phase, int id, const engine::Vec2& gamePoint);
    void focusChanged(bool away);
    bool writeScreenshot(const std::string& file, std::string& error);
    void shutdown();

    DesktopOptions options_;
    SDL_Window* window_ = nullptr;
    GameWindow gameWindow_;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<engine::GLRenderer> renderer_;
    std::unique_ptr<HostSetup> setup_; // the folders, sound, leaderboard, dialogs, browser
    std::shared_ptr<DesktopDialogs> dialogs_;
    PlayerIdentity* identity_ = nullptr;
    DesktopInput input_;
    std::shared_ptr<class HttpTransport> http_; // with --leaderboard URL
    InputScript script_;
    bool scripted_ = false;
    int windowW_ = 0, windowH_ = 0;
    pointer::Translator pointer_; // mouse and fingers
    bool focusAway_ = false, textInput_ = false, gameStarted_ = false;
    std::vector<std::string> pendingShots_;
    std::unique_ptr<HostTools> tools_; // replay recorder, demo autopilot, replay playback
    std::unique_ptr<FrameStats> frameStats_ = std::make_unique<FrameStats>();
};
