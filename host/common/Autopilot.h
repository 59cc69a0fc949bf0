// A driver that plays the race only through touches, as a player would: it taps the
// touch-to-start prompt, holds the joystick at the height that suits the slope and the
// speed, lets go in the air and tilts the car so that it lands on its wheels, tries a
// back flip when a jump is long enough, and can press the game-over overlay's accept
// button. It reads what a player sees: the car, its speed and angle, and the hills.
#pragma once
#include <string>
#include <vector>

#include "TouchDriver.h"
#include "race/GameMode.h"

class GameScene;
class Player;

class Autopilot {
  public:
    struct Options {
        bool tryFlips = true;
        bool continueAfterGameOver = false; // press accept when the overlay shows
    };

    // One race from its start (level 1) to its game over or until the host stops it.
    struct RaceSummary {
        kGameMode mode = kGameModeJuice;
        int levelsReached = 0;
        float distanceMetres = 0; // summed over the levels
        int score = 0;
        int frontFlips = 0;
        int backFlips = 0;
        int money = 0;
        long frames = 0;
        int jumps = 0;
        int wheelLandings = 0;
        float longestFlightSeconds = 0; // physics time of the longest jump
        bool ended = false;             // reached its game over
        double landingRate() const { return jumps > 0 ? double(wheelLandings) / jumps : 1.0; }
    };

    Autopilot() = default;
    explicit Autopilot(const Options& options) : options_(options) {}

    void setContinueAfterGameOver(bool on) { options_.continueAfterGameOver = on; }
    // Once per frame, before the host runs the frame: looks at the race and touches.
    void update(TouchDriver& driver);

    // Races seen so far; the last one may still be running.
    const std::vector<RaceSummary>& races() const { return races_; }
    bool raceOver() const { return !races_.empty() && races_.back().ended; }

    // Height of the terrain (points) and its slope (radians) at a race-layer x.
    static float groundHeight(const GameScene& race, float x);
    static float groundSlope(const GameScene& race, float x);

  private:
    enum class Tilt { None, NoseUp, NoseDown };

    void drive(TouchDriver& driver, GameScene& race, Player& car);
    void fly(TouchDriver& driver, GameScene& race, Player& car);
    int groundStep(GameScene& race, Player& car) const;
    Tilt airTilt(GameScene& race, Player& car);
    // Seconds of physics until the car meets the ground, and where (points).
    float predictLanding(GameScene& race, Player& car, float& landingX) const;
    void holdAt(TouchDriver& driver, GameScene& race, float hudY);
    void letGo(TouchDriver& driver);
    void tap(TouchDriver& driver, float x, float y);
    void account(GameScene& race, Player& car);
    bool pressAccept(TouchDriver& driver, GameScene& race);

    Options options_;
    std::vector<RaceSummary> races_;

    GameScene* race_ = nullptr; // the scene being driven; compared only
    bool holding_ = false;
    bool tapPending_ = false; // a tap began last frame and ends this one
    int heldStep_ = -1;
    // flight
    bool flying_ = false;
    int flightFrames_ = 0;
    bool flipPlanned_ = false;
    float flipTarget_ = 0; // chassis angle (radians) to reach in a planned flip
    // the race's completed levels; the level being driven is added on top
    float doneDistance_ = 0;
    int doneFront_ = 0, doneBack_ = 0;
    float levelDistance_ = 0;
};
