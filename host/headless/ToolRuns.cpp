// Bot runs and replay playback for the headless host.
#include "ToolRuns.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "HeadlessSession.h"
#include "HttpTransport.h"
#include "ReplayCodec.h"
#include "ReplayPlayer.h"
#include "ReplayRecorder.h"
#include "SessionTouchDriver.h"
#include "StateDump.h"
#include "VerifiedRaces.h"

namespace {

// Runs the game without a script in three ways: the autopilot plays races, a recorded race is
// played again, or a recorded race is sent to a leaderboard. The first two build their own
// HeadlessSession and step it frame by frame, with input going in through a SessionTouchDriver
// before the advance. comparableState() ties them together: the bot's recorder takes its text as a
// race's end state, and replay() compares the text of its own run with the stored one. Outcomes
// come back as kOk, kDiverged or kRefused.
constexpr long kDefaultRaceFrames = 60L * 60 * 60; // an hour of play
// 18000 frames, five minutes at 60 frames a second. Both defaults apply only when the settings
// give no positive maxFrames.
constexpr long kDefaultPracticeFrames = 60L * 60 * 5;

nlohmann::json summaryJson(const Autopilot::RaceSummary& r) {
    return {{"mode", gameModeName(r.mode)},
            {"levelsReached", r.levelsReached},
            {"distance", r.distanceMetres},
            {"score", r.score},
            {"frontFlips", r.frontFlips},
            {"backFlips", r.backFlips},
            {"money", r.money},
            {"frames", r.frames},
            {"jumps", r.jumps},
            {"wheelLandings", r.wheelLandings},
            {"landingRate", r.landingRate()},
            {"ended", r.ended}};
}

// Juice is the starting value, so mode is never read uninitialised. The lookup's result is not
// checked here, so the name should already be a valid one.
kGameMode modeOf(const std::string& name) {
    kGameMode mode = kGameModeJuice;
    gameModeFromName(name, mode);
    return mode;
}

} // namespace

// Takes no session because it asks StateDump for the running game, so it must be called while that
// session is alive. The frame counter goes because two runs can reach the same race after a
// different number of frames. nlohmann::json keeps its keys sorted, so equal states give equal
// text.
std::string ToolRuns::comparableState() {
    nlohmann::json state = StateDump::state();
    state.erase("frame");
    // The ghost comes from the data folder, not from the race: a race ends the same with
    // or without one.
    if (state.contains("race"))
        state["race"].erase("ghost");
    return state.dump();
}

void ToolRuns::report(const std::vector<Autopilot::RaceSummary>& races, std::ostream& out) {
    int jumps = 0, landings = 0;
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < races.size(); ++i) {
        const Autopilot::RaceSummary& r = races[i];
        char line[512];
        std::snprintf(line, sizeof line,
                      "race %zu (%s): levels %d, distance %.1f m, score %d, flips %d front / %d back, "
                      "money %d, frames %ld, jumps %d, landed on wheels %d (%.0f%%)%s\n",
                      i + 1, gameModeName(r.mode), r.levelsReached, r.distanceMetres, r.score, r.frontFlips,
                      r.backFlips, r.money, r.frames, r.jumps, r.wheelLandings, 100 * r.landingRate(),
                      r.ended ? "" : ", stopped before its end");
        out << line;
        jumps += r.jumps;
        landings += r.wheelLandings;
        list.push_back(summaryJson(r));
    }
    // The total rate comes from the summed counts, not from averaging the races: 1 of 2 and 8 of 8
    // give 9 / 10 = 90%, not 75%. With no jumps at all it is 1.0, which also avoids dividing by
    // zero.
    const double rate = jumps > 0 ? double(landings) / jumps : 1.0;
    char total[128];
    std::snprintf(total, sizeof total, "total: %zu races, %d jumps, %d on wheels (%.0f%%)\n", races.size(),
                  jumps, landings, 100 * rate);
    out << total;
    out << nlohmann::json{{"races", list},
                          {"jumps", jumps},
                          {"wheelLandings", landings},
                          {"landingRate", rate}}
               .dump()
        << "\n";
}

bool ToolRuns::saveRecording(const HeadlessOptions& options, const Replay& replay, std::ostream& err) {
    if (options.record.empty())
        return true;
    // An empty version is taken to mean that the replay holds no race. That is a failure only
    // here, after the check that a recording was asked for.
    if (replay.version.empty()) {
        err << "morvasso-headless: no race was recorded, nothing written to " << options.record << "\n";
        return false;
    }
    std::string error;
    if (!ReplayCodec::save(replay, options.record, error)) {
        err << "morvasso-headless: " << error << "\n";
        return false;
    }
    return true;
}

// Decides from the list alone, without touching the game. With wanted 2 and one race ended,
// finished is 1 and the answer is PressAccept. Once a second race is in the list and still
// running, finished is 2 - 1 = 1 and the answer is Drive; when that race ends, finished is 2 and
// the answer is Stop.
ToolRuns::BotStep ToolRuns::nextBotStep(const std::vector<Autopilot::RaceSummary>& races, long wanted,
                                        long maxFrames) {
    if (races.empty())
        return BotStep::Drive;
    // Only the last race can still run: the autopilot closes a race when it sees the next
    // one begin, which is how a practice race that restarts by itself ends.
    const bool over = races.back().ended;
    // A race that has ended is not also cut, even if it reached the limit, so it still gets
    // PressAccept when more are wanted.
    const bool cut = !over && races.back().frames >= maxFrames;
    const long finished = static_cast<long>(races.size()) - (over || cut ? 0 : 1);
    if (finished >= wanted)
        return BotStep::Stop;
    if (cut)
        return BotStep::StartNext;
    return over ? BotStep::PressAccept : BotStep::Drive;
}

ToolRuns::BotResult ToolRuns::playBot(const BotSettings& settings, const std::string& dataDir) {
    HeadlessSession::Options so;
    so.width = settings.width;
    so.height = settings.height;
    so.dataDir = dataDir;
    so.resourceDir = settings.resources;
    so.leaderboardUrl = settings.leaderboardUrl;
    HeadlessSession session(so);
    // Declared before the recorder, whose finished handler holds a reference to it.
    BotResult result;
    ReplayRecorder recorder(dataDir);
    if (session.http())
        VerifiedRaces::attach(*session.http(), recorder);
    recorder.setEndStateSource(&ToolRuns::comparableState);
    // The End reason is ignored, so a replay is kept however its race finished.
    recorder.setFinishedHandler(
        [&result](const Replay& replay, ReplayRecorder::End) { result.replays.push_back(replay); });
    session.setObserver(&recorder);
    SessionTouchDriver driver(session);

    // Zero and negative limits both select the default for the mode.
    const long cap = settings.maxFrames > 0               ? settings.maxFrames
                     : settings.mode == kGameModePractice ? kDefaultPracticeFrames
                                                          : kDefaultRaceFrames;
    Autopilot::Options pilotOptions;
    pilotOptions.tryFlips = settings.tryFlips;
    Autopilot pilot(pilotOptions);
    session.launch();
    session.startRace(settings.mode);
    for (bool stop = false; !stop;) {
        switch (nextBotStep(pilot.races(), settings.races, cap)) {
        case BotStep::Stop:
            // The continue skips the update and advance below, so no further frame is played once
            // enough races are done.
            stop = true;
            continue;
        case BotStep::StartNext:
            session.startRace(settings.mode);
            continue;
        case BotStep::PressAccept:
            pilot.setContinueAfterGameOver(true);
            break;
        case BotStep::Drive:
            // While a race runs the autopilot must not go past a game over by itself; the next
            // call of nextBotStep() decides whether another race is wanted.
            pilot.setContinueAfterGameOver(false);
            break;
        }
        pilot.update(driver);
        session.advance(1);
    }
    // Stopped while the session is still alive, because the end state is read from the running
    // game.
    recorder.stop();
    session.settleSubmissions(); // the new bests' verdicts
    // The recorder is declared after the session and so destroyed first; the session must not keep
    // a pointer to it.
    session.setObserver(nullptr);
    result.races = pilot.races();
    return result;
}

int ToolRuns::bot(const HeadlessOptions& options, const std::string& dataDir, std::ostream& out) {
    BotSettings settings;
    settings.width = options.width;
    settings.height = options.height;
    settings.mode = modeOf(options.mode);
    settings.races = options.races;
    settings.maxFrames = options.maxFrames;
    settings.resources = options.resources;
    settings.leaderboardUrl = options.leaderboard;
    const BotResult result = playBot(settings, dataDir);
    report(result.races, out);
    // Only the last replay is written: after three races the file holds the third. The empty
    // Replay makes saveRecording() report a failure if a file was asked for, and passes otherwise.
    if (result.replays.empty())
        return saveRecording(options, Replay(), std::cerr) ? kOk : kRefused;
    return saveRecording(options, result.replays.back(), std::cerr) ? kOk : kRefused;
}

int ToolRuns::submitReplay(const HeadlessOptions& options, const std::string& dataDir, std::ostream& out,
                           std::ostream& err) {
    Replay race;
    std::string error;
    if (!ReplayCodec::load(options.submitReplay, race, error)) {
        err << "morvasso-headless: replay refused: " << error << "\n";
        return kRefused;
    }
    // A negative score means the replay does not carry one, and the board needs a score to check
    // the race against.
    if (race.score < 0) {
        err << "morvasso-headless: " << options.submitReplay << " does not say what the race scored\n";
        return kRefused;
    }
    HttpTransport::Options o;
    o.baseUrl = options.leaderboard;
    // The build named is the one the race was recorded with, not that of this host.
    o.build = race.build;
    HttpTransport transport(o, dataDir);
    bool done = false;
    HttpTransport::Verdict verdict;
    // The callback writes to locals by reference, so this function must not return before it has
    // run.
    transport.submitRace(static_cast<int>(race.mode), race.score, race.build, VerifiedRaces::pack(race),
                         [&](const HttpTransport::Verdict& v) {
                             verdict = v;
                             done = true;
                         });
    // Only the callback ends this loop, so the transport has to report a failure as a verdict too.
    // The second check saves the 5 ms sleep once the verdict is in.
    while (!done) {
        transport.poll();
        if (!done)
            usleep(5000);
    }
    switch (verdict.kind) {
    case HttpTransport::Verdict::Kind::Accepted:
        out << nlohmann::ordered_json{{"status", "accepted"},
                                      {"score", verdict.score},
                                      {"rank", verdict.rank}}
                   .dump()
            << "\n";
        return kOk;
    case HttpTransport::Verdict::Kind::Rejected:
        out << nlohmann::ordered_json{{"status", "rejected"}, {"reason", verdict.reason}}.dump() << "\n";
        return kDiverged;
    case HttpTransport::Verdict::Kind::Failed:
        break;
    }
    err << "morvasso-headless: no verdict: " << verdict.reason << "\n";
    return kRefused;
}

// Each frame goes deliver, advance, frameEnded, so the recorded touches reach the game before the
// frame that uses them. The race start takes one frame of its own before raceShown() and the first
// delivery.
std::string ToolRuns::playBack(const Replay& replay, const std::string& dataDir,
                               const std::string& resources) {
    HeadlessSession::Options so;
    // The window takes the recorded size, since touch positions are window points and would land
    // elsewhere in another size.
    so.width = replay.width;
    so.height = replay.height;
    so.dataDir = dataDir;
    so.resourceDir = resources;
    HeadlessSession session(so);
    SessionTouchDriver driver(session);
    ReplayPlayer player(replay);
    session.launch();
    player.startRace();
    session.advance(1);
    player.raceShown();
    while (!player.finished()) {
        player.deliver(driver);
        session.advance(1);
        player.frameEnded();
    }
    // The text is built before the local session is destroyed, which it depends on.
    return comparableState();
}

int ToolRuns::replay(const HeadlessOptions& options, const std::string& dataDir, std::ostream& out,
                     std::ostream& err) {
    Replay replay;
    std::string error;
    if (!ReplayCodec::load(options.replay, replay, error)) {
        err << "morvasso-headless: replay refused: " << error << "\n";
        return kRefused;
    }
    const std::string state = playBack(replay, dataDir, options.resources);
    out << state << "\n";
    // The match is exact, character by character. A replay without a stored end state has nothing
    // to compare with, so its state is printed and the run counts as kOk.
    if (!replay.endState.empty() && state != replay.endState) {
        err << "morvasso-headless: the replay ended in another state than it was recorded in\n"
            << "recorded: " << replay.endState << "\nreplayed: " << state << "\n";
        return kDiverged;
    }
    return kOk;
}
