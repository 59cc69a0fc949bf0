// The autopilot finishes level 1 of a juice race by touches alone. The frame budget is a
// count of simulated frames, so the test is deterministic and says nothing about speed.
#include <gtest/gtest.h>

#include "TempDataDir.h"
#include "ToolRuns.h"

TEST(Autopilot, FinishesLevelOneOfAJuiceRaceWithinItsFrameBudget) {
    TempDataDir data;
    ToolRuns::BotSettings settings;
    settings.mode = kGameModeJuice;
    settings.maxFrames = 6000; // level 1 is 22 screens: about 1500 frames of good driving
    const ToolRuns::BotResult result = ToolRuns::playBot(settings, data.path());
    ASSERT_EQ(result.races.size(), 1u);
    const Autopilot::RaceSummary& race = result.races.front();
    EXPECT_GE(race.levelsReached, 2) << "distance " << race.distanceMetres << " m";
    EXPECT_GT(race.score, 0);
    EXPECT_GT(race.distanceMetres, 300);
}

TEST(Autopilot, PlaysATimeTrialToItsGameOverAndStopsThere) {
    TempDataDir data;
    ToolRuns::BotSettings settings;
    settings.mode = kGameModeTimeTrial;
    settings.maxFrames = 20000;
    const ToolRuns::BotResult result = ToolRuns::playBot(settings, data.path());
    ASSERT_EQ(result.races.size(), 1u);
    EXPECT_TRUE(result.races.front().ended);
    EXPECT_GT(result.races.front().score, 0);
    // Time trial places no battery bonuses, so the race earns nothing.
    EXPECT_EQ(result.races.front().money, result.replays.front().totalMoney);
}
