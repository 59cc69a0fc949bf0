// Records the regression races again into a folder (normally tests/replay/races), for
// when a change to the race is intended: run it, look at the diff, commit the files.
#include <cstdio>
#include <string>

#include "RegressionRaces.h"
#include "ReplayCodec.h"
#include "TempDataDir.h"

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : MORVASSO_REPLAY_DIR;
    int failures = 0;
    for (const RegressionRace& race : regressionRaces()) {
        TempDataDir data;
        const Replay replay = race.record(data.path());
        std::string error;
        const std::string path = folder + "/" + race.name + ".txt";
        if (replay.version.empty()) {
            std::fprintf(stderr, "%s: nothing was recorded\n", race.name.c_str());
            ++failures;
        } else if (!ReplayCodec::save(replay, path, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ++failures;
        } else {
            std::printf("%s: %ld frames, %zu touches -> %s\n", race.name.c_str(), replay.frames,
                        replay.events.size(), path.c_str());
        }
    }
    return failures == 0 ? 0 : 1;
}
