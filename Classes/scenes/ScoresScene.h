// The online leaderboard of the juice or the time-trial mode, switched with two arrows.
// Where the board keeps the runs behind its entries, a row picks that entry's run as the
// ghost of the mode's next races (again: back to the player's own best).
#pragma once
#include <engine/Engine.h>

#include <vector>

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
    // The row's entry's run becomes the mode's ghost, or stops being it if it already is.
    void pickRow(int row);
    // The picked row's name and score stand out from the others.
    void markPickedRow();
    static constexpr int kRowsMenuTag = 301;
    // Back leaves as the cancel button does; keys start on the cancel button.
    bool navigationKey(engine::NavKey key) override;
    engine::MenuItem* defaultNavigationItem(const std::vector<engine::MenuItem*>& items) override;

    bool juiceShown = true;
    Scoreloop::ScoresControllerRef scoresController = nullptr;
    engine::Sprite* modeTitle = nullptr;
    bool progressShown = false; // the board's progress dialog is open
    bool left = false;
    float rowsLeftEdge = 0;            // names stay on the board, right of this x
    std::vector<std::string> rowNames; // of the rows shown, top first
};
