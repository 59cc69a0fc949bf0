// The display over the race: score, battery gauge, pause button, the touch-to-start
// prompt, the flip reward, and the vertical joystick that is the only way to drive.
#pragma once
#include <engine/Engine.h>

class HUDLayer : public engine::Layer {
  public:
    static constexpr int kTouchToStartTag = 903;

    static engine::RefPtr<HUDLayer> create();
    HUDLayer();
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
};
