// What the car reports to its race: flips landed, a battery bonus or a power-up picked
// up, and lying on its roof long enough to end the race. The race hands itself over as
// this when it builds the car.
#pragma once
#include "race/GameMode.h"

class CarEvents {
  public:
    virtual ~CarEvents() = default;

    virtual void flipsLanded(int bonus) = 0;
    virtual void batteryPickedUp() = 0;
    virtual void powerUpPickedUp(kPowerUp kind) = 0;
    virtual void overturned() = 0;
};
