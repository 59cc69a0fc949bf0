/*
 * Turns a finished submission's status into dialogs: the waiting one is closed for every status,
 * before any result shows.
 */
#include "Delegates.h"

#include "ScoreLoopHelper.h"

namespace Delegates {

void SubmitScoreHandler(int status) {
    ScoreLoopHelper* helper = ScoreLoopHelper::sharedHelper();
    helper->hideSubmittingScoreDialog();
    if (status == -1)
        helper->showScoreloopPublishScoreErrorDialog();
    else if (status == 0)
        helper->showScoreloopPublishScoreOKDialog();
}

} // namespace Delegates
