// The two timed opening pictures; the second hands over to the main menu and starts the
// background music.
#pragma once
#include <engine/Engine.h>

class SplashScene : public engine::Layer {
  public:
    static engine::RefPtr<engine::Scene> scene(bool first);
    bool init() override;
    void renderFirstSplash();
    void showSplashs();
    void touchesBegan(const engine::TouchSet&) override {}
    void touchesMoved(const engine::TouchSet&) override {}
    void touchesEnded(const engine::TouchSet&) override {}

    engine::Sprite* splash = nullptr;
    bool firstSplash = true;
};
