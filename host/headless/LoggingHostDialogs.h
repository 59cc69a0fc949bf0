// Dialogs for the headless host: records each request like the test recorder and also
// writes it to the log, so a person reading a run sees when a dialog would have opened.
#pragma once
#include <memory>

#include "RecordingHostDialogs.h"

class LoggingHostDialogs : public RecordingHostDialogs {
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
