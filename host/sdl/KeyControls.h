// Driving with keys and game controllers, turned into the finger a player would put on
// the race's joystick: a held direction holds a virtual finger on the joystick at the
// height that direction stands for, a partly pulled trigger holds it part of the way.
// The finger is only down while a race runs and takes touches; it lifts when the race
// freezes (pause, level end, game over) and comes back by itself once a race runs again,
// so a key held through a level change drives on in the next level. On a race waiting
// for its first touch, pushing forward taps the screen to start it. The game sees only
// touches.
#pragma once
#include <engine/Types.h>

#include <functional>

class KeyControls {
  public:
    // The finger the keyboard uses; the mouse is 0 and touch screens bring their own ids.
    static constexpr int kFingerId = 1000;
    static constexpr int kTapId = 1001; // the starting tap, so it never ends the held finger

    enum Phase { kBegan, kMoved, kEnded };
    // Where the finger's touches go: the host's own touch path, so that the race's replay
    // (and the run a new best sends for checking) holds them like a mouse's. By default
    // straight to the director.
    using TouchSink = std::function<void(int phase, int id, const engine::Vec2& point)>;
    void setTouchSink(TouchSink sink) { sink_ = std::move(sink); }

    // -1 (full reverse) to +1 (full throttle); 0 lets go. Applied at once (see update).
    void setJoystick(float direction);
    float joystick() const { return direction_; }
    bool fingerDown() const { return fingerDown_; }
    // Once a frame before the game's frame: lifts, puts down or moves the finger as the
    // race on screen allows.
    void update();
    // Where the finger goes for a direction, in window points.
    static engine::Vec2 joystickPoint(float direction, const engine::Size& window);

  private:
    void touchAt(int id, int phase, const engine::Vec2& p);

    TouchSink sink_;
    float direction_ = 0;
    bool fingerDown_ = false;
    engine::Vec2 finger_;
};
