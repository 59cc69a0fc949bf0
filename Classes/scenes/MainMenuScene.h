// The hub: the three race modes, the garage and the settings as five rows, and the
// scores, exit and social buttons.
#pragma once
#include <engine/Engine.h>

#include <vector>

// The game's social-network page, opened by the social button.
extern const char* const kMorvassoSocialPageUrl;

class MainMenuScene : public engine::Layer {
  public:
    static engine::RefPtr<engine::Scene> scene();
    bool init() override;
    ~MainMenuScene() override;

    void loadSpritesSheets();
    void MostrarTextos();
    void ControlBotones();
    void accionBotonJuice();
    void accionBotonTimeTrial();
    void accionBotonPractice();
    void accionBotonGaraje();
    void accionBotonSettings();
    void btnScorePressed();
    void btnExitPressed();
    void accionBotonFB();

    std::vector<engine::MenuItem*> textItems; // the five row texts, in row order
};
