// What the race shows on its display: the score, the battery gauge, the flip reward, and
// whether the display's touches (joystick, pause button) are live. The race is handed one
// when it is built.
#pragma once

class RaceDisplay {
  public:
    virtual ~RaceDisplay() = default;

    virtual void showScore(int score) = 0;
    // One step of the gauge: a bonus refills it a little, the drain timer takes more.
    virtual void changeBattery(bool increase) = 0;
    // Flips landed on the wheels and the points they paid.
    virtual void celebrateFlips(int bonus) = 0;
    virtual void setDisplayTouches(bool enabled) = 0;
};
