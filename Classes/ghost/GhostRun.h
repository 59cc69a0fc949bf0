// The ghost's side of one race scene: records the player's car after every physics step
// into the run being kept, and moves the ghost of the chosen run (if any, and if its run
// reached this level) to where that run's car was after the same number of frames.
#pragma once
#include <engine/Node.h>
#include <engine/Sprite.h>

#include <memory>

#include "ghost/GhostCar.h"
#include "ghost/GhostTrack.h"

class GhostKeeper;

class GhostRun {
  public:
    struct CarSprites {
        engine::Sprite* chassis = nullptr;
        engine::Sprite* backWheel = nullptr;
        engine::Sprite* frontWheel = nullptr;
    };
    struct Start {
        kGameMode mode = kGameModeJuice;
        int level = 1;
        bool freshStart = false; // level 1 with nothing carried over
        int width = 0;           // window size in points
        int height = 0;
        int tires = 0;
    };
    // Draws the ghost behind the car.
    static constexpr int kZOrder = 0;

    // Records the car's starting pose and, when a ghost runs, adds it to raceLayer.
    GhostRun(GhostKeeper& keeper, engine::Node& raceLayer, const Start& start, const CarSprites& car);

    // Once per race frame, right after the physics step moved the car's sprites.
    void frameStepped();
    void raceEnded(int score, bool newBest);

    GhostCar* ghost() const { return ghostCar_.get(); }
    long frame() const { return frame_; }

    static GhostFrame poseOf(const CarSprites& car);

  private:
    GhostKeeper& keeper_;
    CarSprites car_;
    int level_ = 1;
    int recordingId_ = 0;
    long frame_ = 0;
    std::shared_ptr<const GhostTrack> track_;
    engine::RefPtr<GhostCar> ghostCar_;
};
