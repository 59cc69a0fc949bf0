// Race modes and power-up kinds shared by the race, its overlays and the menus.
#pragma once

enum kGameMode {
    kGameModeJuice = 0,
    kGameModeTimeTrial = 1,
    kGameModePractice = 2,
};

enum kPowerUp {
    kPowerUpSlow = 0,
    kPowerUpSpeed = 1,
    kPowerUpNone = 2,
    kPowerUpLowGravity = 3,
};
