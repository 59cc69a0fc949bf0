// The committed regression races: how each one is driven when it is recorded. The files
// in races/ hold what the recording produced (touches and final state); the test plays
// them back and a change to the physics or the race shows up as a different final state.
#pragma once
#include <string>
#include <vector>

#include "Replay.h"

struct RegressionRace {
    std::string name; // races/<name>.txt
    std::string what; // what the race shows
    // Drives a fresh session and answers the replay the recorder made of it.
    Replay (*record)(const std::string& dataDir);
};

const std::vector<RegressionRace>& regressionRaces();
