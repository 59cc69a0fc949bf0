// Scripts of the headless host: what is refused before anything runs, and what a run
// reports in its dump lines.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "HeadlessSession.h"
#include "ScriptRunner.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own data folder, a session not yet launched and a runner that writes dumps
// into a string stream. The order is load, session->launch, run: load parses the whole script and
// can refuse it, while run carries it out and can still stop at a line. Both report through the
// shared error string, and dumpLines turns the stream into JSON for checking.
class Script : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp needs the six X characters at the end and overwrites them in place, so the
        // pattern lives in a writable string that afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "morvasso-script-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The sink in use is remembered so that TearDown can put it back for the tests that
        // follow.
        previous = engine::setLogSink(nullptr);
        HeadlessSession::Options o;
        o.dataDir = dir;
        session = std::make_unique<HeadlessSession>(o);
        runner = std::make_unique<ScriptRunner>(*session, dumps);
    }
    void TearDown() override {
        // The runner was built on the session, so it goes first; the folder is deleted last, after
        // the session that uses it has ended.
        runner.reset();
        session.reset();
        engine::setLogSink(previous);
        fs::remove_all(dir);
    }
    bool load(const std::string& text) {
        std::istringstream in(text);
        // The name s.txt is just a label for error messages; the text comes from the string
        // stream.
        return runner->load(in, "s.txt", error);
    }
    std::vector<nlohmann::json> dumpLines() const {
        std::vector<nlohmann::json> out;
        std::istringstream in(dumps.str());
        for (std::string line; std::getline(in, line);)
            out.push_back(nlohmann::json::parse(line));
        return out;
    }

    std::string dir;
    engine::LogSink previous;
    std::ostringstream dumps;
    std::unique_ptr<HeadlessSession> session;
    std::unique_ptr<ScriptRunner> runner;
    std::string error;
};

// The expected error is compared as a whole, so its wording and line number are part of the
// contract.
struct BadLine {
    const char* script;
    const char* expectedError;
};

// GoogleTest finds this by name when it prints a parameter; without it a failing case would show
// the raw bytes of the struct.
void PrintTo(const BadLine& c, std::ostream* os) {
    *os << c.script;
}

class RefusedScript : public Script, public ::testing::WithParamInterface<BadLine> {};

// The session is never launched here, so these refusals come from reading the script alone.
TEST_P(RefusedScript, NamesTheLineAndTheProblem) {
    EXPECT_FALSE(load(GetParam().script));
    EXPECT_EQ(error, GetParam().expectedError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedScript,
    ::testing::Values(
        BadLine{"wait 1\n\n# fine\njump 3\n", "s.txt:4: unknown command 'jump'"},
        BadLine{"wait\n", "s.txt:1: 'wait' takes a frame count"},
        BadLine{"wait -3\n", "s.txt:1: 'wait' needs a non-negative frame count, got '-3'"},
        BadLine{"wait 2.5\n", "s.txt:1: 'wait' needs a non-negative frame count, got '2.5'"},
        BadLine{"touch 10\n", "s.txt:1: 'touch' takes X Y in window points"},
        BadLine{"tap 10 y\n", "s.txt:1: 'tap' needs two numbers, got '10 y'"},
        BadLine{"move nan 1\n", "s.txt:1: 'move' needs two numbers, got 'nan 1'"},
        BadLine{"release now\n", "s.txt:1: 'release' takes no arguments"},
        BadLine{"race rally\n", "s.txt:1: unknown race mode 'rally' (juice, timetrial or practice)"},
        BadLine{"tapitem\n", "s.txt:1: 'tapitem' takes a frame name and optionally which one (1 = first)"},
        BadLine{"tapitem a.png 0\n", "s.txt:1: 'tapitem' counts items from 1, got '0'"},
        BadLine{"screenshot a.png\n",
                "s.txt:1: screenshots need a GL renderer and this host has none (null renderer)"}));

TEST_F(Script, CommentsAndBlankLinesAreSkipped) {
    ASSERT_TRUE(load("# a comment\n\n   \nwait 3\n  # indented comment\ndump\n")) << error;
    // Just wait and dump count. A line of spaces and a comment after leading spaces are skipped as
    // well.
    EXPECT_EQ(runner->commandCount(), 2u);
}

TEST_F(Script, DumpReportsFrameSceneAndApp) {
    ASSERT_TRUE(load("wait 4\ndump\nwait 1\ndump\n")) << error;
    session->launch();
    ASSERT_TRUE(runner->run(error)) << error;
    const auto lines = dumpLines();
    ASSERT_EQ(lines.size(), 2u);
    // The first dump follows 4 frames and the second 4 + 1 = 5, so dumping itself advances
    // nothing.
    EXPECT_EQ(lines[0]["frame"], 4);
    EXPECT_EQ(lines[1]["frame"], 5);
    EXPECT_EQ(lines[0]["scene"], "SplashScene");
    const auto& app = lines[0]["app"];
    EXPECT_EQ(app["resolution"]["width"], 480);
    EXPECT_EQ(app["resolution"]["height"], 320);
    EXPECT_EQ(app["gotResolution"], true);
    EXPECT_EQ(app["purchasedEngines"], nlohmann::json::array({true, false, false}));
    EXPECT_EQ(app["settingAudio"], true);
    EXPECT_EQ(app["level"], 1);
    EXPECT_EQ(app["inGameScene"], false);
    // Outside a race the key is absent, not null, so a reader has to test for it first.
    EXPECT_FALSE(lines[0].contains("race"));
}

TEST_F(Script, RaceCommandStartsARaceAtLevelOne) {
    // The second race command is given while the first race is still running, and must replace it.
    ASSERT_TRUE(load("race juice\nwait 2\ndump\nrace practice\nwait 2\ndump\n")) << error;
    session->launch();
    ASSERT_TRUE(runner->run(error)) << error;
    const auto lines = dumpLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["scene"], "GameScene");
    // Fatal, because lines is const and reading a missing key from a const JSON object is
    // undefined.
    ASSERT_TRUE(lines[0].contains("race"));
    const auto& juice = lines[0]["race"];
    EXPECT_EQ(juice["mode"], "juice");
    EXPECT_EQ(juice["level"], 1);
    EXPECT_TRUE(juice["batteryWidth"].is_number());
    // Presence is what counts for these keys; no exact values are expected after two frames of
    // driving.
    for (const char* key : {"carX", "carY", "angle", "vx", "vy", "omega", "driveState", "distance", "score",
                            "money", "trickBonus", "frontFlips", "backFlips", "powerUpIndex", "paused"})
        EXPECT_TRUE(juice.contains(key)) << key;
    EXPECT_EQ(lines[0]["app"]["inGameScene"], true);
    EXPECT_EQ(lines[0]["app"]["level"], 1);

    ASSERT_TRUE(lines[1].contains("race"));
    EXPECT_EQ(lines[1]["race"]["mode"], "practice");
    // The key is still written in practice mode with null as its value, so both modes share one
    // layout.
    EXPECT_TRUE(lines[1]["race"]["batteryWidth"].is_null()) << "practice has no battery";
}

TEST_F(Script, TapitemWithoutSuchAnItemStopsAtItsLine) {
    ASSERT_TRUE(load("wait 1\ntapitem nothing_normal.png\ndump\n")) << error;
    session->launch();
    EXPECT_FALSE(runner->run(error));
    EXPECT_EQ(error, "s.txt:2: no visible enabled menu item shows 'nothing_normal.png'");
    EXPECT_TRUE(dumps.str().empty()) << "the run stopped before the dump";
}

TEST_F(Script, TapitemCanPickOneOfSeveralItemsThatLookAlike) {
    // The main menu shows one selection button per row, all with the same look.
    ASSERT_TRUE(load("wait 900\ntapitem main_menu_btn_selection_normal.png 5\n"
                     "tapitem main_menu_btn_selection_normal.png 99\n"))
        << error;
    session->launch();
    EXPECT_FALSE(runner->run(error));
    EXPECT_EQ(error, "s.txt:3: fewer than 99 visible enabled menu items show "
                     "'main_menu_btn_selection_normal.png'");
}

} // namespace
