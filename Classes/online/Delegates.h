// Completion handlers the game hands to the leaderboard client.
#pragma once

namespace Delegates {
// A score submission finished: close the waiting dialog, then tell the player how it went
// (0 published, -1 failed; any other status shows nothing more).
void SubmitScoreHandler(int status);
} // namespace Delegates
