/*
 * Passes each dialog request on to whichever host set is installed at that moment. Every operation
 * asks dialogsFor for the set anew and keeps no pointer between calls, so a host may swap sets at
 * any time; a hide after a swap then reaches the new set, not the one that got the show.
 */
#include "ScoreLoopHelper.h"

#include "HostDialogs.h"
#include "engine/Log.h"

namespace {

// The operation name serves only the log line. The result is borrowed from HostDialogs and may be
// null, so callers must test it.
HostDialogs* dialogsFor(const char* operation) {
    HostDialogs* dialogs = HostDialogs::installed();
    if (!dialogs)
        engine::log("ScoreLoopHelper :: %s. No host dialogs installed", operation);
    return dialogs;
}

} // namespace

// Never deleted, so code that runs late during exit can still call it.
ScoreLoopHelper* ScoreLoopHelper::sharedHelper() {
    static ScoreLoopHelper* helper = new ScoreLoopHelper();
    return helper;
}

void ScoreLoopHelper::showProgressDialog() {
    if (HostDialogs* d = dialogsFor("showProgressDialog"))
        d->showProgressDialog();
}

void ScoreLoopHelper::hideProgressDialog() {
    if (HostDialogs* d = dialogsFor("hideProgressDialog"))
        d->hideProgressDialog();
}

void ScoreLoopHelper::showErrorDialog() {
    if (HostDialogs* d = dialogsFor("showErrorDialog"))
        d->showErrorDialog();
}

void ScoreLoopHelper::showSubmittingScoreDialog() {
    if (HostDialogs* d = dialogsFor("showSubmittingScoreDialog"))
        d->showSubmittingScoreDialog();
}

void ScoreLoopHelper::hideSubmittingScoreDialog() {
    if (HostDialogs* d = dialogsFor("hideSubmittingScoreDialog"))
        d->hideSubmittingScoreDialog();
}

void ScoreLoopHelper::showScoreloopUserDialog() {
    if (HostDialogs* d = dialogsFor("showScoreloopUserDialog"))
        d->showScoreloopUserDialog();
}

void ScoreLoopHelper::showScoreloopPublishScoreOKDialog() {
    if (HostDialogs* d = dialogsFor("showScoreloopPublishScoreOKDialog"))
        d->showScoreloopPublishScoreOKDialog();
}

void ScoreLoopHelper::showScoreloopPublishScoreErrorDialog() {
    if (HostDialogs* d = dialogsFor("showScoreloopPublishScoreErrorDialog"))
        d->showScoreloopPublishScoreErrorDialog();
}
