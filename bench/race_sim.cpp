// Whole races: the autopilot plays one juice race per profile through its level changes
// with the null renderer. Prints the frames simulated per CPU second, the peak resident
// memory at the end of each level (it should not grow from level to level), and the
// autopilot's jumps, landings on the wheels and flips.
#include <engine/Engine.h>
#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Autopilot.h"
#include "HeadlessSession.h"
#include "SessionTouchDriver.h"
#include "race/GameScene.h"

namespace {

// CPU time of the process over all its threads; the race is timed as the difference of two
// readings.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The kernel's high-water mark for the whole process, in kB. It never falls, so a later profile
// starts from the peak of the earlier ones. The text after the six characters of "VmHWM:" is
// parsed up to its unit; without that line, getrusage supplies the peak, also in kB on Linux.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident memory at this moment, which can fall again, unlike the peak. Returns 0 if the line is
// not found.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // 108,000 frames by default, 30 minutes of racing at 60 frames a second.
    const long cap = argc > 1 ? std::stol(argv[1]) : 60L * 60 * 30;
    engine::setLogSink(nullptr); // the race logs every frame; it would dominate the cost
    const int sizes[][2] = {{320, 240}, {480, 320}, {800, 480}, {1024, 768}, {1280, 768}};
    std::printf("%-9s %7s %8s %10s %7s %9s %6s %7s %13s  %s\n", "profile", "levels", "frames", "frames/cpu",
                "score", "distance", "jumps", "wheels", "flips/longest",
                "peak RSS (VmHWM) / RSS at each level end, kB");
    for (const auto& size : sizes) {
        // mkdtemp overwrites the X's in place, so this must be a writable array and a new one for
        // each profile.
        char dirTemplate[] = "/tmp/morvasso-bench-XXXXXX";
        const std::string dataDir = mkdtemp(dirTemplate);
        std::vector<std::string> memory;
        Autopilot::RaceSummary summary;
        long frames = 0;
        double cpu = 0;
        {
            HeadlessSession::Options so;
            so.width = size[0];
            so.height = size[1];
            so.dataDir = dataDir;
            HeadlessSession session(so);
            SessionTouchDriver driver(session);
            Autopilot pilot;
            session.launch();
            session.startRace(kGameModeJuice);
            int level = 1;
            // Started after the launch and the race's set-up, so they are not counted; the
            // autopilot's own work is.
            const double start = cpuSeconds();
            while (frames < cap && !pilot.raceOver()) {
                pilot.update(driver);
                session.advance(1);
                ++frames;
                const GameScene* race = GameScene::sharedScene();
                // The level has just changed, so this sample closes the one before it. The last
                // level has no such change and is sampled after the loop.
                if (race && race->getLevel() != level) {
                    memory.push_back(std::to_string(peakResidentKb()) + "/" + std::to_string(residentKb()));
                    level = race->getLevel();
                }
            }
            cpu = cpuSeconds() - start;
            memory.push_back(std::to_string(peakResidentKb()) + "/" + std::to_string(residentKb()) +
                             (pilot.raceOver() ? " (end)" : " (cut)"));
            // Copied out because the pilot and the session end with this block, before their data
            // directory is removed.
            summary = pilot.races().back();
        }
        std::filesystem::remove_all(dataDir);
        std::string mem;
        for (const std::string& m : memory)
            mem += (mem.empty() ? "" : ", ") + m;
        char profile[16];
        std::snprintf(profile, sizeof profile, "%dx%d", size[0], size[1]);
        std::printf("%-9s %7d %8ld %10.0f %7d %8.0fm %6d %6.0f%% %5d/%5.2fs  %s\n", profile,
                    summary.levelsReached, frames, frames / cpu, summary.score, summary.distanceMetres,
                    summary.jumps, 100 * summary.landingRate(), summary.frontFlips + summary.backFlips,
                    summary.longestFlightSeconds, mem.c_str());
    }
    return 0;
}
