// Recording the car and moving the ghost, frame by frame.
#include "ghost/GhostRun.h"

#include "ghost/GhostKeeper.h"
#include "race/CarArt.h"

namespace {
// A missing sprite gives the zero pose, so poseOf needs no checks of its own.
GhostPose poseOfSprite(const engine::Sprite* sprite) {
    GhostPose pose;
    if (sprite) {
        pose.x = sprite->getPositionX();
        pose.y = sprite->getPositionY();
        pose.rotation = sprite->getRotation();
    }
    return pose;
}
} // namespace

GhostFrame GhostRun::poseOf(const CarSprites& car) {
    GhostFrame frame;
    frame.chassis = poseOfSprite(car.chassis);
    frame.backWheel = poseOfSprite(car.backWheel);
    frame.frontWheel = poseOfSprite(car.frontWheel);
    return frame;
}

GhostRun::GhostRun(GhostKeeper& keeper, engine::Node& raceLayer, const Start& start, const CarSprites& car)
    : keeper_(keeper), car_(car), level_(start.level) {
    recordingId_ =
        keeper_.beginLevel(start.mode, start.level, start.freshStart, start.width, start.height, start.tires);
    // Recorded before any physics step, so entry 0 is the pose the car is built in and entry n
    // matches frame n.
    keeper_.record(recordingId_, poseOf(car_));

    track_ = keeper_.ghostFor(start.mode, start.width, start.height);
    // Without a track for this level, ghostCar_ stays null; frameStepped tests only ghostCar_,
    // which is set only while track_ is held.
    if (!track_ || !track_->reached(level_)) {
        track_.reset();
        return;
    }
    ghostCar_ = GhostCar::create(CarArt::kChassisFrame, CarArt::tireFrame(track_->tires, true),
                                 CarArt::tireFrame(track_->tires, false));
    ghostCar_->show(track_->at(level_, 0));
    raceLayer.addChild(ghostCar_, kZOrder);
}

void GhostRun::frameStepped() {
    // Counted first: after the first step frame_ is 1, so the ghost shows entry 1 beside the pose
    // just recorded.
    ++frame_;
    keeper_.record(recordingId_, poseOf(car_));
    if (ghostCar_)
        ghostCar_->show(track_->at(level_, frame_));
}

void GhostRun::raceEnded(int score, bool newBest) {
    keeper_.raceEnded(recordingId_, score, newBest);
    // Id 0 means nothing is being recorded, so later frames no longer name the finished run.
    recordingId_ = 0;
}
