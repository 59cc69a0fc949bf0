// The autopilot finishes level 1 of a juice race by touches alone. The frame budget is a
// count of simulated frames, so the test is deterministic and says nothing about speed.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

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

// What the bot does after each frame, from the races the autopilot has seen. A race ends at
// its game over, at a practice restart (the autopilot then sees a new race) or at the
// frame cap; the bot stops once it has played the races it was asked for.
struct BotStepCase {
    const char* name;
    std::vector<std::pair<long, bool>> races; // frames, ended
    long wanted;
    ToolRuns::BotStep expected;
};

void PrintTo(const BotStepCase& c, std::ostream* os) {
    *os << c.name;
}

class BotStepTest : public ::testing::TestWithParam<BotStepCase> {};

TEST_P(BotStepTest, StopsAfterTheRacesAskedForWithinTheFrameCap) {
    std::vector<Autopilot::RaceSummary> races;
    for (const auto& [frames, ended] : GetParam().races) {
        Autopilot::RaceSummary r;
        r.mode = kGameModePractice;
        r.frames = frames;
        r.ended = ended;
        races.push_back(r);
    }
    EXPECT_EQ(ToolRuns::nextBotStep(races, GetParam().wanted, 100), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BotStepTest,
    ::testing::Values(
        BotStepCase{"nothing_seen_yet", {}, 1, ToolRuns::BotStep::Drive},
        BotStepCase{"running", {{10, false}}, 1, ToolRuns::BotStep::Drive},
        BotStepCase{"cut_at_the_cap", {{100, false}}, 1, ToolRuns::BotStep::Stop},
        BotStepCase{"game_over", {{40, true}}, 1, ToolRuns::BotStep::Stop},
        BotStepCase{"practice_restarted", {{40, true}, {5, false}}, 1, ToolRuns::BotStep::Stop},
        BotStepCase{"restarted_twice", {{40, true}, {40, true}, {3, false}}, 2, ToolRuns::BotStep::Stop},
        BotStepCase{"game_over_more_wanted", {{40, true}}, 2, ToolRuns::BotStep::PressAccept},
        BotStepCase{"restarted_more_wanted", {{40, true}, {5, false}}, 2, ToolRuns::BotStep::Drive},
        BotStepCase{"cut_more_wanted", {{40, true}, {100, false}}, 3, ToolRuns::BotStep::StartNext}),
    [](const auto& info) { return std::string(info.param.name); });
