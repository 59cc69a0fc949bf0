// Race modes and power-up kinds shared by the race, its overlays and the menus.
#pragma once
#include <string>

enum kGameMode {
    kGameModeJuice = 0,
    kGameModeTimeTrial = 1,
    kGameModePractice = 2,
};

// A mode by the name the saved files, replays, scripts and options use: "juice",
// "timetrial" or "practice".
const char* gameModeName(kGameMode mode);
// False, and out untouched, for any other name.
bool gameModeFromName(const std::string& name, kGameMode& out);

enum kPowerUp {
    kPowerUpSlow = 0,
    kPowerUpSpeed = 1,
    kPowerUpNone = 2,
    kPowerUpLowGravity = 3,
};
