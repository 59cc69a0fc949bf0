// Keys and game controllers of the desktop, turned into what the game understands: menu
// keys for the engine's navigator (arrows, Tab, Enter, Escape...), the drive direction for
// KeyControls' virtual finger, and the window's own keys (F11). Open leaderboard dialogs
// take Enter, Escape and Backspace first. Needs no window, so tests feed it SDL events
// from virtual controllers.
//
// Keyboard: Up/W and Down/S drive and move the focus, Left/Right move it, Tab and
// Shift+Tab go through the buttons in reading order, Enter and Space press, Escape goes
// back, P pauses, F11 switches full screen.
// Controller: the right trigger, the stick or the d-pad up drive, the left trigger, the
// stick or the d-pad down reverse; stick and d-pad move the focus (repeating while held),
// shoulders go through the buttons, A presses, B goes back, Start pauses.
#pragma once
#include <SDL.h>

#include <functional>
#include <map>

#include "KeyControls.h"

class DesktopDialogs;

class DesktopInput {
  public:
    // Frames a held stick or d-pad waits before the focus repeats, and then between steps.
    static constexpr int kRepeatDelayFrames = 24;
    static constexpr int kRepeatFrames = 8;
    static constexpr int kStickThreshold = 16000; // of 32767: a deliberate push, not drift
    static constexpr int kTriggerDeadZone = 3000;

    explicit DesktopInput(DesktopDialogs* dialogs = nullptr) : dialogs_(dialogs) {}
    ~DesktopInput();
    DesktopInput(const DesktopInput&) = delete;
    DesktopInput& operator=(const DesktopInput&) = delete;

    void setDialogs(DesktopDialogs* dialogs) { dialogs_ = dialogs; }
    void onToggleFullscreen(std::function<void()> f) { toggleFullscreen_ = std::move(f); }

    // True when the event was a key or controller event it used.
    bool handle(const SDL_Event& e);
    // Once a frame before the game's frame: repeats held directions, moves the finger.
    void update();
    // Everything held is let go (the window lost the focus: its key-ups go elsewhere).
    void releaseAll();
    // Closes every controller (before SDL itself is shut down).
    void closeControllers();

    KeyControls& keys() { return keys_; }
    int controllerCount() const { return int(controllers_.size()); }
    float driveDirection() const;

  private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        int stickY = 0, stickX = 0, triggerLeft = 0, triggerRight = 0;
        bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
    };
    enum class Held { None, Up, Down, Left, Right };

    void handleKey(const SDL_KeyboardEvent& key);
    void handleControllerButton(const SDL_ControllerButtonEvent& b);
    void navigate(int navKey);
    void holdDirection(Held held);
    Held padDirection() const;
    void applyDrive();

    DesktopDialogs* dialogs_ = nullptr;
    KeyControls keys_;
    std::function<void()> toggleFullscreen_;
    bool upKey_ = false, downKey_ = false;
    std::map<SDL_JoystickID, Pad> controllers_;
    Held held_ = Held::None; // the controller direction that repeats
    int heldFrames_ = 0;
};
