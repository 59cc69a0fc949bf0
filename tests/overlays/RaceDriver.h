// Puts a running race into the situations the driving tests need: a settled car, a held
// joystick, a flat test platform high above the hills, and the car placed on it or in
// the air at a chosen rotation. Everything else is left to the game.
#pragma once
#include <box2d/box2d.h>

#include "GameHarness.h"
#include "race/GameMode.h"

class GameScene;
class Player;

class RaceDriver {
  public:
    explicit RaceDriver(GameHarness& harness) : h(harness) {}

    // A new race, the car at rest on the ground, its prompt just dismissed by a tap.
    GameScene* startedRace(kGameMode mode);
    // A later level of a race (no prompt), carrying `carriedScore`.
    GameScene* continuedRace(kGameMode mode, int level, int carriedScore);
    // Advances until the car has touched something for a while.
    void settle();

    engine::Point joystickCentre() const;
    void holdJoystickAt(float y); // touch on the bar, then drag to y

    // A flat static box 15 m above the car, built once per race.
    void addPlatform();
    // Upright on its wheels (rotationDegrees ~ 0) or on its roof (~180), touching the top.
    void placeOnPlatform(float rotationDegrees);
    void placeInAir(float rotationDegrees, float dxPoints = 0);
    // Lays a battery bonus where the car stands, in the upper row, and lets a frame pass.
    void pickUpABonus();
    // Moves the car by dx points along x, upright and high above the hills.
    void shiftCar(float dxPoints);

    GameScene* race() const;
    Player* car() const;
    float chassisRotation() const;

  private:
    void placeCar(const b2Vec2& chassis, float rotationDegrees);
    GameHarness& h;
    float platformTop = 0;
    b2Body* platform = nullptr;
};
