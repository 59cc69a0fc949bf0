// The ghost in the race, as the player meets it: a race that sets a new best becomes the
// ghost of the next race of its mode, which follows that run frame for frame whatever the
// player does, level by level; it never replaces a better run, it can be switched off,
// and a file it cannot trust is left alone with a log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameHarness.h"
#include "app/GameApp.h"
#include "ghost/GhostFile.h"
#include "ghost/GhostKeeper.h"
#include "ghost/GhostRun.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

constexpr float kJoystickX = 432;
constexpr float kJoystickRest = 160;

// What the player's car did: its sprites' poses, per level, at each of the level's frames.
struct DrivenRun {
    std::vector<std::vector<GhostFrame>> levels;
    int score = 0;
    bool ended = false;
};

bool gameOverShown(const GameHarness& h) {
    for (const MenuItemInfo& item : h.menuItems())
        if (item.frame == "game_over_btn_accept_normal.png")
            return true;
    return false;
}

GhostFrame carPose(const GameScene* race) {
    GhostRun::CarSprites car;
    car.chassis = race->getPlayer()->GetSprite();
    car.backWheel = race->getBackWheel()->GetSprite();
    car.frontWheel = race->getFrontWheel()->GetSprite();
    return GhostRun::poseOf(car);
}

// Holds the joystick at throttleY on each level, once the car has come down on its wheels
// (a push in the air tilts instead), until the race is over; watches the car every frame.
DrivenRun driveToTheEnd(GameHarness& h, kGameMode mode, float throttleY) {
    DrivenRun run;
    h.app()->setLevel(1);
    h.app()->setTmpScore(0);
    // Built here rather than by startRace, so that the pose the car is built in is seen.
    engine::Director::getInstance()->replaceScene(GameScene::scene(mode, false));
    GameScene* level = nullptr;
    // After each frame: the car of the level that ran it, and a new level's starting pose.
    auto observe = [&](GameScene* race) {
        if (race != level) {
            level = race;
            run.levels.emplace_back();
        }
        const long at = race->getGhostRun()->frame();
        std::vector<GhostFrame>& poses = run.levels.back();
        if (static_cast<long>(poses.size()) == at)
            poses.push_back(carPose(race));
        else if (static_cast<long>(poses.size()) < at)
            ADD_FAILURE() << "frames went by unseen";
    };
    observe(GameScene::sharedScene());
    bool prompt = true;
    bool holding = false;
    int onGround = 0;
    // The race built above runs from the next frame; until then the last one still shows.
    auto over = [&h] { return h.race() == GameScene::sharedScene() && gameOverShown(h); };
    for (int frame = 0; frame < 40000 && !over(); ++frame) {
        GameScene* race = GameScene::sharedScene();
        const bool shown = h.race() == race && h.runningLayerClass() == "GameScene";
        onGround = race->getPlayer()->isFlying() ? 0 : onGround + 1;
        if (prompt && shown) {
            h.touch(240, 160);
            h.release();
            prompt = false;
        } else if (!holding && onGround >= 30 && shown) {
            h.touch(kJoystickX, kJoystickRest);
            h.move(kJoystickX, throttleY);
            holding = true;
        }
        h.advance(1);
        observe(race);
        if (GameScene::sharedScene() != race) {
            h.release(); // a new level: the finger comes off and goes on again there
            holding = false;
            onGround = 0;
            observe(GameScene::sharedScene());
        }
    }
    run.ended = over();
    run.score = GameScene::sharedScene()->getPlayer()->score;
    h.release();
    return run;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ghostPath(const GameHarness& h, kGameMode mode, int w = 480, int h2 = 320) {
    return h.dataDir() + "/" + GhostFile::fileName(mode, w, h2);
}

const GhostCar* ghostOf(const GameHarness& h) {
    const GameScene* race = h.race();
    return race && race->getGhostRun() ? race->getGhostRun()->ghost() : nullptr;
}

void expectGhostAt(const GameHarness& h, const GhostFrame& expected, const std::string& where) {
    const GhostCar* ghost = ghostOf(h);
    ASSERT_NE(ghost, nullptr) << where;
    GhostRun::CarSprites parts{ghost->chassis(), ghost->backWheel(), ghost->frontWheel()};
    ASSERT_EQ(GhostRun::poseOf(parts), expected) << where;
}

// One driven run shared by the tests that only race against it.
class GhostRace : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        harness_ = new GameHarness();
        harness_->skipToMainMenu();
        best_ = new DrivenRun(driveToTheEnd(*harness_, kGameModeTimeTrial, 230));
    }
    static void TearDownTestSuite() {
        delete best_;
        delete harness_;
    }
    static GameHarness* harness_;
    static DrivenRun* best_;
};
GameHarness* GhostRace::harness_ = nullptr;
DrivenRun* GhostRace::best_ = nullptr;

} // namespace

TEST_F(GhostRace, TheBestRunIsKeptForItsModeAndWindowSize) {
    GameHarness& h = *harness_;
    ASSERT_TRUE(best_->ended);
    ASSERT_GE(best_->levels.size(), 2u) << "the run should reach the second level";
    EXPECT_EQ(h.app()->timeTrialMaxScore, best_->score);
    ASSERT_TRUE(std::filesystem::exists(ghostPath(h, kGameModeTimeTrial)));
    EXPECT_FALSE(std::filesystem::exists(ghostPath(h, kGameModeJuice)));
    GhostTrack kept;
    std::string error;
    ASSERT_TRUE(GhostFile::load(ghostPath(h, kGameModeTimeTrial), kept, error)) << error;
    EXPECT_EQ(kept.score, best_->score);
    EXPECT_EQ(kept.levels, best_->levels);
}

TEST_F(GhostRace, TheNextRaceShowsItFromItsFirstFrameAndItKeepsToItsOwnRun) {
    GameHarness& h = *harness_;
    // The player waits at the start; the ghost drives its run and then stays where it left
    // the level.
    GameScene* race = h.startRace(kGameModeTimeTrial);
    const std::vector<GhostFrame>& first = best_->levels[0];
    const long frames = static_cast<long>(first.size()) + 120;
    for (long i = 0; i < frames; ++i) {
        const long at = race->getGhostRun()->frame();
        expectGhostAt(h, first[std::min<long>(at, first.size() - 1)], "level 1, frame " + std::to_string(at));
        h.advance(1);
    }
    EXPECT_GE(race->getGhostRun()->frame(), static_cast<long>(first.size()));
    EXPECT_EQ(race->getLevel(), 1);
}

TEST_F(GhostRace, ItGoesOnWithThePlayerIntoEachLevelItsRunReached) {
    GameHarness& h = *harness_;
    struct Case {
        int level;
        bool shown;
    };
    const int reached = static_cast<int>(best_->levels.size());
    for (const Case& c : {Case{2, reached >= 2}, Case{reached + 1, false}}) {
        h.app()->setLevel(c.level);
        h.app()->setTmpScore(1000);
        engine::Director::getInstance()->replaceScene(GameScene::scene(kGameModeTimeTrial, true));
        h.advance(1);
        GameScene* race = h.race();
        ASSERT_NE(race, nullptr);
        if (!c.shown) {
            EXPECT_EQ(ghostOf(h), nullptr) << "level " << c.level;
            continue;
        }
        const std::vector<GhostFrame>& poses = best_->levels[c.level - 1];
        for (int i = 0; i < 300; ++i) {
            const long at = race->getGhostRun()->frame();
            expectGhostAt(h, poses[std::min<long>(at, poses.size() - 1)],
                          "level 2, frame " + std::to_string(at));
            h.advance(1);
        }
    }
    h.app()->setLevel(1);
    h.app()->setTmpScore(0);
}

TEST_F(GhostRace, PracticeShowsNoGhost) {
    harness_->startRace(kGameModePractice);
    harness_->advance(30);
    EXPECT_EQ(ghostOf(*harness_), nullptr);
}

TEST(GhostKeeping, AWorseRunLeavesTheBestGhostAndAFasterOneReplacesIt) {
    GameHarness h;
    h.skipToMainMenu();
    const DrivenRun slow = driveToTheEnd(h, kGameModeTimeTrial, 185);
    ASSERT_TRUE(slow.ended);
    const std::string kept = fileBytes(ghostPath(h, kGameModeTimeTrial));
    ASSERT_FALSE(kept.empty());

    const DrivenRun slower = driveToTheEnd(h, kGameModeTimeTrial, 175);
    ASSERT_TRUE(slower.ended);
    ASSERT_LT(slower.score, slow.score);
    EXPECT_EQ(fileBytes(ghostPath(h, kGameModeTimeTrial)), kept);

    const DrivenRun fast = driveToTheEnd(h, kGameModeTimeTrial, 230);
    ASSERT_GT(fast.score, slow.score);
    GhostTrack now;
    std::string error;
    ASSERT_TRUE(GhostFile::load(ghostPath(h, kGameModeTimeTrial), now, error)) << error;
    EXPECT_EQ(now.score, fast.score);
    EXPECT_EQ(now.levels, fast.levels);
    EXPECT_FALSE(std::filesystem::exists(ghostPath(h, kGameModeTimeTrial) + ".tmp"));
}

TEST(GhostKeeping, SwitchedOffNoGhostIsShownTheBestIsStillKeptAndTheChoiceIsRemembered) {
    GameHarness h;
    h.skipToMainMenu();
    h.app()->ghosts.setEnabled(false);
    const DrivenRun run = driveToTheEnd(h, kGameModeTimeTrial, 230);
    ASSERT_TRUE(run.ended);
    EXPECT_TRUE(std::filesystem::exists(ghostPath(h, kGameModeTimeTrial)));
    h.startRace(kGameModeTimeTrial);
    h.advance(10);
    EXPECT_EQ(ghostOf(h), nullptr);

    GhostKeeper nextLaunch; // reads the same data folder
    EXPECT_FALSE(nextLaunch.enabled());
    nextLaunch.setEnabled(true);
    h.app()->ghosts = GhostKeeper();
    h.startRace(kGameModeTimeTrial);
    EXPECT_NE(ghostOf(h), nullptr);
}

TEST(GhostKeeping, AFileItCannotTrustIsIgnoredWithALogLine) {
    GhostTrack track;
    track.version = GhostFile::gameVersion();
    track.mode = kGameModeJuice;
    track.width = 480;
    track.height = 320;
    track.levels.push_back(std::vector<GhostFrame>(10));
    const std::string good = GhostFile::encode(track);
    std::string flipped = good;
    flipped[good.size() / 2] ^= 1;
    GhostTrack other = track;
    other.version = "0.0.1-other";
    GhostTrack bigger = track;
    bigger.width = 800;
    bigger.height = 480;
    GhostTrack timeTrial = track;
    timeTrial.mode = kGameModeTimeTrial;

    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"damaged", flipped, "checksum"},
        {"cut short", good.substr(0, good.size() / 2), "checksum"},
        {"not a ghost", "tmpfile contents\n", "not a ghost file"},
        {"another game build", GhostFile::encode(other), "0.0.1-other"},
        {"another window size", GhostFile::encode(bigger), "driven at 800x480"},
        {"another mode", GhostFile::encode(timeTrial), "another mode"},
    };
    for (const Case& c : cases) {
        GameHarness h;
        h.skipToMainMenu();
        std::ofstream(ghostPath(h, kGameModeJuice), std::ios::binary) << c.bytes;
        h.clearLogs();
        h.startRace(kGameModeJuice);
        h.advance(5);
        EXPECT_EQ(ghostOf(h), nullptr) << c.what;
        EXPECT_TRUE(h.logged("ghost ignored")) << c.what;
        EXPECT_TRUE(h.logged(c.logged)) << c.what;
    }
    // The good file, for contrast, is shown.
    GameHarness h;
    h.skipToMainMenu();
    std::ofstream(ghostPath(h, kGameModeJuice), std::ios::binary) << good;
    h.startRace(kGameModeJuice);
    EXPECT_NE(ghostOf(h), nullptr);
}
