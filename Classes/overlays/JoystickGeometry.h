// Where the display's vertical joystick sits and how the knob's height maps to a drive
// state. The display drives the car with it; the autopilot and the desktop keys use it to
// touch where a player's finger would. Window points, origin bottom-left.
#pragma once
#include <engine/Types.h>

#include <algorithm>

#include "race/DriveState.h"

struct JoystickGeometry {
    float x = 0;      // the bar's and the knob's x: nine tenths of the window width
    float centre = 0; // the knob at rest: half the window height
    float reach = 0;  // how far the knob travels either way: a quarter of the height
    float step = 0;   // the height of one forward throttle level: the reach over five

    static JoystickGeometry forWindow(const engine::Size& window) {
        JoystickGeometry g;
        g.x = 0.9f * window.width;
        g.centre = window.height / 2;
        g.reach = 0.25f * window.height;
        g.step = g.reach / drive::kForwardLevels;
        return g;
    }

    engine::Point rest() const { return engine::Point(x, centre); }

    // The knob's height for a finger at y: kept within the reach.
    float clampHeight(float y) const { return std::clamp(y, centre - reach, centre + reach); }

    // The drive state on the ground for a knob at height t (already clamped): reverse
    // below the centre, idle at it, level n in the n-th step above (each step includes its
    // top edge).
    int driveStateAt(float t) const {
        if (t < centre)
            return drive::kReverse;
        for (int level = drive::kGentlest; level <= drive::kStrongest; ++level) {
            if (t > centre + level * step && t <= centre + (level + 1) * step)
                return level;
        }
        return drive::kIdle;
    }

    // A height that gives the state: the middle of a forward level's step, one step below
    // the centre for reverse, the centre for idle.
    float heightFor(int state) const {
        if (state == drive::kReverse)
            return centre - step;
        if (state == drive::kIdle)
            return centre;
        return centre + (state + 0.5f) * step;
    }

    // In the air the knob tilts the car: above the centre noses up, below noses down.
    // Half the reach either way is a firm push.
    float noseUpHeight() const { return centre + reach / 2; }
    float noseDownHeight() const { return centre - reach / 2; }
};
