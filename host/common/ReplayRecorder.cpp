// Race detection and bookkeeping of the replay recorder.
#include "ReplayRecorder.h"

#include <engine/Engine.h>

#include <cstdlib>

#include "PhysicsBuild.h"
#include "ReplayCodec.h"
#include "app/GameApp.h"
#include "overlays/GameOverLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

bool showsGameOver(GameScene* race) {
    const engine::Node* scene = race->getParent();
    if (!scene)
        return false;
    for (const engine::Node* child : scene->getChildren())
        if (dynamic_cast<const GameOverLayer*>(child))
            return true;
    return false;
}

bool inTransition() {
    // The director delivers no touch while a fade runs; those must not be replayed.
    return dynamic_cast<engine::TransitionFade*>(engine::Director::getInstance()->getRunningScene()) !=
           nullptr;
}

} // namespace

ReplayRecorder::ReplayRecorder(std::string dataDir) : dataDir_(std::move(dataDir)) {}

ReplayRecorder::~ReplayRecorder() = default;

std::string ReplayRecorder::bestFileName(kGameMode mode) {
    return std::string("replay_best_") + gameModeName(mode) + ".txt";
}

void ReplayRecorder::touchDelivered(Replay::Touch kind, float x, float y) {
    if (!recording_ || inTransition()) {
        if (kind == Replay::Touch::Began)
            ownTouch_ = false;
        return;
    }
    // A touch that began before the race is dropped by the director after the scene
    // change; its moves and release would not be either when replayed from frame 0.
    if (kind == Replay::Touch::Began)
        ownTouch_ = true;
    else if (!ownTouch_)
        return;
    if (kind == Replay::Touch::Ended)
        ownTouch_ = false;
    replay_.events.push_back(Replay::Event{raceFrame_, kind, x, y});
}

bool ReplayRecorder::isContinuation(GameScene* race) const {
    return race->isRaceStarted() && race->getLevel() > 1 && race->getMode() == replay_.mode;
}

void ReplayRecorder::frameEnded() {
    GameScene* shared = GameScene::sharedScene();
    if (recording_) {
        // Whatever paused or resumed the race during this frame (the pause button, a key,
        // a controller, the window losing focus) did it before the frame ran: playback
        // does the same before the same frame.
        const bool paused = engine::Director::getInstance()->isPaused();
        if (paused != paused_ && shared == race_) {
            replay_.events.push_back(
                Replay::Event{raceFrame_, paused ? Replay::Touch::Pause : Replay::Touch::Resume, 0, 0});
            paused_ = paused;
        }
        ++raceFrame_;
        if (!shared) {
            finish(End::Left);
        } else if (shared == race_) {
            if (showsGameOver(race_))
                finish(End::GameOver);
        } else if (shared->isRunning()) {
            if (isContinuation(shared))
                race_ = shared;
            else
                finish(End::NewRace);
        }
    }
    if (!shared) {
        race_ = nullptr; // so a new race at a reused address is still seen as new
        return;
    }
    if (!recording_ && shared != race_ && shared->isRunning() && !shared->isRaceStarted() &&
        !showsGameOver(shared))
        begin(shared);
}

void ReplayRecorder::begin(GameScene* race) {
    const GameApp* app = GameApp::sharedDelegate();
    if (!app)
        return;
    replay_ = Replay();
    replay_.version = ReplayCodec::gameVersion();
    replay_.build = PhysicsBuild::current();
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    replay_.width = static_cast<int>(win.width);
    replay_.height = static_cast<int>(win.height);
    replay_.mode = race->getMode();
    replay_.captureApp(*app);
    replay_.seed = seedSource_ ? seedSource_() : nextSeed_++;
    std::srand(replay_.seed);
    bestAtStart_ = race->getMode() == kGameModeTimeTrial ? app->timeTrialMaxScore : app->maxscore;
    race_ = race;
    raceFrame_ = 0;
    ownTouch_ = false;
    paused_ = engine::Director::getInstance()->isPaused();
    recording_ = true;
}

ReplayRecorder::Lookup ReplayRecorder::raceFor(int mode, double score, Replay& out) const {
    if (recording_ && static_cast<int>(replay_.mode) == mode)
        return Lookup::NotYet;
    if (last_.version.empty() || static_cast<int>(last_.mode) != mode || last_.score < 0 ||
        static_cast<double>(last_.score) != score)
        return Lookup::None;
    out = last_;
    return Lookup::Found;
}

void ReplayRecorder::stop() {
    if (recording_)
        finish(End::Stopped);
}

void ReplayRecorder::finish(End how) {
    recording_ = false;
    ownTouch_ = false;
    replay_.frames = raceFrame_;
    if (how == End::GameOver && race_ && race_->getPlayer())
        replay_.score = race_->getPlayer()->score;
    if (endState_)
        replay_.endState = endState_();
    last_ = replay_;

    bool newBest = false;
    if (how == End::GameOver && replay_.mode != kGameModePractice && race_ && race_->getPlayer())
        newBest = race_->getPlayer()->score > bestAtStart_;
    if (!dataDir_.empty()) {
        write(lastFileName());
        if (newBest)
            write(bestFileName(replay_.mode));
    }
    if (finished_)
        finished_(last_, how);
}

void ReplayRecorder::write(const std::string& name) {
    std::string error;
    if (!ReplayCodec::save(last_, dataDir_ + "/" + name, error)) {
        error_ = error;
        engine::logWarning("ReplayRecorder :: %s", error.c_str());
    }
}
