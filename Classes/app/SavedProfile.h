// The player's progress as the saved game keeps it: the fitted and bought parts, the
// money, each mode's best score and the two sound settings. The GameApp holds these
// values while the game runs, the saved game stores them as twelve integers (MvData) and
// every race's start record (RaceStart) carries them; this is the one place that copies
// them from one to another.
#pragma once
#include "app/FileOperation.h"

class GameApp;

struct SavedProfile {
    int currentEngine = 0;
    int currentTires = 0;
    bool purchasedEngines[3] = {true, false, false};
    bool purchasedTires[3] = {true, false, false};
    int totalMoney = 0;
    int maxscore = 0;
    int timeTrialMaxScore = 0;
    bool settingAudio = true;
    bool settingEffect = true;
    int isProfileUpdated = 0;

    void captureApp(const GameApp& app);
    void applyTo(GameApp& app) const;

    // The saved game's record of these values.
    MvData record() const;
    // A saved record's values; the first engine and tires are owned whatever it says.
    static SavedProfile fromRecord(const MvData& data);

    bool operator==(const SavedProfile& o) const;
    bool operator!=(const SavedProfile& o) const { return !(*this == o); }
};
