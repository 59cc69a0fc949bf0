// The game's bridge to the host's leaderboard dialogs. Stateless; the one shared instance
// is made on first use and lives until the process ends. Each operation calls the host
// dialog of the same name through the installed HostDialogs; with none installed it logs
// and the game goes on.
#pragma once

class ScoreLoopHelper {
  public:
    static ScoreLoopHelper* sharedHelper();

    void showProgressDialog();
    void hideProgressDialog();
    void showErrorDialog();
    void showSubmittingScoreDialog();
    void hideSubmittingScoreDialog();
    void showScoreloopUserDialog();
    void showScoreloopPublishScoreOKDialog();
    void showScoreloopPublishScoreErrorDialog();

  private:
    ScoreLoopHelper() = default;
};
