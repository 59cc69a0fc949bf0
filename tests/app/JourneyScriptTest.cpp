// The example session in scripts/examples: a player's first visit from launch through a
// purchase, a paused race and the settings to the scores board, checked through the dump
// lines the script writes at each step.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "HeadlessSession.h"
#include "ScriptRunner.h"

namespace fs = std::filesystem;

namespace {

class JourneyScript : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morvasso-journey-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::ofstream(dir + "/tmpfile") << "0\n0\n2500\n0\n0\n0\n0\n0\n0\n1\n1\n0";
        previous = engine::setLogSink(nullptr);
    }
    void TearDown() override {
        engine::setLogSink(previous);
        fs::remove_all(dir);
    }
    std::string dir;
    engine::LogSink previous;
};

TEST_F(JourneyScript, EveryStepShowsTheScreenAndStateAPlayerWouldSee) {
    std::ostringstream dumps;
    {
        HeadlessSession::Options o;
        o.dataDir = dir;
        HeadlessSession session(o);
        ScriptRunner runner(session, dumps);
        std::ifstream script(MORVASSO_SOURCE_DIR "/scripts/examples/journey.script");
        ASSERT_TRUE(script.good());
        std::string error;
        ASSERT_TRUE(runner.load(script, "journey.script", error)) << error;
        session.launch();
        ASSERT_TRUE(runner.run(error)) << error;
    }
    std::vector<nlohmann::json> lines;
    std::istringstream in(dumps.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));

    std::vector<std::string> scenes;
    for (const auto& l : lines)
        scenes.push_back(l["scene"]);
    const std::vector<std::string> expected = {"SplashScene",   "MainMenuScene", "GarageScene",
                                               "GarageScene",   "GameScene",     "GameScene",
                                               "SettingsScene", "MainMenuScene", "ScoresScene"};
    ASSERT_EQ(scenes, expected);

    // The purchase: engine 2 bought for 2000, fitted at once, saved.
    EXPECT_EQ(lines[2]["app"]["totalMoney"], 2500);
    EXPECT_EQ(lines[3]["app"]["totalMoney"], 500);
    EXPECT_EQ(lines[3]["app"]["currentEngine"], 1);
    EXPECT_EQ(lines[3]["app"]["purchasedEngines"], nlohmann::json::array({true, true, false}));

    // The race was driven: score and battery moved, then the pause froze it.
    const auto& driven = lines[4]["race"];
    EXPECT_GT(driven["score"].get<int>(), 0);
    EXPECT_LT(driven["batteryWidth"].get<double>(), 124.0);
    EXPECT_EQ(driven["driveState"], 5) << "the finger was lifted";
    EXPECT_FALSE(driven["paused"].get<bool>());
    EXPECT_TRUE(lines[5]["race"]["paused"].get<bool>());

    // Leaving the race for the settings dropped it: nothing of it was paid or carried.
    EXPECT_EQ(lines[6]["app"]["level"], 1);
    EXPECT_EQ(lines[6]["app"]["tmpScore"], 0);
    EXPECT_EQ(lines[8]["app"]["totalMoney"], 500);

    std::ifstream saved(dir + "/tmpfile");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_EQ(text.str(), "1\n0\n500\n0\n0\n1\n0\n0\n0\n1\n1\n0");
}

} // namespace
