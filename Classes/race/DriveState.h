// The drive states of the car: what the joystick asks of the wheels. Five forward
// throttle levels from the gentlest (0) to the strongest (4), idle (no torque, no battery
// drain, no engine sound) and reverse. Player::driveState holds one of them.
#pragma once

namespace drive {

constexpr int kGentlest = 0;
constexpr int kStrongest = 4;
constexpr int kForwardLevels = kStrongest - kGentlest + 1;
constexpr int kIdle = 5;
constexpr int kReverse = 6;

// Whether the state turns the wheels (and so drains the battery and runs the engine).
constexpr bool isDriving(int state) {
    return state != kIdle;
}

// The torque each wheel gets in a state for the engine's wheel torque T: a quarter, a
// third, a half, all and twice T forward (negative: clockwise, the car's forward), a
// quarter of T backwards in reverse. False when the state drives nothing.
inline bool wheelTorque(int state, float T, float& torque) {
    switch (state) {
    case 0:
        torque = T / -4;
        return true;
    case 1:
        torque = T / -3;
        return true;
    case 2:
        torque = T / -2;
        return true;
    case 3:
        torque = -T;
        return true;
    case 4:
        torque = -2 * T;
        return true;
    case kReverse:
        torque = T / 4;
        return true;
    default:
        return false;
    }
}

} // namespace drive
