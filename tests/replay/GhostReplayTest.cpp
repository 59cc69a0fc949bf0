// The ghost of a best run, raced against its own replay: played back in the folder that
// keeps the run, the ghost must sit exactly on the car at every frame, through the level
// change, and the race must end exactly as it did without a ghost.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

#include "HeadlessSession.h"
#include "ReplayPlayer.h"
#include "SessionTouchDriver.h"
#include "StateDump.h"
#include "TempDataDir.h"
#include "ToolRuns.h"
#include "ghost/GhostFile.h"

TEST(GhostReplay, TheBestRunsGhostDrivesExactlyAsItsReplayAndChangesNothing) {
    TempDataDir data;
    ToolRuns::BotSettings settings;
    settings.mode = kGameModeTimeTrial;
    settings.maxFrames = 20000;
    const ToolRuns::BotResult run = ToolRuns::playBot(settings, data.path());
    ASSERT_EQ(run.replays.size(), 1u);
    ASSERT_TRUE(run.races.front().ended);
    ASSERT_GE(run.races.front().levelsReached, 2) << "the run should show the ghost's level change";
    ASSERT_TRUE(std::filesystem::exists(data.file(GhostFile::fileName(kGameModeTimeTrial, 480, 320))));
    const Replay& replay = run.replays.front();

    HeadlessSession::Options options;
    options.dataDir = data.path();
    HeadlessSession session(options);
    SessionTouchDriver driver(session);
    ReplayPlayer player(replay);
    session.launch();
    player.startRace();
    session.advance(1);
    player.raceShown();
    long compared = 0;
    std::set<int> levels;
    while (!player.finished()) {
        player.deliver(driver);
        session.advance(1);
        player.frameEnded();
        const nlohmann::json state = StateDump::state();
        if (!state.contains("race"))
            continue; // a fade between levels
        const nlohmann::json& race = state["race"];
        ASSERT_TRUE(race["ghost"].is_object()) << "frame " << player.frame();
        ASSERT_EQ(race["ghost"]["carX"], race["carX"]) << "frame " << player.frame();
        ASSERT_EQ(race["ghost"]["carY"], race["carY"]) << "frame " << player.frame();
        ASSERT_EQ(race["ghost"]["angle"], race["angle"]) << "frame " << player.frame();
        levels.insert(race["level"].get<int>());
        ++compared;
    }
    EXPECT_GT(compared, replay.frames * 9 / 10);
    EXPECT_EQ(levels.size(), static_cast<size_t>(run.races.front().levelsReached));
    // The end state was recorded before any ghost existed.
    EXPECT_EQ(ToolRuns::comparableState(), replay.endState);
}
