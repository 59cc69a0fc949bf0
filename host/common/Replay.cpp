// The replay record and its copies to and from the application state.
#include "Replay.h"

#include "app/GameApp.h"

void Replay::captureApp(const GameApp& app) {
    level = app.level;
    tmpScore = app.tmpScore;
    currentEngine = app.currentEngine;
    currentTires = app.currentTires;
    for (int i = 0; i < 3; ++i) {
        purchasedEngines[i] = app.purchasedEngines[i];
        purchasedTires[i] = app.purchasedTires[i];
    }
    totalMoney = app.totalMoney;
    maxscore = app.maxscore;
    timeTrialMaxScore = app.timeTrialMaxScore;
    settingAudio = app.settingAudio;
    settingEffect = app.settingEffect;
    isProfileUpdated = app.isProfileUpdated;
}

void Replay::applyTo(GameApp& app) const {
    app.level = level;
    app.tmpScore = tmpScore;
    app.currentEngine = currentEngine;
    app.currentTires = currentTires;
    for (int i = 0; i < 3; ++i) {
        app.purchasedEngines[i] = purchasedEngines[i];
        app.purchasedTires[i] = purchasedTires[i];
    }
    app.totalMoney = totalMoney;
    app.maxscore = maxscore;
    app.timeTrialMaxScore = timeTrialMaxScore;
    app.settingAudio = settingAudio;
    app.settingEffect = settingEffect;
    app.isProfileUpdated = isProfileUpdated;
}

const char* Replay::modeName(kGameMode mode) {
    switch (mode) {
    case kGameModeJuice:
        return "juice";
    case kGameModeTimeTrial:
        return "timetrial";
    case kGameModePractice:
        return "practice";
    }
    return "juice";
}

bool Replay::modeFromName(const std::string& name, kGameMode& out) {
    for (kGameMode m : {kGameModeJuice, kGameModeTimeTrial, kGameModePractice}) {
        if (name == modeName(m)) {
            out = m;
            return true;
        }
    }
    return false;
}

const char* Replay::touchName(Touch kind) {
    switch (kind) {
    case Touch::Began:
        return "touch";
    case Touch::Moved:
        return "move";
    case Touch::Ended:
        return "release";
    }
    return "touch";
}

bool Replay::touchFromName(const std::string& name, Touch& out) {
    for (Touch t : {Touch::Began, Touch::Moved, Touch::Ended}) {
        if (name == touchName(t)) {
            out = t;
            return true;
        }
    }
    return false;
}
