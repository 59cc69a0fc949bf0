// Helpers shared by the front-end tests: reaching the running screen's layer, pressing a
// particular button even when several share a frame, waiting for scene changes, and a
// leaderboard transport whose answers the test chooses.
#pragma once
#include <engine/Engine.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/LeaderboardTransport.h"
#include "online/RecordingHostDialogs.h"
#include "tests/support/GameHarness.h"

namespace frontend_test {

// The running screen's layer of type T (the scene shown at the end of a fade counts).
template <class T> T* runningLayer() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (auto* fade = dynamic_cast<engine::TransitionFade*>(scene))
        scene = fade->getInScene();
    if (!scene)
        return nullptr;
    for (engine::Node* child : scene->getChildren())
        if (auto* layer = dynamic_cast<T*>(child))
            return layer;
    return nullptr;
}

bool sceneChangePending();

// Advances frame by frame until pred holds and no fade runs; false after maxSeconds.
bool advanceUntil(GameHarness& game, const std::function<bool()>& pred, float maxSeconds = 2.0f);

template <class T> bool advanceUntilShown(GameHarness& game, float maxSeconds = 2.0f) {
    return advanceUntil(
        game, [] { return runningLayer<T>() != nullptr; }, maxSeconds);
}

// Taps the centre of a node, in window points.
void tapNode(GameHarness& game, const engine::Node* node);

// The n-th (from 0) visible item with this normal frame, in menu order.
bool tapNthItem(GameHarness& game, const std::string& normalFrame, size_t n);

// Normal frame names of the visible items of all running menus, in menu order.
std::vector<std::string> visibleItemFrames();

// The audio calls recorded since `mark` (an earlier calls().size()).
std::vector<std::string> callsSince(GameHarness& game, size_t mark);

// A saved-game file with the given money and purchases; everything else new-file.
std::string savedGame(int money, int engine = 0, int tires = 0, bool engine2 = false, bool engine3 = false,
                      bool tires2 = false, bool tires3 = false, bool audio = true, bool effects = true);

// Installs a recording set of host dialogs for the rest of the test.
std::shared_ptr<RecordingHostDialogs> recordDialogs();

// A leaderboard whose entries and failures the test sets; answers at the next poll
// unless held.
class ScriptedLeaderboard : public LeaderboardTransport {
  public:
    // Installs a new one as the client's transport.
    static std::shared_ptr<ScriptedLeaderboard> install();

    void submitScore(int mode, double result, SubmitDone done) override;
    void loadRange(int mode, int rank, int count, RangeDone done) override;
    // Answers with races[mode][rank] when there is one, else -1.
    void loadRace(int mode, int rank, RaceDone done) override;
    bool servesRaces() const override { return keepsRaces; }
    bool keepsRaces = false;
    void poll() override;

    std::map<int, std::vector<LeaderboardEntry>> boards; // by mode
    std::map<int, std::map<int, std::string>> races;     // by mode, then rank
    std::vector<std::pair<int, int>> requestedRaces;     // (mode, rank)
    bool failRanges = false;
    bool hold = false; // keep answers back until released
    std::vector<int> requestedModes;
    size_t heldAnswers() const { return pending_.size(); }
    void releaseHeld() { hold = false; }

    static std::vector<LeaderboardEntry> entries(int count, int mode = 0, double firstResult = 1000);

  private:
    std::deque<std::function<void()>> pending_;
};

} // namespace frontend_test
