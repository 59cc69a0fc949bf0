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

    // Keys: the focus ring goes round a whole row (caption and button); Back asks before
    // quitting, and while the question is up the focus stays on its two answers.
    static constexpr int kQuitDialogTag = 112;
    static constexpr int kQuitDialogZOrder = 200;
    void askToQuit();
    void closeQuitQuestion();
    bool navigationKey(engine::NavKey key) override;
    engine::MenuItem* defaultNavigationItem(const std::vector<engine::MenuItem*>& items) override;

    std::vector<engine::MenuItem*> textItems; // the five row texts, in row order

  private:
    std::vector<engine::Menu*> menus_; // every menu of the screen, held by the scene graph
    engine::MenuItem* juiceButton_ = nullptr;
    engine::MenuItem* stayButton_ = nullptr; // while the quit question is up
};
