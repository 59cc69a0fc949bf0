// How the regression races are driven: by the autopilot, or by a fixed list of touches on
// the joystick as a player would make them.
#include "RegressionRaces.h"

#include <engine/Engine.h>

#include "HeadlessSession.h"
#include "ReplayRecorder.h"
#include "SessionTouchDriver.h"
#include "ToolRuns.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

Replay byBot(const std::string& dataDir, kGameMode mode, long frames, int width = 480, int height = 320) {
    ToolRuns::BotSettings settings;
    settings.mode = mode;
    settings.maxFrames = frames;
    settings.width = width;
    settings.height = height;
    ToolRuns::BotResult result = ToolRuns::playBot(settings, dataDir);
    return result.replays.empty() ? Replay() : result.replays.back();
}

// Drives on at a steady throttle and keeps the knob up in the air, so the car turns
// nose over tail on its first real jump and comes down on its roof.
Replay overturn(const std::string& dataDir) {
    HeadlessSession::Options so;
    so.dataDir = dataDir;
    HeadlessSession session(so);
    ReplayRecorder recorder("");
    recorder.setEndStateSource(&ToolRuns::comparableState);
    Replay out;
    recorder.setFinishedHandler([&out](const Replay& r, ReplayRecorder::End) { out = r; });
    session.setObserver(&recorder);
    session.launch();
    session.startRace(kGameModeJuice);
    const float x = 0.9f * 480, c = 160, r = 80;
    session.tap(x, c); // dismisses the prompt
    session.touch(x, c);
    for (int i = 0; i < 6000 && recorder.recording(); ++i) {
        const Player* car = GameScene::sharedScene() ? GameScene::sharedScene()->getPlayer() : nullptr;
        const bool flying = car && const_cast<Player*>(car)->isFlying();
        session.move(x, flying ? c + 0.6f * r : c + 0.7f * r);
        session.advance(1);
    }
    recorder.stop();
    session.setObserver(nullptr);
    return out;
}

Replay levelChange(const std::string& dir) {
    return byBot(dir, kGameModeJuice, 2400);
}
Replay pickupRun(const std::string& dir) {
    return byBot(dir, kGameModeJuice, 700, 800, 480);
}
Replay timeTrialToTheEnd(const std::string& dir) {
    return byBot(dir, kGameModeTimeTrial, 20000, 320, 240);
}
Replay practice(const std::string& dir) {
    return byBot(dir, kGameModePractice, 900, 1024, 768);
}

} // namespace

const std::vector<RegressionRace>& regressionRaces() {
    static const std::vector<RegressionRace> races = {
        {"level_change", "the autopilot drives level 1 of a juice race into level 2", &levelChange},
        {"pickup_run", "a juice race at 800x480 through the first battery bonuses", &pickupRun},
        {"time_trial_end", "a time trial at 320x240 driven until the battery is empty", &timeTrialToTheEnd},
        {"overturn", "throttle on the ground, nose up in the air, until the car lies on its roof", &overturn},
        {"practice", "a practice race at 1024x768", &practice},
    };
    return races;
}
