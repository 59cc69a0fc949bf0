// The end of a race: freeze it, show the final score, pay the money in, keep and
// publish a new best score of the mode.
#include "app/FileOperation.h"
#include "app/GameApp.h"
#include "ghost/GhostRun.h"
#include "online/Delegates.h"
#include "online/ScoreLoopHelper.h"
#include "online/Scoreloop.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {
constexpr int kOverlayZOrder = 2000;

void submitScore(int score, unsigned int scoreMode) {
    Scoreloop::ScoreControllerRef controller =
        Scoreloop::ScoreController::Create(Delegates::SubmitScoreHandler);
    ScoreLoopHelper::sharedHelper()->showSubmittingScoreDialog();
    Scoreloop::ScoreController::SubmitScore(controller, static_cast<double>(score), 0.0, 0, scoreMode);
}
} // namespace

void GameScene::gameOver() {
    if (mode == kGameModePractice) {
        restartLevel();
        return;
    }
    // The empty battery and the overturn can both end the same race; the final score
    // already on the scene says that this one has been settled.
    if (finalScoreShown)
        return;

    pauseSchedulerAndActions();
    unscheduleAllCallbacks();
    setTouchEnabled(false);
    if (display)
        display->setDisplayTouches(false);

    if (engine::Node* raceScene = getParent()) {
        finalScoreShown = true;
        engine::RefPtr<engine::Node> overlay = overlays ? overlays->finalScore() : nullptr;
        if (overlay)
            raceScene->addChild(overlay, kOverlayZOrder);
    }

    GameApp* app = GameApp::sharedDelegate();
    if (!app || !player)
        return;
    app->setTmpScore(0);
    app->setLevel(1);
    app->totalMoney = player->money;

    int score = player->score;
    if (ghostRun) {
        const int best = mode == kGameModeTimeTrial ? app->timeTrialMaxScore : app->maxscore;
        ghostRun->raceEnded(score, score > best);
    }
    if (mode == kGameModeTimeTrial) {
        if (score > app->timeTrialMaxScore) {
            app->timeTrialMaxScore = score;
            FileOperation::log("Verficando si Scoreloop Is Initialized ...");
            if (Scoreloop::Client::IsInitialized()) {
                FileOperation::log("Publicando score en Time Trial MODE ............. ", score);
                submitScore(score, 1);
            }
            app->saveGame(false, true);
        } else {
            app->saveGame(false, false);
        }
    } else {
        if (score > app->maxscore) {
            app->maxscore = score;
            if (Scoreloop::Client::IsInitialized())
                submitScore(score, 0);
            app->saveGame(true, false);
        } else {
            app->saveGame(false, false);
        }
    }
}
