// The online leaderboard of the juice or the time-trial mode, switched with two arrows.
#pragma once
#include <engine/Engine.h>

#include "online/Scoreloop.h"

namespace Delegates {
void ResponseGetScores(int status);
}

class ScoresScene : public engine::Layer {
  public:
    static engine::RefPtr<engine::Scene> scene();
    static ScoresScene* sharedScene();
    ~ScoresScene() override;
    bool init() override;

    void loadSpritesSheets();
    void printScores();
    void changeScoreTypePressed();
    void closePressed();
    void changeDisplayFrame();

    bool juiceShown = true;
    Scoreloop::ScoresControllerRef scoresController = nullptr;
    engine::Sprite* modeTitle = nullptr;
};
