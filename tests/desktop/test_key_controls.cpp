// Keys played on the real game: they must do exactly what the matching touches do.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "KeyControls.h"
#include "RaceSetup.h"
#include "overlays/HUDLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"
#include "scenes/GarageScene.h"
#include "scenes/ScoresScene.h"
#include "scenes/SettingsScene.h"

namespace {

// Plays races in a GameHarness through KeyControls and checks what comes out: the car's drive
// state, its movement, the HUD knob and the touches sent. A test sets the joystick between -1 and
// 1 and then advances the game before it reads the car. Most tests begin with this helper, which
// uses up the starting touch and leaves the joystick at rest. Where a race pauses, resumes or
// gives way to the next level, keys.update() must run to bring the finger in line with it.
GameScene* startedRace(GameHarness& game, KeyControls& keys) {
    GameScene* race = game.startRace(kGameModeJuice);
    // The first touch of a new race only starts it, wherever it ends.
    keys.setJoystick(1);
    game.advance(1);
    keys.setJoystick(0);
    game.advance(1);
    return race;
}

} // namespace

TEST(KeyControls, JoystickPointsMatchTheHudTravel) {
    // 480 x 320: centre 160, steps of 16 up to 240; full throttle lies in (224, 240].
    const engine::Size window(480, 320);
    const engine::Vec2 up = KeyControls::joystickPoint(1, window);
    const engine::Vec2 down = KeyControls::joystickPoint(-1, window);
    EXPECT_FLOAT_EQ(up.x, 432);
    EXPECT_GT(up.y, 224);
    EXPECT_LE(up.y, 240);
    // Down only has to lie below the centre and within the travel, because reverse has no steps:
    // -0.5 and -1 both give drive state 6 in the tests below.
    EXPECT_LT(down.y, 160);
    EXPECT_GE(down.y, 80);
}

TEST(KeyControls, UpHeldGivesFullThrottleDownGivesReverseReleaseIdles) {
    GameHarness game;
    KeyControls keys;
    GameScene* race = startedRace(game, keys);
    ASSERT_NE(race, nullptr);
    ASSERT_TRUE(race->isRaceStarted());
    Player* car = race->getPlayer();
    game.advance(30); // settle on the ground
    ASSERT_FALSE(car->isFlying());

    keys.setJoystick(1);
    game.advance(1);
    // The drive states seen in these tests are 4 for full throttle, 5 for idle and 6 for reverse;
    // a half throttle gives 2.
    EXPECT_EQ(car->driveState, 4);
    keys.setJoystick(-1); // straight from up to down without letting go
    game.advance(1);
    EXPECT_EQ(car->driveState, 6);
    keys.setJoystick(0);
    game.advance(1);
    EXPECT_EQ(car->driveState, 5);
}

TEST(KeyControls, HoldingUpDrivesTheCarForward) {
    GameHarness game;
    KeyControls keys;
    GameScene* race = startedRace(game, keys);
    game.advance(30);
    ASSERT_NE(race, nullptr);
    const std::string before = game.dumpJson();
    keys.setJoystick(1);
    game.advance(120);
    keys.setJoystick(0);
    const std::string after = game.dumpJson();
    // Reads the number after "name": in the dump; the 3 skips the two quotes and the colon. A
    // field absent from both dumps gives -1 twice, and -1 > 9 fails, so a renamed field cannot
    // pass unnoticed.
    auto field = [](const std::string& json, const std::string& name) {
        const size_t at = json.find("\"" + name + "\":");
        return at == std::string::npos ? -1.0 : std::stod(json.substr(at + name.size() + 3));
    };
    EXPECT_GT(field(after, "distance"), field(before, "distance") + 10);
}

TEST(KeyControls, TheFingerLiftsWhileTheRaceIsPausedAndComesBackAfter) {
    GameHarness game;
    KeyControls keys;
    GameScene* race = startedRace(game, keys);
    game.advance(30);
    Player* car = race->getPlayer();
    ASSERT_FALSE(car->isFlying());
    keys.setJoystick(1);
    game.advance(1);
    ASSERT_EQ(car->driveState, 4);

    race->pauseGame();
    // The joystick value stays at 1 throughout. It is update() that notices the pause and lifts
    // the finger, and later puts it down again without a new setJoystick call.
    keys.update();
    EXPECT_FALSE(keys.fingerDown()) << "a paused race takes no touches";
    race->resumeGame();
    keys.update(); // the key is still held: the finger goes down again
    EXPECT_TRUE(keys.fingerDown());
    game.advance(1);
    EXPECT_EQ(car->driveState, 4);
}

TEST(KeyControls, NoFingerOutsideARaceSoMenusAreNeverTapped) {
    GameHarness game;
    game.skipToMainMenu();
    KeyControls keys;
    keys.setJoystick(1);
    game.advanceSeconds(1);
    EXPECT_FALSE(keys.fingerDown());
    // A touch that reached the menu could press a button and change the scene.
    EXPECT_EQ(game.runningLayerClass(), "MainMenuScene");
}

TEST(KeyControls, ATriggerPulledHalfwayGivesAMiddleThrottleStep) {
    GameHarness game;
    KeyControls keys;
    GameScene* race = startedRace(game, keys);
    game.advance(30);
    keys.setJoystick(0.5f);
    game.advance(1);
    // Halfway up the 80-point travel is about y 200, in the third step above the centre (192 to
    // 208). Counting from 0 that is state 2, just as the fifth step is state 4.
    EXPECT_EQ(race->getPlayer()->driveState, 2);
    keys.setJoystick(-0.5f);
    game.advance(1);
    EXPECT_EQ(race->getPlayer()->driveState, 6);
}

TEST(KeyControls, AKeyHeldThroughALevelChangeDrivesOnInTheNextLevel) {
    GameHarness game; // 480 x 320: level 1 ends 22 window widths in
    KeyControls keys;
    GameScene* race = startedRace(game, keys);
    keys.setJoystick(1);
    // 22 widths of 480 make 10560; times 100 and divided by the race's percentage, this becomes
    // the x that placeCar takes.
    const float threshold = static_cast<int>(480.0f * 22) * 100 / race->getPercentPTMRATIO();
    // The order matters: 20 past the threshold makes the level end register within two frames, and
    // only then does the car go a window width and 40 further, after which the loop brings level
    // 2.
    placeCar(race, threshold + 20, 232);
    game.advance(2);
    ASSERT_TRUE(race->isLevelEndReached());
    placeCar(race, threshold + 20 + 480 + 40, 232);
    // setJoystick is not called again, so update() alone has to put the finger down in the new
    // race.
    for (int i = 0; i < 120; ++i) { // the host's frame: input first, then the game
        keys.update();
        game.advance(1);
    }
    GameScene* next = game.race();
    ASSERT_NE(next, nullptr);
    // From here on the old pointer serves only for this comparison; the running scene is next.
    ASSERT_NE(next, race);
    EXPECT_EQ(next->getLevel(), 2);
    EXPECT_TRUE(keys.fingerDown());
    const float startX = next->getPlayer()->body->GetPosition().x;
    for (int i = 0; i < 120; ++i) {
        keys.update();
        game.advance(1);
    }
    EXPECT_GT(next->getPlayer()->body->GetPosition().x, startX + 2) << "the held key still drives";
}

TEST(KeyControls, AFingerBackSoonAfterLiftingKeepsTheKnobUnderIt) {
    GameHarness game;
    KeyControls keys;
    GameScene* race = startedRace(game, keys);
    keys.setJoystick(1);
    game.advance(5);
    keys.setJoystick(0); // the knob starts its 0.2 s way back to the centre
    // Three frames are about 0.05 s, so the knob is still on its way back when the finger returns.
    // The 30 frames after that outlast the 0.2 s, so a return left running would have pulled the
    // knob to the centre by the time it is checked.
    game.advance(3);
    keys.setJoystick(1);
    game.advance(30);
    const float top = KeyControls::joystickPoint(1, engine::Director::getInstance()->getWinSize()).y;
    EXPECT_FLOAT_EQ(race->getHud()->joystickKnob->getPositionY(), top);
}

TEST(KeyControls, TheFingerGoesThroughTheHostsTouchPathWhenGivenOne) {
    GameHarness game;
    // Started without the helper, so that the tap that begins the race is the first thing the sink
    // records.
    game.startRace(kGameModeJuice);
    KeyControls keys;
    std::vector<std::pair<int, int>> seen; // (phase, id)
    // Records each touch and passes it on to the Director as a host would; without the passing on,
    // the race would never start and the check below would fail.
    keys.setTouchSink([&](int phase, int id, const engine::Vec2& p) {
        seen.emplace_back(phase, id);
        engine::Director* d = engine::Director::getInstance();
        if (phase == KeyControls::kBegan)
            d->handleTouchesBegan({id}, {p});
        else if (phase == KeyControls::kMoved)
            d->handleTouchesMoved({id}, {p});
        else
            d->handleTouchesEnded({id}, {p});
    });
    keys.setJoystick(1);
    // One setJoystick(1) call must produce all four events, with no frame in between. The tap ends
    // before the held finger begins, and each has its own id. The whole list is compared, so an
    // extra touch fails too.
    const std::vector<std::pair<int, int>> started{{KeyControls::kBegan, KeyControls::kTapId},
                                                   {KeyControls::kEnded, KeyControls::kTapId},
                                                   {KeyControls::kBegan, KeyControls::kFingerId},
                                                   {KeyControls::kMoved, KeyControls::kFingerId}};
    EXPECT_EQ(seen, started) << "the tap that starts the race, then the held finger";
    ASSERT_NE(game.race(), nullptr);
    EXPECT_TRUE(game.race()->isRaceStarted());
    keys.setJoystick(0);
    EXPECT_EQ(seen.back(), std::make_pair(int(KeyControls::kEnded), KeyControls::kFingerId));
}
