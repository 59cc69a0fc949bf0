// The board leader's ghost through the whole service on loopback: a race the game plays is
// verified, the verifier's re-simulation leaves the car's track with the entry, the game's
// client fetches it and picks it on the board, and in a race the ghost then drives exactly
// as the leader's replay does, frame by frame. Only verified entries of the asking game's
// physics build serve one.
#include <curl/curl.h>
#include <engine/Log.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "HeadlessSession.h"
#include "HttpTransport.h"
#include "LoopbackServers.h"
#include "ReplayPlayer.h"
#include "SessionTouchDriver.h"
#include "StateDump.h"
#include "TempDataDir.h"
#include "TempDir.h"
#include "ToolRuns.h"
#include "app/FileOperation.h"
#include "ghost/GhostFile.h"
#include "ghost/GhostKeeper.h"

namespace {

// The run behind an entry, fetched the way the game's scores board does.
int fetchGhost(const std::string& url, const std::string& build, int mode, int rank, std::string& bytes) {
    TempDataDir home;
    HttpTransport::Options o;
    o.baseUrl = url;
    o.build = build;
    HttpTransport t(o, home.path());
    int status = 1;
    t.loadRace(mode, rank, [&](int s, std::string race) {
        status = s;
        bytes = std::move(race);
    });
    for (int i = 0; i < 2000 && status == 1; ++i) {
        t.poll();
        usleep(2000);
    }
    return status;
}

} // namespace

TEST(LeaderGhost, TheLeadersRunFetchedFromTheServiceDrivesAsItsReplayDoes) {
    TempDir dir;
    ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.startVerified("sqlite:" + dir.file("lb.sqlite"), error,
                                      {"--max-race-frames", "50000", "--submit-rate", "0"}))
        << error;
    const std::string url = service.baseUrl();

    const engine::LogSink quiet = engine::setLogSink(nullptr);
    TempDataDir player;
    ToolRuns::BotSettings settings;
    settings.mode = kGameModeTimeTrial;
    settings.leaderboardUrl = url;
    const ToolRuns::BotResult played = ToolRuns::playBot(settings, player.path());
    engine::setLogSink(quiet);
    ASSERT_EQ(played.replays.size(), 1u);
    const Replay& race = played.replays[0];
    ASSERT_GT(race.score, 0);

    std::string bytes;
    ASSERT_EQ(fetchGhost(url, race.build, 1, 1, bytes), 0);
    GhostTrack leader;
    ASSERT_TRUE(GhostFile::accept(bytes, leader, error)) << error;
    EXPECT_EQ(leader.mode, kGameModeTimeTrial);
    EXPECT_EQ(leader.score, race.score);
    EXPECT_EQ(leader.width, 480);
    EXPECT_EQ(leader.height, 320);

    // Only a verified entry of the game's own build has one to give.
    struct Refused {
        const char* what;
        std::string build;
        int mode, rank;
    };
    for (const Refused& r : {Refused{"another physics build", "0123456789abcdef0123456789abcdef", 1, 1},
                             Refused{"past the end of the board", race.build, 1, 2},
                             Refused{"the other mode's empty board", race.build, 0, 1}}) {
        std::string none;
        EXPECT_EQ(fetchGhost(url, r.build, r.mode, r.rank, none), -1) << r.what;
        EXPECT_TRUE(none.empty()) << r.what;
    }

    // Another player picks it on their board and races the leader's own replay against it.
    TempDataDir rival;
    FileOperation::setDataDirectory(rival.path());
    ASSERT_TRUE(GhostKeeper().pickBoardRun(kGameModeTimeTrial, 480, 320, bytes, "leader", error)) << error;
    HeadlessSession::Options options;
    options.dataDir = rival.path();
    HeadlessSession session(options);
    SessionTouchDriver driver(session);
    ReplayPlayer replay(race);
    session.launch();
    replay.startRace();
    session.advance(1);
    replay.raceShown();
    long compared = 0;
    while (!replay.finished()) {
        replay.deliver(driver);
        session.advance(1);
        replay.frameEnded();
        const nlohmann::json state = StateDump::state();
        if (!state.contains("race"))
            continue; // between levels
        const nlohmann::json& car = state["race"];
        ASSERT_TRUE(car["ghost"].is_object()) << "frame " << replay.frame();
        ASSERT_EQ(car["ghost"]["carX"], car["carX"]) << "frame " << replay.frame();
        ASSERT_EQ(car["ghost"]["carY"], car["carY"]) << "frame " << replay.frame();
        ASSERT_EQ(car["ghost"]["angle"], car["angle"]) << "frame " << replay.frame();
        ++compared;
    }
    EXPECT_GT(compared, race.frames * 9 / 10);
    service.kill(SIGTERM);
}
