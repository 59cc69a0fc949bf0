// The numbers the race's physics is tuned with, in one place for the race and for the
// tools that predict the car (the autopilot). Metres, seconds, radians.
#pragma once

namespace physics {

// Every level starts under a light gravity so the small car floats over the crests.
constexpr float kStartGravityY = -6.6f;
// The end of any power-up sets full Earth gravity for the rest of the level: from then on
// the car lands harder and flies shorter.
constexpr float kGravityAfterPowerUpY = -10.0f;
// The low-gravity power-up's world (no level places it).
constexpr float kLowGravityY = -0.5f;

// One fixed step per frame, whatever the frame's length, so a race is the same on every
// machine and a recorded race replays exactly.
constexpr float kTimeStep = 0.03f;
// The slow-motion power-up's step: the world moves at about a quarter of its speed.
constexpr float kSlowMotionStep = 0.007f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// The joystick's tilt in the air stops at this spin, so a full turn takes about 2.5 s and
// a flip needs a real jump.
constexpr float kMaxTiltSpeed = 2.5f;
// Caps the car's upward speed after every step, so a steep crest cannot throw it high
// off the screen.
constexpr float kMaxUpwardSpeed = 9.0f;

} // namespace physics
