// Keyboard and game-controller play, turned into the touches a player would make: a held
// direction moves a virtual finger on the race's joystick, and the menu keys tap the
// visible button a player would press. The game sees only touches.
#pragma once
#include <engine/Types.h>

#include <string>

class KeyControls {
  public:
    enum class MenuKey { Pause, Accept, Back };
    // The finger the keyboard uses; the mouse is 0 and touch screens bring their own ids.
    static constexpr int kFingerId = 1000;
    static constexpr int kTapId = 1001; // button taps, so they never end a held joystick

    // +1 pushes the joystick to full throttle, -1 to reverse, 0 lets go.
    void setJoystick(int direction);
    int joystick() const { return direction_; }
    // Taps the button that key stands for on the current screen; false when none is shown.
    bool press(MenuKey key);
    // Where the joystick finger goes for a direction, in window points.
    static engine::Vec2 joystickPoint(int direction, const engine::Size& window);
    // The normal frame of the button press() would tap now, or "" when there is none.
    static std::string buttonFor(MenuKey key);

  private:
    int direction_ = 0;
    engine::Vec2 finger_;
};
