// The leaderboard dialogs the host draws. A host installs its own set (the desktop's
// windows, the Android activity through JNI, a recorder in tests); ScoreLoopHelper calls
// whichever set is installed.
#pragma once
#include <memory>

class HostDialogs {
  public:
    virtual ~HostDialogs() = default;

    virtual void showProgressDialog() = 0;
    virtual void hideProgressDialog() = 0;
    virtual void showErrorDialog() = 0;
    virtual void showSubmittingScoreDialog() = 0;
    virtual void hideSubmittingScoreDialog() = 0;
    virtual void showScoreloopUserDialog() = 0;
    virtual void showScoreloopPublishScoreOKDialog() = 0;
    virtual void showScoreloopPublishScoreErrorDialog() = 0;

    // Null uninstalls; the helper then only logs.
    static void install(std::shared_ptr<HostDialogs> dialogs);
    static HostDialogs* installed();
};
