// The host dialogs of the Android activity: installs as the HostDialogs the helper calls
// and forwards each dialog to its exported JNI function.
#pragma once
#include "HostDialogs.h"

class JniHostDialogs : public HostDialogs {
  public:
    void showProgressDialog() override;
    void hideProgressDialog() override;
    void showErrorDialog() override;
    void showSubmittingScoreDialog() override;
    void hideSubmittingScoreDialog() override;
    void showScoreloopUserDialog() override;
    void showScoreloopPublishScoreOKDialog() override;
    void showScoreloopPublishScoreErrorDialog() override;
};
