// The desktop's keys and game controllers on the real game: SDL events go in as a person's
// keyboard and a controller (SDL's virtual joystick) make them, and the test reads what the
// player would see. A keyboard-only and a controller-only journey go through the menus,
// the garage, the settings, a race with its pause overlay, and back.
#include <gtest/gtest.h>

#include <SDL.h>

#include "DesktopInput.h"
#include "GameHarness.h"
#include "app/GameApp.h"
#include "overlays/GameOverLayer.h"
#include "overlays/PauseLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

using engine::Navigator;

namespace {

class KeysOn {
  public:
    KeysOn() { engine::Platform::setKeyControls(true); }
    ~KeysOn() {
        engine::Platform::setKeyControls(false);
        Navigator::shared().reset();
    }
};

std::string focusedFrame() {
    auto* image = dynamic_cast<engine::MenuItemImage*>(Navigator::shared().focusedItem());
    return image ? image->getNormalFrameName() : std::string();
}

// The host's frame: input first, then the game's frame.
void frames(GameHarness& game, DesktopInput& input, int n) {
    for (int i = 0; i < n; ++i) {
        input.update();
        game.advance(1);
    }
}

bool framesUntil(GameHarness& game, DesktopInput& input, const std::function<bool()>& done, int most) {
    for (int i = 0; i < most; ++i) {
        if (done())
            return true;
        frames(game, input, 1);
    }
    return done();
}

void keyEvent(DesktopInput& input, SDL_Keycode k, bool down, Uint16 mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    input.handle(e);
}

void press(GameHarness& game, DesktopInput& input, SDL_Keycode k, Uint16 mod = 0) {
    keyEvent(input, k, true, mod);
    frames(game, input, 1);
    keyEvent(input, k, false, mod);
    frames(game, input, 1);
}

template <class T> bool overlayShown() {
    GameScene* race = GameScene::sharedScene();
    if (!race || !race->getParent())
        return false;
    for (engine::Node* child : race->getParent()->getChildren())
        if (dynamic_cast<T*>(child))
            return true;
    return false;
}

std::string savedGameWithMoney(int money) {
    return "0\n0\n" + std::to_string(money) + "\n0\n0\n0\n0\n0\n0\n1\n1\n0";
}

} // namespace

struct KeyCase {
    SDL_Keycode key;
    Uint16 mod;
    const char* focusAfter; // from the pause overlay's "restart" button
};

class DesktopKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DesktopKeys, KeysMoveTheFocusOnThePauseOverlay) {
    KeysOn on;
    GameHarness game;
    DesktopInput input;
    game.skipToMainMenu();
    GameScene* race = game.startRace(kGameModeJuice);
    race->pauseGame();
    game.advance(1);
    press(game, input, SDLK_DOWN); // the first key shows the focus on "resume"
    ASSERT_EQ(focusedFrame(), "pause_btn_resume_normal.png");
    press(game, input, SDLK_DOWN);
    ASSERT_EQ(focusedFrame(), "pause_btn_restart_normal.png");
    press(game, input, GetParam().key, GetParam().mod);
    EXPECT_EQ(focusedFrame(), GetParam().focusAfter);
}

INSTANTIATE_TEST_SUITE_P(Keys, DesktopKeys,
                         ::testing::Values(KeyCase{SDLK_UP, 0, "pause_btn_resume_normal.png"},
                                           KeyCase{SDLK_w, 0, "pause_btn_resume_normal.png"},
                                           KeyCase{SDLK_DOWN, 0, "pause_btn_menu_normal.png"},
                                           KeyCase{SDLK_s, 0, "pause_btn_menu_normal.png"},
                                           KeyCase{SDLK_TAB, 0, "pause_btn_menu_normal.png"},
                                           KeyCase{SDLK_TAB, KMOD_LSHIFT, "pause_btn_resume_normal.png"},
                                           // a column has nothing to its sides
                                           KeyCase{SDLK_LEFT, 0, "pause_btn_restart_normal.png"},
                                           KeyCase{SDLK_x, 0, "pause_btn_restart_normal.png"}));

TEST(DesktopInput, KeyboardOnlyJourneyThroughTheGame) {
    KeysOn on;
    HarnessOptions options;
    options.savedGame = savedGameWithMoney(2500);
    GameHarness game(options);
    DesktopInput input;
    game.skipToMainMenu();

    // Menu -> garage: the first key shows the focus on the first race mode.
    press(game, input, SDLK_DOWN);
    for (int i = 0; i < 3; ++i)
        press(game, input, SDLK_DOWN);
    press(game, input, SDLK_RETURN);
    ASSERT_TRUE(framesUntil(
        game, input, [&] { return game.runningLayerClass() == "GarageScene"; }, 60));
    frames(game, input, 30);

    // Buy the second engine: back button, engine 1, engine 2, Enter, Enter on the question.
    EXPECT_EQ(focusedFrame(), "garage_btn_back_normal.png");
    press(game, input, SDLK_RIGHT);
    press(game, input, SDLK_RIGHT);
    press(game, input, SDLK_SPACE);
    press(game, input, SDLK_RETURN);
    EXPECT_TRUE(game.app()->purchasedEngines[1]);
    EXPECT_EQ(game.app()->totalMoney, 500);
    frames(game, input, 30);
    press(game, input, SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil(
        game, input, [&] { return game.runningLayerClass() == "MainMenuScene"; }, 60));
    frames(game, input, 20);

    // Settings: music off, the controls page and back, then back to the menu.
    for (int i = 0; i < 4; ++i)
        press(game, input, SDLK_DOWN);
    press(game, input, SDLK_RETURN);
    ASSERT_TRUE(framesUntil(
        game, input, [&] { return game.runningLayerClass() == "SettingsScene"; }, 60));
    frames(game, input, 20);
    press(game, input, SDLK_DOWN);
    press(game, input, SDLK_RETURN);
    EXPECT_FALSE(game.app()->settingAudio);
    press(game, input, SDLK_RIGHT);
    press(game, input, SDLK_RIGHT);
    ASSERT_EQ(focusedFrame(), "settings_btn_controls_normal.png");
    press(game, input, SDLK_RETURN);
    EXPECT_EQ(focusedFrame(), "settings_controls_btn_back_normal.png");
    press(game, input, SDLK_ESCAPE);
    EXPECT_EQ(focusedFrame(), "settings_btn_controls_normal.png") << "the settings' keys are back";
    press(game, input, SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil(
        game, input, [&] { return game.runningLayerClass() == "MainMenuScene"; }, 60));
    frames(game, input, 20);

    // Scores: Tab round to its button, open it, back.
    for (int i = 0; i < 10 && focusedFrame() != "main_menu_btn_score_normal.png"; ++i)
        press(game, input, SDLK_TAB);
    ASSERT_EQ(focusedFrame(), "main_menu_btn_score_normal.png");
    press(game, input, SDLK_RETURN);
    ASSERT_TRUE(framesUntil(
        game, input, [&] { return game.runningLayerClass() == "ScoresScene"; }, 60));
    press(game, input, SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil(
        game, input, [&] { return game.runningLayerClass() == "MainMenuScene"; }, 60));
    frames(game, input, 20);

    // A time trial: Up starts it and drives, Escape pauses and resumes, then it runs out.
    press(game, input, SDLK_DOWN);
    press(game, input, SDLK_RETURN);
    ASSERT_TRUE(framesUntil(
        game, input, [&] { return game.race() != nullptr; }, 60));
    frames(game, input, 30);
    GameScene* race = game.race();
    ASSERT_EQ(race->getMode(), kGameModeTimeTrial);
    keyEvent(input, SDLK_UP, true);
    frames(game, input, 60);
    EXPECT_TRUE(race->isRaceStarted());
    EXPECT_GT(race->getPlayer()->distance, 10);
    keyEvent(input, SDLK_ESCAPE, true);
    keyEvent(input, SDLK_ESCAPE, false);
    frames(game, input, 2);
    EXPECT_TRUE(overlayShown<PauseLayer>());
    EXPECT_EQ(focusedFrame(), "pause_btn_resume_normal.png");
    press(game, input, SDLK_ESCAPE);
    EXPECT_FALSE(overlayShown<PauseLayer>());
    EXPECT_EQ(game.race(), race);
    ASSERT_TRUE(framesUntil(
        game, input, [] { return overlayShown<GameOverLayer>(); }, 60 * 40))
        << "the battery runs out while Up is held";
    keyEvent(input, SDLK_UP, false);
    EXPECT_EQ(focusedFrame(), "game_over_btn_accept_normal.png");
    press(game, input, SDLK_ESCAPE);
    EXPECT_TRUE(framesUntil(
        game, input, [&] { return game.runningLayerClass() == "MainMenuScene"; }, 60));
}

// A controller made by SDL itself: a virtual joystick typed as a game controller, with
// every standard button and axis, so SDL maps it one to one.
class VirtualPad {
  public:
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "Morvasso test pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        if (index_ >= 0)
            joystick_ = SDL_JoystickOpen(index_);
        // A trigger at rest is the bottom of its joystick axis, as on a real pad.
        release(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        release(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    }
    ~VirtualPad() { detach(); }
    bool ok() const { return joystick_ != nullptr; }
    void detach() {
        if (!joystick_)
            return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        SDL_JoystickDetachVirtual(index_);
    }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down); }
    void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
    void release(SDL_GameControllerAxis trigger) { axis(trigger, -32768); }

  private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "no SDL controller support: " << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }
    // Delivers what SDL saw, then plays the host's frame.
    static void pump(GameHarness& game, DesktopInput& input, int n = 1) {
        for (int i = 0; i < n; ++i) {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                input.handle(e);
            frames(game, input, 1);
        }
    }
    static void tap(GameHarness& game, DesktopInput& input, VirtualPad& pad, SDL_GameControllerButton b) {
        pad.button(b, true);
        pump(game, input);
        pad.button(b, false);
        pump(game, input);
    }
    static bool pumpUntil(GameHarness& game, DesktopInput& input, const std::function<bool()>& done,
                          int most) {
        for (int i = 0; i < most && !done(); ++i)
            pump(game, input);
        return done();
    }
};

TEST_F(ControllerTest, ControllerOnlyJourneyThroughTheGame) {
    KeysOn on;
    GameHarness game;
    DesktopInput input;
    game.skipToMainMenu();
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    pump(game, input, 2);
    ASSERT_EQ(input.controllerCount(), 1) << "the controller was plugged in while the game ran";

    // The stick held down moves once, waits, then repeats.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
    pump(game, input); // the first move only shows the focus
    ASSERT_FALSE(focusedFrame().empty());
    engine::MenuItem* first = Navigator::shared().focusedItem();
    pump(game, input, DesktopInput::kRepeatDelayFrames + 1);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pump(game, input);
    EXPECT_NE(Navigator::shared().focusedItem(), first) << "holding the stick repeated the move";

    // Garage with the d-pad: back to the top row, down to the garage row, A, then B.
    Navigator::shared().setFocusShown(false);
    tap(game, input, pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN); // shows the focus on the first mode
    for (int i = 0; i < 3; ++i)
        tap(game, input, pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    tap(game, input, pad, SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(pumpUntil(
        game, input, [&] { return game.runningLayerClass() == "GarageScene"; }, 60));
    pump(game, input, 20);
    tap(game, input, pad, SDL_CONTROLLER_BUTTON_B);
    ASSERT_TRUE(pumpUntil(
        game, input, [&] { return game.runningLayerClass() == "MainMenuScene"; }, 60));
    pump(game, input, 20);

    // B on the menu asks before quitting, B again stays; the focus is back on the first mode.
    tap(game, input, pad, SDL_CONTROLLER_BUTTON_B); // asks before quitting
    tap(game, input, pad, SDL_CONTROLLER_BUTTON_B); // and stays
    EXPECT_FALSE(engine::Director::getInstance()->isEnded());

    // A juice race: the right trigger starts and drives it, Start pauses, A resumes.
    tap(game, input, pad, SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(pumpUntil(
        game, input, [&] { return game.race() != nullptr; }, 60));
    pump(game, input, 30);
    GameScene* race = game.race();
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pump(game, input, 90);
    EXPECT_TRUE(race->isRaceStarted());
    EXPECT_TRUE(input.keys().fingerDown());
    EXPECT_GT(race->getPlayer()->distance, 10);
    pad.release(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pump(game, input, 2);
    EXPECT_LT(input.driveDirection(), -0.9f) << "the left trigger reverses";
    pad.release(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    tap(game, input, pad, SDL_CONTROLLER_BUTTON_START);
    EXPECT_TRUE(overlayShown<PauseLayer>());
    tap(game, input, pad, SDL_CONTROLLER_BUTTON_A); // "resume" has the focus
    EXPECT_FALSE(overlayShown<PauseLayer>());

    // Pulled out mid-race: the finger lifts and the car idles.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    pump(game, input, 5);
    EXPECT_TRUE(input.keys().fingerDown());
    pad.detach();
    pump(game, input, 2);
    EXPECT_EQ(input.controllerCount(), 0);
    EXPECT_FALSE(input.keys().fingerDown());
    EXPECT_EQ(race->getPlayer()->driveState, 5);

    // Plugged in again, it drives on.
    VirtualPad again;
    ASSERT_TRUE(again.ok());
    pump(game, input, 2);
    EXPECT_EQ(input.controllerCount(), 1);
    again.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pump(game, input, 2);
    EXPECT_TRUE(input.keys().fingerDown());
    again.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    pump(game, input, 2);
    EXPECT_FALSE(input.keys().fingerDown());
}
