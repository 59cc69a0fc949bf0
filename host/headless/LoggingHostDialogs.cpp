// Each request is logged, then recorded by the base.
#include "LoggingHostDialogs.h"

#include <engine/Log.h>

// Stamps out the class's overrides from one macro, whose name argument serves both as the method
// called on the base and, through #name, as the text written to the log.
#define MORVASSO_LOGGED_DIALOG(name)                                                                         \
    void LoggingHostDialogs::name() {                                                                        \
        engine::log("headless dialog: %s", #name);                                                           \
        RecordingHostDialogs::name();                                                                        \
    }

// A dialog declared in the class but left out of this list would have no definition, and the
// program would not link.
MORVASSO_LOGGED_DIALOG(showProgressDialog)
MORVASSO_LOGGED_DIALOG(hideProgressDialog)
MORVASSO_LOGGED_DIALOG(showErrorDialog)
MORVASSO_LOGGED_DIALOG(showSubmittingScoreDialog)
MORVASSO_LOGGED_DIALOG(hideSubmittingScoreDialog)
MORVASSO_LOGGED_DIALOG(showScoreloopUserDialog)
MORVASSO_LOGGED_DIALOG(showScoreloopPublishScoreOKDialog)
MORVASSO_LOGGED_DIALOG(showScoreloopPublishScoreErrorDialog)
