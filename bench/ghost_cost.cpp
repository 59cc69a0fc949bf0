// Ghost cars: what a recorded run costs. For each profile the autopilot drives a juice and
// a time-trial race to its end; the run it leaves behind is measured as it is held in
// memory and as it is written (bytes per minute of racing, time to write and read it).
// The same race is then played back twice from its replay, once with the ghost of its own
// run and once without, frames timed side by side, with the quads and draw calls the
// null renderer counts; and the ghost's own per-frame work (record one pose, place the
// three sprites) is timed in a tight loop.
#include <engine/Engine.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "HeadlessSession.h"
#include "ReplayPlayer.h"
#include "SessionTouchDriver.h"
#include "ToolRuns.h"
#include "app/GameApp.h"
#include "ghost/GhostCar.h"
#include "ghost/GhostFile.h"
#include "ghost/GhostKeeper.h"
#include "ghost/GhostRun.h"
#include "race/GameScene.h"

namespace {

// Reads the CPU time of the whole process, all threads together, so time asleep or spent on other
// programs does not count. A single reading means nothing here; callers subtract two.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Averages over the timed frames of one playback. ghostShown turns true on the first frame that
// has a ghost and stays true, so main can mark a "with" row whose playback had none.
struct Playback {
    double usPerFrame = 0;
    double quadsPerFrame = 0;
    double drawCallsPerFrame = 0;
    bool ghostShown = false;
};

// Plays the replay to its end in a fresh session. The two playbacks main compares differ in
// dataDir alone: one directory holds the ghost file of the bot's race, the other starts without
// it.
Playback playBack(const Replay& replay, const std::string& dataDir) {
    HeadlessSession::Options options;
    options.width = replay.width;
    options.height = replay.height;
    options.dataDir = dataDir;
    HeadlessSession session(options);
    SessionTouchDriver driver(session);
    ReplayPlayer player(replay);
    session.launch();
    player.startRace();
    // This frame, between startRace and raceShown, runs before the timed loop and is left out of
    // the averages.
    session.advance(1);
    player.raceShown();
    Playback out;
    double spent = 0;
    long frames = 0, quads = 0, calls = 0;
    while (!player.finished()) {
        // The recorded input is handed over before the clock is read, so the cost of replaying it
        // stays out of the frame time.
        player.deliver(driver);
        const double t0 = cpuSeconds();
        session.advance(1);
        spent += cpuSeconds() - t0;
        player.frameEnded();
        // Must be read after advance and before the next one, since the renderer reports the last
        // frame.
        const engine::RenderStats& stats = engine::Director::getInstance()->getRenderer()->lastFrameStats();
        quads += stats.quads;
        calls += stats.drawCalls;
        ++frames;
        if (GameScene* race = GameScene::sharedScene())
            if (race->getGhostRun() && race->getGhostRun()->ghost())
                out.ghostShown = true;
    }
    // Seconds to microseconds per frame: 0.9 s spent over 3000 frames gives 300.
    out.usPerFrame = 1e6 * spent / frames;
    out.quadsPerFrame = double(quads) / frames;
    out.drawCallsPerFrame = double(calls) / frames;
    return out;
}

// The ghost's own work per frame, without the rest of the race.
void timeTheGhostsOwnWork(const GhostTrack& track) {
    const std::string dir = std::filesystem::temp_directory_path() / "morvasso-ghost-bench-own";
    std::filesystem::create_directories(dir);
    HeadlessSession::Options options;
    options.width = track.width;
    options.height = track.height;
    options.dataDir = dir;
    HeadlessSession session(options);
    session.launch();
    GameScene* race = session.startRace(track.mode);
    engine::RefPtr<GhostCar> ghost =
        GhostCar::create("game_car.png", "game_car_tires_back_000.png", "game_car_tires_front_000.png");
    // The ghost joins a real race scene, but the session is not advanced during the loop below, so
    // neither drawing nor physics enters the figure.
    race->addChild(ghost, 0);
    GhostKeeper keeper;
    const int id = keeper.beginLevel(track.mode, 1, true, track.width, track.height, 0);
    const std::vector<GhostFrame>& poses = track.levels[0];
    const long n = 2000000;
    const double t0 = cpuSeconds();
    for (long i = 0; i < n; ++i) {
        // Levels count from 1 in at() and from 0 in the levels vector, so both name the first
        // level here. The modulo wraps round its poses, so a short level still feeds all the
        // iterations.
        const GhostFrame& f = track.at(1, i % static_cast<long>(poses.size()));
        if (i % 200000 == 0)
            keeper.beginLevel(track.mode, 1, true, track.width, track.height, 0); // keep memory bounded
        keeper.record(id, f);
        ghost->show(f);
    }
    // The total is divided by the 2,000,000 passes: 0.1 s in all would print as 50 ns. The
    // restarts of the level, ten in the loop, are included.
    const double t1 = cpuSeconds();
    std::printf("ghost's own work: %.1f ns per frame (record one pose, place three sprites)\n",
                1e9 * (t1 - t0) / n);
    (void)id;
    std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char** argv) {
    engine::setLogSink([](const engine::LogLine&) {});
    // The cap counts frames, not seconds: at 60 frames a second the default of 20000 is about five
    // and a half minutes of racing.
    const long cap = argc > 1 ? std::atol(argv[1]) : 20000;
    struct Profile {
        int w, h;
    };
    GhostTrack sample;
    std::printf(
        "| profile | mode | minutes | levels | memory KB/min | file KB/min | write ms/min | read ms/min | "
        "us/frame without | us/frame with | quads +/frame | draw calls +/frame |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Profile& p :
         {Profile{320, 240}, Profile{480, 320}, Profile{800, 480}, Profile{1024, 768}, Profile{1280, 768}}) {
        for (kGameMode mode : {kGameModeJuice, kGameModeTimeTrial}) {
            const std::string dir =
                std::filesystem::temp_directory_path() /
                ("morvasso-ghost-bench-" + std::to_string(p.w) + "-" + gameModeName(mode));
            // Clears what an earlier run left, so the ghost loaded below can only come from this
            // race.
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            ToolRuns::BotSettings settings;
            settings.width = p.w;
            settings.height = p.h;
            settings.mode = mode;
            settings.maxFrames = cap;
            const ToolRuns::BotResult run = ToolRuns::playBot(settings, dir);
            GhostTrack track;
            std::string error;
            // A race cut off by the cap gets a row saying so and the next mode goes on; the
            // figures below need a finished run.
            if (run.races.empty() || !run.races.front().ended) {
                std::printf("| %dx%d | %s | the race did not end within %ld frames: no best run to keep |\n",
                            p.w, p.h, gameModeName(mode), cap);
                continue;
            }
            if (run.replays.empty() ||
                !GhostFile::load(dir + "/" + GhostFile::fileName(mode, p.w, p.h), track, error)) {
                std::printf("| %dx%d | %s | the race kept no ghost (%s) |\n", p.w, p.h, gameModeName(mode),
                            error.c_str());
                continue;
            }
            // 3600 frames make a minute at 60 frames a second, so 5400 frames count as 1.5
            // minutes.
            const double minutes = track.frameCount() / 3600.0;
            // Counts the poses alone, frames times the size of one GhostFrame, without spare
            // vector capacity or the track's own fields.
            const double memoryKb = track.frameCount() * sizeof(GhostFrame) / 1024.0;
            const int rounds = 20;
            double t0 = cpuSeconds();
            std::string bytes;
            for (int i = 0; i < rounds; ++i)
                bytes = GhostFile::encode(track);
            const double writeMs = 1e3 * (cpuSeconds() - t0) / rounds;
            t0 = cpuSeconds();
            for (int i = 0; i < rounds; ++i) {
                // A new track every round, so each decode pays for its own allocations instead of
                // reusing the last round's.
                GhostTrack back;
                GhostFile::decode(bytes, back, error);
            }
            const double readMs = 1e3 * (cpuSeconds() - t0) / rounds;

            const Playback with = playBack(run.replays.front(), dir);
            const std::string bare = dir + "-bare";
            std::filesystem::create_directories(bare);
            const Playback without = playBack(run.replays.front(), bare);
            std::printf(
                "| %dx%d | %s | %.2f | %zu | %.1f | %.1f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |%s\n",
                p.w, p.h, gameModeName(mode), minutes, track.levels.size(), memoryKb / minutes,
                bytes.size() / 1024.0 / minutes, writeMs / minutes, readMs / minutes, without.usPerFrame,
                with.usPerFrame, with.quadsPerFrame - without.quadsPerFrame,
                with.drawCallsPerFrame - without.drawCallsPerFrame,
                with.ghostShown ? "" : " (no ghost shown!)");
            // One track is kept for the tight loop at the end. If this race was skipped, sample
            // has no levels and that timing is left out, because it reads levels[0].
            if (p.w == 480 && mode == kGameModeJuice)
                sample = track;
            std::filesystem::remove_all(dir);
            std::filesystem::remove_all(bare);
        }
    }
    if (!sample.levels.empty())
        timeTheGhostsOwnWork(sample);
    return 0;
}
