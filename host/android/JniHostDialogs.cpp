/*
 * Passes each dialog request straight to the bridge function of the same name plus "JNI". No state
 * is kept and nothing is returned: a missing VM, class or method, or a Java exception, shows only
 * in the bridge's log.
 */
#include "JniHostDialogs.h"

#include "JniBridge.h"

void JniHostDialogs::showProgressDialog() {
    showProgressDialogJNI();
}
void JniHostDialogs::hideProgressDialog() {
    hideProgressDialogJNI();
}
void JniHostDialogs::showErrorDialog() {
    showErrorDialogJNI();
}
void JniHostDialogs::showSubmittingScoreDialog() {
    showSubmittingScoreDialogJNI();
}
void JniHostDialogs::hideSubmittingScoreDialog() {
    hideSubmittingScoreDialogJNI();
}
void JniHostDialogs::showScoreloopUserDialog() {
    showScoreloopUserDialogJNI();
}
void JniHostDialogs::showScoreloopPublishScoreOKDialog() {
    showScoreloopPublishScoreOKDialogJNI();
}
void JniHostDialogs::showScoreloopPublishScoreErrorDialog() {
    showScoreloopPublishScoreErrorDialogJNI();
}
