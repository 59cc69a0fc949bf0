// Replay playback, frame by frame.
#include "ReplayPlayer.h"

#include <engine/Engine.h>

#include <cstdlib>

#include "app/GameApp.h"
#include "overlays/PauseLayer.h"
#include "race/GameScene.h"

bool ReplayPlayer::startRace() {
    GameApp* app = GameApp::sharedDelegate();
    if (!app)
        return false;
    // The car reads its money and parts when it is built, so the state goes in first.
    replay_.applyTo(*app);
    engine::Director::getInstance()->replaceScene(GameScene::scene(replay_.mode, false));
    frame_ = 0;
    next_ = 0;
    return true;
}

void ReplayPlayer::raceShown() {
    std::srand(replay_.seed);
    frame_ = 0;
}

void ReplayPlayer::deliver(TouchDriver& driver) {
    while (next_ < replay_.events.size() && replay_.events[next_].frame <= frame_) {
        const Replay::Event& e = replay_.events[next_++];
        switch (e.kind) {
        case Replay::Touch::Began:
            driver.touch(e.x, e.y);
            break;
        case Replay::Touch::Moved:
            driver.move(e.x, e.y);
            break;
        case Replay::Touch::Ended:
            driver.release();
            break;
        case Replay::Touch::Pause:
            pauseRace();
            break;
        case Replay::Touch::Resume:
            resumeRace();
            break;
        }
    }
}

// A recorded pause whose touch on the pause button was replayed already finds the race
// paused; so does a resume by the pause overlay's buttons.
void ReplayPlayer::pauseRace() {
    GameScene* race = GameScene::sharedScene();
    if (race && !engine::Director::getInstance()->isPaused())
        race->pauseGame();
}

void ReplayPlayer::resumeRace() {
    if (!engine::Director::getInstance()->isPaused())
        return;
    GameScene* race = GameScene::sharedScene();
    engine::Node* scene = race ? race->getParent() : nullptr;
    if (!scene)
        return;
    for (engine::Node* child : scene->getChildren()) {
        if (auto* overlay = dynamic_cast<PauseLayer*>(child)) {
            overlay->resume();
            return;
        }
    }
    race->resumeGame();
}
