// The re-simulation of a submitted race.
#include "RaceVerifier.h"

#include <engine/Engine.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "HeadlessSession.h"
#include "ReferenceRaces.h"
#include "ReplayPlayer.h"
#include "SessionTouchDriver.h"
#include "app/GameApp.h"
#include "overlays/GameOverLayer.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

// Converts frame counts to milliseconds at 60 frames a second: 3 frames are 50 ms.
constexpr double kFrameMs = 1000.0 / 60;

// Sound is not part of the race: every call is dropped.
class SilentAudio : public engine::AudioBackend {
  public:
    void preloadEffect(const std::string&) override {}
    unsigned playEffect(const std::string&, bool) override { return 0; }
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void stopAllEffects() override {}
    void playBackgroundMusic(const std::string&, bool) override {}
    void pauseBackgroundMusic() override {}
    void resumeBackgroundMusic() override {}
    void stopBackgroundMusic() override {}
    void setBackgroundMusicVolume(float) override {}
    void setEffectsVolume(float) override {}
};

// The game over layer is looked for beside the race, among the children of the race's parent, not
// inside the race. A null race or one without a parent counts as not over.
bool showsGameOver(GameScene* race) {
    const engine::Node* scene = race ? race->getParent() : nullptr;
    if (!scene)
        return false;
    for (const engine::Node* child : scene->getChildren())
        if (dynamic_cast<const GameOverLayer*>(child))
            return true;
    return false;
}

// The start this verifier trusts: a fresh race with the player's own choices.
Replay rebuiltStart(const Replay& race) {
    // Whatever is not copied below keeps Replay's defaults, so the record's level, carried score
    // and other purchases never reach the simulation.
    Replay fresh;
    fresh.width = race.width;
    fresh.height = race.height;
    fresh.mode = race.mode;
    fresh.seed = race.seed;
    fresh.currentEngine = race.currentEngine;
    fresh.currentTires = race.currentTires;
    fresh.purchasedEngines[race.currentEngine] = true;
    fresh.purchasedTires[race.currentTires] = true;
    fresh.frames = race.frames;
    fresh.events = race.events;
    return fresh;
}

// Measures the recorded input alone, without the simulation; seconds comes from the recorded
// length. Events at frames 10, 10, 13 and 20 give gaps of 3 and 7 frames, so the shortest is 50 ms
// and the median, taken as the upper middle of an even count, about 117 ms.
void inputStats(const Replay& race, RaceStats& s) {
    s.seconds = race.frames / 60.0;
    std::vector<long> gaps;
    long lastFrame = -1;
    for (const Replay::Event& e : race.events) {
        ++s.events;
        if (e.kind == Replay::Touch::Began)
            ++s.touches;
        // Events sharing a frame add no gap, otherwise two fingers moving together would pull the
        // shortest gap to zero.
        if (lastFrame >= 0 && e.frame != lastFrame)
            gaps.push_back(e.frame - lastFrame);
        lastFrame = e.frame;
    }
    // A race of no frames keeps its rates at 0 instead of dividing by zero.
    if (s.seconds > 0) {
        s.touchesPerSecond = s.touches / s.seconds;
        s.eventsPerSecond = s.events / s.seconds;
    }
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        s.minGapMs = gaps.front() * kFrameMs;
        s.medianGapMs = gaps[gaps.size() / 2] * kFrameMs;
    }
}

} // namespace

// The first failing check supplies the reason, so the order decides what the player is told.
// Version and build come first, since a score can only be compared when the same simulation
// produced it.
std::string RaceVerifier::precheck(const Replay& race, const Claim& claim, const Limits& limits) {
    if (race.version != claim.version)
        return "recorded by game version " + race.version + ", this verifier runs " + claim.version;
    if (race.build != claim.build)
        return "recorded by physics build " + (race.build.empty() ? std::string("(none)") : race.build) +
               ", this verifier runs " + claim.build;
    // Tested before the board's mode, so a practice race gets this reason whichever board it was
    // sent to.
    if (race.mode == kGameModePractice)
        return "a practice race has no score";
    if (static_cast<int>(race.mode) != claim.mode)
        return std::string("a ") + gameModeName(race.mode) + " race submitted to board " +
               std::to_string(claim.mode);
    if (race.level != 1)
        return "not a fresh start: the race begins at level " + std::to_string(race.level);
    if (race.tmpScore != 0)
        return "not a fresh start: the race carries a score of " + std::to_string(race.tmpScore);
    // A race of exactly maxFrames still passes.
    if (race.frames > limits.maxFrames)
        return "the race runs " + std::to_string(race.frames) + " frames, past the limit of " +
               std::to_string(limits.maxFrames);
    // A negative recorded score skips this comparison; the claim is then tested only against the
    // simulated score.
    if (race.score >= 0 && race.score != claim.score)
        return "the race says it scored " + std::to_string(race.score) + ", the submission claims " +
               std::to_string(claim.score);
    return "";
}

// Each turn of the loop delivers the input due, advances the session one frame, tells the player
// the frame ended and then reads the game's state. Without stopAtGameOver the remaining input is
// played too, and endFrame moves on to the latest frame that showed the game over.
RaceVerifier::Run RaceVerifier::simulate(const Replay& race, bool stopAtGameOver) const {
    Run run;
    HeadlessSession::Options so;
    so.width = race.width;
    so.height = race.height;
    so.dataDir = dataDir_;
    so.resourceDir = resources_;
    so.leaderboard = false;
    HeadlessSession session(so);
    engine::AudioEngine::shared().setBackend(std::make_shared<SilentAudio>());
    SessionTouchDriver driver(session);
    // Nothing is drawn: the scene is still walked each frame, its geometry never built.
    engine::NullRenderer discard;
    discard.setDiscardNodes(true);
    engine::Director::getInstance()->setRenderer(&discard);
    // Declared after discard, so it is destroyed first: the director lets go of the renderer
    // before that object dies, on every way out of this function.
    struct RestoreRenderer {
        ~RestoreRenderer() { engine::Director::getInstance()->setRenderer(nullptr); }
    } restore;
    ReplayPlayer player(rebuiltStart(race));
    session.launch();
    // Other players' races: the game here records each car but keeps no best run on disk.
    if (GameApp* app = GameApp::sharedDelegate())
        app->ghosts.setKeepingBestRuns(false);
    // One frame passes between asking for the race and raceShown, before any recorded input is
    // delivered.
    player.startRace();
    session.advance(1);
    player.raceShown();
    bool wasFlying = false;
    long takeoffFrame = -1;
    double reactionFrames = 0;
    long reactions = 0;
    size_t nextEvent = 0;
    while (!player.finished()) {
        const long frame = player.frame();
        // The first input after a takeoff tells how quickly the player answered it.
        if (takeoffFrame >= 0 && nextEvent < race.events.size() && race.events[nextEvent].frame <= frame) {
            // A takeoff noted at frame 100 and answered by an event at frame 112 adds 12 frames,
            // which is 200 ms.
            reactionFrames += race.events[nextEvent].frame - takeoffFrame;
            ++reactions;
            takeoffFrame = -1;
        }
        // This index serves the statistics only; the player delivers the events itself. It moves
        // on every frame, so input from before a takeoff is never taken as the answer to it.
        while (nextEvent < race.events.size() && race.events[nextEvent].frame <= frame)
            ++nextEvent;
        player.deliver(driver);
        session.advance(1);
        player.frameEnded();
        GameScene* shared = GameScene::sharedScene();
        // Without a scene there is nothing left to read, so the score stays at the last value
        // seen.
        if (!shared) {
            run.leftRace = true;
            break;
        }
        if (Player* car = shared->getPlayer()) {
            // Only the change from ground to air counts, so a long jump is one takeoff. A second
            // takeoff before any input replaces the first, which then adds no reaction time.
            if (car->inAir && !wasFlying) {
                ++run.stats.takeoffs;
                takeoffFrame = player.frame();
            }
            wasFlying = car->inAir;
            // Read every frame and before the game over check, so points gained in the final frame
            // are included.
            run.score = car->score;
        }
        if (showsGameOver(shared)) {
            run.endFrame = player.frame();
            if (stopAtGameOver)
                break;
        }
    }
    inputStats(race, run.stats);
    if (reactions > 0)
        run.stats.meanReactionMs = reactionFrames / reactions * kFrameMs;
    // Taken before returning, while the session that ran the race still exists.
    run.finalState = ReferenceRaces::endState();
    // The game recorded its car while it drove, as it does for every race.
    if (const GameApp* app = GameApp::sharedDelegate())
        run.track = app->ghosts.lastRecording();
    return run;
}

// Any failed check returns with accepted still false and a reason. Once the race has been
// simulated, score and stats are filled in even for a refusal, but the ghost only on acceptance.
Verdict RaceVerifier::verify(const Replay& race, const Claim& claim, const Limits& limits) const {
    Verdict v;
    v.reason = precheck(race, claim, limits);
    if (!v.reason.empty())
        return v;
    const Run run = simulate(race, true);
    v.score = run.score;
    v.frames = race.frames;
    v.stats = run.stats;

    // Tested before endFrame, which is still -1 for such a run and would give the wrong reason.
    if (run.leftRace) {
        v.reason = "the race left its scene before its end";
        return v;
    }
    if (run.endFrame < 0) {
        v.reason = "the race had not ended when its " + std::to_string(race.frames) +
                   " frames of input ran out (inputs cut short?)";
        return v;
    }
    // Input may not run past the end: a record of 3600 frames whose game over shows at frame 3590
    // is refused, even if the score matches.
    if (run.endFrame < race.frames) {
        v.reason = "the race ended at frame " + std::to_string(run.endFrame) +
                   " but its input runs to frame " + std::to_string(race.frames) + " (inputs lengthened?)";
        return v;
    }
    if (run.score != claim.score) {
        v.reason = "the race scores " + std::to_string(run.score) + ", not the claimed " +
                   std::to_string(claim.score);
        return v;
    }
    v.accepted = true;
    v.ghost = run.track;
    return v;
}
