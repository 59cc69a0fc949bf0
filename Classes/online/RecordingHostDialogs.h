// Host dialogs that only remember which were asked for, in order, by their host method
// names. Used by tests and the headless host.
#pragma once
#include <string>
#include <vector>

#include "HostDialogs.h"

class RecordingHostDialogs : public HostDialogs {
  public:
    void showProgressDialog() override { record("showProgressDialog"); }
    void hideProgressDialog() override { record("hideProgressDialog"); }
    void showErrorDialog() override { record("showErrorDialog"); }
    void showSubmittingScoreDialog() override { record("showSubmittingScoreDialog"); }
    void hideSubmittingScoreDialog() override { record("hideSubmittingScoreDialog"); }
    void showScoreloopUserDialog() override { record("showScoreloopUserDialog"); }
    void showScoreloopPublishScoreOKDialog() override { record("showScoreloopPublishScoreOKDialog"); }
    void showScoreloopPublishScoreErrorDialog() override { record("showScoreloopPublishScoreErrorDialog"); }

    const std::vector<std::string>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

  private:
    void record(const char* name) { calls_.emplace_back(name); }
    std::vector<std::string> calls_;
};
