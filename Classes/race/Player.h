// The car as the race sees it: the chassis entity plus the race counters (distance,
// score, flips, money) and the per-frame flight, flip, overturn and pickup tests.
#pragma once
#include <vector>

#include "race/CarEvents.h"
#include "race/DriveState.h"
#include "race/GameMode.h"
#include "race/PhysicEntity.h"

class Player : public PhysicEntity {
  public:
    Player(); // sets the fields below, money from GameApp's totalMoney, then initFeatures()
    // A car that reports to its race (which outlives it); practice races pay no flips.
    Player(CarEvents* events, bool paysFlips);
    ~Player() override;

    // The wheels the race built for this car (the race keeps them).
    void setWheels(PhysicEntity* back, PhysicEntity* front);

    bool isBodyCollidingWithObjectType(b2Body* body);
    bool isFlying();
    void checkRotation();
    void greatFrontFlip(int n);
    void greatBackFlip(int n);
    void gameOver();
    void checkCollitionWithBatteryBonus(std::vector<engine::Sprite*>& row);
    void checkCollitionWithPowerup(engine::Sprite* sprite, kPowerUp kind);
    // The back wheel's body for n == 1, otherwise the front wheel's.
    b2Body* getWheel(int n);
    void initFeatures();

    // u in [0, 1) from the C library's rand(): a non-negative 31-bit integer over 2^31.
    // Chooses the pickup sound and the flip praise; tests seed it with std::srand.
    static double uniformRandom();

    int upsideDownFrames = 0;
    int takeoffRotation = 0;
    int frontFlips = 0;
    int backFlips = 0;
    bool inAir = false;
    bool gameOverStarted = false;
    float wheelTorque = 0.5f;
    float tiltImpulse = 25;
    int driveState = drive::kIdle; // see race/DriveState.h
    int previousDriveState = drive::kIdle;
    int distanceScore = 0;
    int score = 0;
    int trickBonus = 0;
    int money = 0;
    float distance = 0;

  private:
    CarEvents* events_ = nullptr;
    bool paysFlips_ = true;
    PhysicEntity* backWheel_ = nullptr;
    PhysicEntity* frontWheel_ = nullptr;

    void payLandedFlips(int turnedDegrees);
    void payFlips(int n);
    engine::Point carPoint() const; // the chassis sprite's centre, used by the pickups
};
