// The SDL pointer of the desktop and the browser, turned into the game's touches: the
// left mouse button is finger 0 while it is held, SDL's mouse copies of touches are
// dropped (the fingers come on their own), and each finger keeps one id from down to up,
// so the joystick and a button can be held at once. Where the points go is the host's:
// the desktop maps them through its letterbox frame, the browser takes them as they are.
// Needs no window, so tests feed it SDL events.
#pragma once
#include <SDL.h>

#include <engine/Engine.h>

#include <functional>
#include <map>
#include <memory>

class DesktopDialogs;
class HostTools;
class PlayerIdentity;
class TouchDriver;

namespace pointer {

enum Phase { kBegan, kMoved, kEnded };

// A touch in window points (origin top-left). False from a kBegan: the host took no
// touch there (over the desktop's bars), so the mouse is not held.
using WindowSink = std::function<bool(int phase, int id, float x, float y)>;
// A touch in the game's points (origin bottom-left).
using GameSink = std::function<void(int phase, int id, const engine::Vec2& p)>;

class Translator {
  public:
    // True when the event was a mouse button, mouse motion or finger event (used or
    // dropped). Finger coordinates, 0..1 across the window, are scaled by width x height.
    bool handle(const SDL_Event& e, float width, float height, const WindowSink& sink);
    bool mouseDown() const { return mouseDown_; }
    int fingersDown() const { return int(fingers_.size()); }

  private:
    bool mouseDown_ = false;
    std::map<SDL_FingerID, int> fingers_;
    int nextFinger_ = 1;
};

// A game touch to whoever takes it: an open leaderboard dialog takes them all (a lift
// presses its buttons), else the tools' recorder sees it and the director hands it on.
void deliver(int phase, int id, const engine::Vec2& p, DesktopDialogs* dialogs, HostTools* tools);

// The tools' touches (a demo's or a replay's), in the game's points, as finger 0 through
// the host's own touch path.
std::unique_ptr<TouchDriver> toolTouches(GameSink sink);

// The leaderboard dialogs asking for and keeping the player's name in identity (which may
// be null: no name, nothing kept); the name question is asked once per install.
std::shared_ptr<DesktopDialogs> nameDialogs(PlayerIdentity* identity);

// SDL's text input on while the name field wants text (on a phone it brings up the
// keyboard), off otherwise; true when it was switched.
bool followTextInput(bool wanted, bool& on);

} // namespace pointer
