// The online leaderboard of the juice or the time-trial mode, switched with two arrows.
#pragma once
#include <engine/Engine.h>

#include "online/Scoreloop.h"

namespace Delegates {
void ResponseGetScores(int status);
}

class ScoresScene : public engine::Layer {
  public:
    // The short note an empty board shows in place of rows.
    static constexpr int kNoScoresTag = 300;
    static engine::RefPtr<engine::Scene> scene();
    static ScoresScene* sharedScene();
    ~ScoresScene() override;
    bool init() override;
    void onExit() override;

    void loadSpritesSheets();
    void printScores();
    void changeScoreTypePressed();
    void closePressed();
    void changeDisplayFrame();
    // The board goes (cancel, or the game going to the background): the range still on its
    // way is dropped and the progress dialog the board opened is closed.
    void leaveBoard();
    void removeRows();

    bool juiceShown = true;
    Scoreloop::ScoresControllerRef scoresController = nullptr;
    engine::Sprite* modeTitle = nullptr;
    bool progressShown = false; // the board's progress dialog is open
    bool left = false;
    float rowsLeftEdge = 0; // names stay on the board, right of this x
};
