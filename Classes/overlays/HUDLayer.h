// The display over the race: score, battery gauge, pause button, the touch-to-start
// prompt, the flip reward, and the vertical joystick that is the only way to drive.
#pragma once
#include <engine/Engine.h>

#include <vector>

#include "race/RaceControls.h"
#include "race/RaceDisplay.h"

class HUDLayer : public engine::Layer, public RaceDisplay {
  public:
    static constexpr int kTouchToStartTag = 903;
    static constexpr int kKeysToStartTag = 904; // the key hint under the prompt

    // The display of a race (which outlives it); without one it shows a started race and
    // its touches and keys drive nothing.
    static engine::RefPtr<HUDLayer> create(RaceControls* race = nullptr);
    explicit HUDLayer(RaceControls* race = nullptr);
    ~HUDLayer() override;
    bool init() override;

    void updateScoreLabel(int score);
    void updateBatteryIndicator(bool increase);
    void pauseGame();
    void showTouchToStar();
    void dismissTouchToStar();
    void animateScoreLabel();
    void trickFeedback(int reward);
    void trickFeedbackEnds();

    void touchesBegan(const engine::TouchSet& touches) override;
    void touchesMoved(const engine::TouchSet& touches) override;
    void touchesEnded(const engine::TouchSet& touches) override;

    // The first touch's work: the prompt goes, the joystick shows and the race runs.
    void startRace();
    // A continued level begins with the finger of the last one possibly still on the
    // joystick: once the fade is over the display takes that touch over and drives with it.
    void onEnter() override;
    void adoptHeldJoystickTouch();
    bool inJoystickZone(const engine::Point& p) const; // twice the bar's size, centred on it
    // Keys on the race: the main button starts a new race and later pauses it, Back and
    // the pause key pause; arrows drive (the host holds the joystick for them), so no
    // button of the display ever takes the focus.
    bool navigationKey(engine::NavKey key) override;
    void navigationItems(std::vector<engine::MenuItem*>& out) override;

    // ---- what the race shows (RaceDisplay)
    void showScore(int score) override { updateScoreLabel(score); }
    void changeBattery(bool increase) override { updateBatteryIndicator(increase); }
    void celebrateFlips(int bonus) override;
    void setDisplayTouches(bool enabled) override;

    float batteryFullWidth = 0;
    engine::LabelAtlas* feedbackLabel = nullptr;
    engine::Sprite* feedbackImage = nullptr;
    engine::Menu* pauseMenu = nullptr;
    engine::Sprite* joystickBar = nullptr;
    engine::Sprite* joystickKnob = nullptr;
    bool joystickActive = false;
    engine::Point lastTouch;
    engine::Sprite* batteryIndicator = nullptr;
    engine::LabelAtlas* scoreLabel = nullptr;

  private:
    RaceControls* race_ = nullptr;
};
