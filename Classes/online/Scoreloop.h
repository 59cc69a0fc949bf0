// The leaderboard client the game calls: submit a best score, read a range of a mode's
// board. Handles are opaque; every function tolerates a null or stale handle. Completion
// handlers run on the frame-loop thread, never inside the call that started the request.
#pragma once

namespace Scoreloop {

using CompletionHandler = void (*)(int status); // 0 success, -1 failure

struct ScoreControllerObj;
struct ScoresControllerObj;
struct ScoreListObj;
struct ScoreObj;
struct UserObj;

using ScoreControllerRef = ScoreControllerObj*;
using ScoresControllerRef = ScoresControllerObj*;
using ScoreListRef = const ScoreListObj*;
using ScoreRef = const ScoreObj*;
using UserRef = const UserObj*;

namespace Client {
bool IsInitialized();
}

namespace ScoreController {
// The client releases the controller once its submission has completed.
ScoreControllerRef Create(CompletionHandler handler);
void SubmitScore(ScoreControllerRef controller, double result, double minorResult, unsigned int level,
                 unsigned int mode);
} // namespace ScoreController

namespace ScoresController {
ScoresControllerRef Create(CompletionHandler handler);
void SetGameMode(ScoresControllerRef controller, unsigned int mode);
void LoadRangeAtRank(ScoresControllerRef controller, unsigned int rank, unsigned int count);
// The last loaded range; empty before the first load completes.
ScoreListRef GetScores(ScoresControllerRef controller);
// Drops the controller; a completion still on its way is discarded.
void Release(ScoresControllerRef controller);
} // namespace ScoresController

namespace ScoreList {
int GetScoresCount(ScoreListRef list);
ScoreRef GetScore(ScoreListRef list, unsigned int index);
} // namespace ScoreList

namespace Score {
double GetResult(ScoreRef score);
int GetMode(ScoreRef score);
UserRef GetUser(ScoreRef score);
} // namespace Score

namespace User {
// The display name; "" when there is none. Valid until the next call.
const char* GetIdentifier(UserRef user);
} // namespace User

} // namespace Scoreloop
