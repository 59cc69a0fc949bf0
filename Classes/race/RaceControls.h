// What the race's display may ask of the race: whether it runs, the first touch that
// starts it, the pause button, the empty battery, and the joystick's throttle and tilt.
// The race hands itself over as this when it builds its display.
#pragma once

class RaceControls {
  public:
    virtual ~RaceControls() = default;

    virtual bool isRaceStarted() const = 0;
    virtual bool isPracticeRace() const = 0;
    // The touch-to-start touch: the race runs from now on and its timers start.
    virtual void startRace() = 0;
    virtual void pauseRace() = 0;
    // The battery gauge has emptied: the race ends.
    virtual void batteryEmpty() = 0;

    virtual bool hasCar() const = 0;
    virtual bool carInAir() = 0;
    // On the ground: the drive state (race/DriveState.h) the wheels obey from the next frame.
    virtual void setDriveState(int state) = 0;
    // In the air: one angular impulse, nose up (counter-clockwise) or nose down.
    virtual void tiltNoseUp() = 0;
    virtual void tiltNoseDown() = 0;
};
