// Copies the player's progress between the GameApp, the saved record and a race start.
#include "app/SavedProfile.h"

#include "app/GameApp.h"

// Overwrites every field of the profile, so nothing from an earlier capture survives. applyTo is
// its mirror: a field added to one has to be added to the other, to record, to fromRecord and to
// the comparison, or its value is lost or ignored on that path.
void SavedProfile::captureApp(const GameApp& app) {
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

// Writes the fields back exactly as this profile holds them, slot 0 of the parts included; the
// ownership of the free parts is forced in fromRecord, not here.
void SavedProfile::applyTo(GameApp& app) const {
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

MvData SavedProfile::record() const {
    MvData data;
    data.currentEngine = currentEngine;
    data.currentTires = currentTires;
    data.totalMoney = totalMoney;
    data.maxscore = maxscore;
    data.timeTrialMaxScore = timeTrialMaxScore;
    // Slot 0 is not stored, since fromRecord sets it without asking. The other flags become 1 or
    // 0: engines {true, false, true} give purchasedEngines_1 = 0 and purchasedEngines_2 = 1.
    data.purchasedEngines_1 = purchasedEngines[1] ? 1 : 0;
    data.purchasedEngines_2 = purchasedEngines[2] ? 1 : 0;
    data.purchasedTires_1 = purchasedTires[1] ? 1 : 0;
    data.purchasedTires_2 = purchasedTires[2] ? 1 : 0;
    data.settingAudio = settingAudio ? 1 : 0;
    data.settingEffect = settingEffect ? 1 : 0;
    data.isProfileUpdated = isProfileUpdated;
    return data;
}

SavedProfile SavedProfile::fromRecord(const MvData& data) {
    SavedProfile p;
    p.currentEngine = data.currentEngine;
    p.currentTires = data.currentTires;
    p.totalMoney = data.totalMoney;
    p.maxscore = data.maxscore;
    p.timeTrialMaxScore = data.timeTrialMaxScore;
    // The first engine and tires are free: owned whatever the file says.
    p.purchasedEngines[0] = true;
    // Any nonzero integer counts as owned: a stored 2 reads as true, and record would write it
    // back as 1.
    p.purchasedEngines[1] = data.purchasedEngines_1 != 0;
    p.purchasedEngines[2] = data.purchasedEngines_2 != 0;
    p.purchasedTires[0] = true;
    p.purchasedTires[1] = data.purchasedTires_1 != 0;
    p.purchasedTires[2] = data.purchasedTires_2 != 0;
    p.settingAudio = data.settingAudio != 0;
    p.settingEffect = data.settingEffect != 0;
    p.isProfileUpdated = data.isProfileUpdated;
    return p;
}

// Slot 0 is compared too, so a profile with slot 0 false differs from its own copy taken through
// record and fromRecord.
bool SavedProfile::operator==(const SavedProfile& o) const {
    for (int i = 0; i < 3; ++i)
        if (purchasedEngines[i] != o.purchasedEngines[i] || purchasedTires[i] != o.purchasedTires[i])
            return false;
    return currentEngine == o.currentEngine && currentTires == o.currentTires && totalMoney == o.totalMoney &&
           maxscore == o.maxscore && timeTrialMaxScore == o.timeTrialMaxScore &&
           settingAudio == o.settingAudio && settingEffect == o.settingEffect &&
           isProfileUpdated == o.isProfileUpdated;
}
