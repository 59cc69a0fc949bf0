// The game in a window: SDL2 makes the window, the GL context, input and sound; the host
// runs the director at its animation interval, turns mouse, touch, keys and controllers
// into touches, reports minimising as going to the background, and draws the
// leaderboard dialogs. All behaviour stays in the engine and the game.
#pragma once
#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DesktopOptions.h"
#include "InputScript.h"
#include "KeyControls.h"

namespace engine {
class GLRenderer;
}
class DesktopDialogs;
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
    void handleKey(const SDL_KeyboardEvent& key);
    void handleController(const SDL_Event& e);
    void updateJoystick();
    void touch(int phase, int id, float x, float y);
    void background(bool goingAway);
    bool writeScreenshot(const std::string& file, std::string& error);
    void shutdown();

    DesktopOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<engine::GLRenderer> renderer_;
    std::shared_ptr<DesktopDialogs> dialogs_;
    PlayerIdentity* identity_ = nullptr;
    KeyControls keys_;
    InputScript script_;
    bool scripted_ = false;
    int windowW_ = 0, windowH_ = 0;
    bool mouseDown_ = false, backgrounded_ = false, textInput_ = false, gameStarted_ = false;
    bool upHeld_ = false, downHeld_ = false;
    int stickDirection_ = 0, padDirection_ = 0;
    std::map<SDL_FingerID, int> fingers_;
    int nextFinger_ = 1;
    std::vector<std::string> pendingShots_;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    std::unique_ptr<HostTools> tools_; // replay recorder, demo autopilot, replay playback
    friend class DesktopToolTouches;
};
