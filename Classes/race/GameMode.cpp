// The names of the race modes, in one place for every file and option that spells them.
#include "race/GameMode.h"

const char* gameModeName(kGameMode mode) {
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

bool gameModeFromName(const std::string& name, kGameMode& out) {
    for (kGameMode m : {kGameModeJuice, kGameModeTimeTrial, kGameModePractice}) {
        if (name == gameModeName(m)) {
            out = m;
            return true;
        }
    }
    return false;
}
