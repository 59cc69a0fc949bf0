// ScoreLoopHelper forwards each dialog to the installed host dialogs, and the submission
// handler closes the waiting dialog before showing the outcome.
#include <gtest/gtest.h>

#include "Delegates.h"
#include "RecordingHostDialogs.h"
#include "ScoreLoopHelper.h"
#include "engine/Log.h"

namespace {

class Helper : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fresh recorder for each test keeps calls() free of dialogs from earlier tests. The
        // fixture holds its own pointer so the test can read the calls back.
        dialogs_ = std::make_shared<RecordingHostDialogs>();
        HostDialogs::install(dialogs_);
    }
    // The installed host is static state, so it is taken out again before the next test runs.
    void TearDown() override { HostDialogs::install(nullptr); }
    std::shared_ptr<RecordingHostDialogs> dialogs_;
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(Helper, EachOperationOpensItsOwnHostDialogInOrder) {
    ScoreLoopHelper* h = ScoreLoopHelper::sharedHelper();
    EXPECT_EQ(h, ScoreLoopHelper::sharedHelper());
    h->showScoreloopUserDialog();
    h->showProgressDialog();
    h->hideProgressDialog();
    h->showErrorDialog();
    h->showSubmittingScoreDialog();
    h->hideSubmittingScoreDialog();
    h->showScoreloopPublishScoreOKDialog();
    h->showScoreloopPublishScoreErrorDialog();
    // Comparing the whole list checks the order and also that no operation opened a second dialog.
    EXPECT_EQ(dialogs_->calls(),
              (Strings{"showScoreloopUserDialog", "showProgressDialog", "hideProgressDialog",
                       "showErrorDialog", "showSubmittingScoreDialog", "hideSubmittingScoreDialog",
                       "showScoreloopPublishScoreOKDialog", "showScoreloopPublishScoreErrorDialog"}));
}

struct Outcome {
    int status;
    Strings dialogs;
};

class SubmitOutcome : public Helper, public ::testing::WithParamInterface<Outcome> {};

TEST_P(SubmitOutcome, HidesTheWaitingDialogThenShowsTheResult) {
    Delegates::SubmitScoreHandler(GetParam().status);
    EXPECT_EQ(dialogs_->calls(), GetParam().dialogs);
}

// Only 0 and -1 bring up a result dialog. The other statuses close the waiting dialog and show
// nothing more.
INSTANTIATE_TEST_SUITE_P(
    Statuses, SubmitOutcome,
    ::testing::Values(Outcome{0, {"hideSubmittingScoreDialog", "showScoreloopPublishScoreOKDialog"}},
                      Outcome{-1, {"hideSubmittingScoreDialog", "showScoreloopPublishScoreErrorDialog"}},
                      Outcome{1, {"hideSubmittingScoreDialog"}}, Outcome{-2, {"hideSubmittingScoreDialog"}},
                      Outcome{404, {"hideSubmittingScoreDialog"}}));

TEST(HelperWithoutHost, LogsAndGoesOn) {
    HostDialogs::install(nullptr);
    std::vector<std::string> lines;
    // The sink writes into a local vector, so the old sink has to be back before this function
    // ends. It is restored ahead of the ASSERT, which returns early when it fails.
    auto old = engine::setLogSink([&](const engine::LogLine& l) { lines.push_back(l.text); });
    ScoreLoopHelper::sharedHelper()->showProgressDialog();
    Delegates::SubmitScoreHandler(0);
    engine::setLogSink(old);
    // One line comes from showProgressDialog and two from the handler, which with status 0 hides
    // the waiting dialog and then shows the OK dialog, so that last one is at index 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("showProgressDialog"), std::string::npos);
    EXPECT_NE(lines[2].find("showScoreloopPublishScoreOKDialog"), std::string::npos);
}
