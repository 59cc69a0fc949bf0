// Verification speed: per profile, the autopilot plays one juice race to its game over,
// then the verifier re-simulates it (the whole verification: rebuilt start, every frame,
// the game-over check) and the CPU time is compared with the race's own length. Prints
// race-minutes verified per core-second and the multiple of real time, and the peak
// resident memory of the process.
#include <engine/Engine.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "RaceVerifier.h"
#include "ReferenceRaces.h"
#include "ReplayCodec.h"
#include "ToolRuns.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string freshDir() {
    char pattern[] = "/tmp/morvasso-verifier-bench-XXXXXX";
    return mkdtemp(pattern) ? pattern : "";
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    engine::setLogSink(nullptr);
    const std::string dir = freshDir();
    const std::string build =
        ReferenceRaces::buildId(ReferenceRaces::run(dir, ""), ReplayCodec::gameVersion());
    const int sizes[][2] = {{320, 240}, {480, 320}, {800, 480}, {1024, 768}, {1280, 768}};
    std::printf("%-9s %8s %9s %12s %14s %11s %9s\n", "profile", "frames", "race s", "verify cpu s",
                "race-min/core-s", "x real time", "verdict");
    for (const auto& size : sizes) {
        ToolRuns::BotSettings settings;
        settings.width = size[0];
        settings.height = size[1];
        settings.mode = kGameModeJuice;
        const std::string raceDir = freshDir();
        const ToolRuns::BotResult bot = ToolRuns::playBot(settings, raceDir);
        std::filesystem::remove_all(raceDir);
        if (bot.replays.empty())
            continue;
        const Replay& race = bot.replays.front();
        RaceVerifier::Claim claim;
        claim.mode = 0;
        claim.score = race.score;
        claim.build = build;
        claim.version = ReplayCodec::gameVersion();
        Verdict v;
        const double start = cpuSeconds();
        for (int i = 0; i < rounds; ++i)
            v = RaceVerifier(dir, "").verify(race, claim, RaceVerifier::Limits());
        const double cpu = (cpuSeconds() - start) / rounds;
        const double raceSeconds = race.frames / 60.0;
        std::printf("%4dx%-4d %8ld %9.1f %12.3f %14.1f %11.0f %9s\n", size[0], size[1], race.frames,
                    raceSeconds, cpu, raceSeconds / 60 / cpu, raceSeconds / cpu,
                    v.accepted ? "accepted" : v.reason.c_str());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld kB\n", usage.ru_maxrss);
    std::filesystem::remove_all(dir);
    return 0;
}
