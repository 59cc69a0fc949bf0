// The headless host's tool modes: the autopilot playing races (--bot) and the playback
// of a recorded race (--replay). Both print what they found for people and as JSON.
#pragma once
#include <iosfwd>
#include <string>

#include "Autopilot.h"
#include "HeadlessOptions.h"
#include "Replay.h"

class ToolRuns {
  public:
    struct BotResult {
        std::vector<Autopilot::RaceSummary> races;
        std::vector<Replay> replays; // one per race, as the recorder finished them
    };
    struct BotSettings {
        int width = 480;
        int height = 320;
        kGameMode mode = kGameModeJuice;
        long races = 1;
        long maxFrames = -1;   // per race; -1: a default per mode
        std::string resources; // empty: the build's
        bool tryFlips = true;
        std::string leaderboardUrl; // empty: the local board
    };
    // What the bot does after a frame, from the races seen so far: a race is over at its
    // game over, when the autopilot sees a new race begin (a practice restart) or when it
    // has run maxFrames frames.
    enum class BotStep { Drive, PressAccept, StartNext, Stop };
    static BotStep nextBotStep(const std::vector<Autopilot::RaceSummary>& races, long wanted, long maxFrames);
    // The autopilot plays in a fresh session whose data directory is dataDir.
    static BotResult playBot(const BotSettings& settings, const std::string& dataDir);
    // Plays the replay in a fresh session and answers its final comparable state.
    static std::string playBack(const Replay& replay, const std::string& dataDir,
                                const std::string& resources);

    static constexpr int kOk = 0;
    static constexpr int kDiverged = 1;
    static constexpr int kRefused = 2;

    static int bot(const HeadlessOptions& options, const std::string& dataDir, std::ostream& out);
    // Submits options.submitReplay to options.leaderboard as the game would and prints the
    // verdict as one JSON line; kOk accepted, kDiverged rejected, kRefused for a replay that
    // cannot be read or a board that gave no verdict.
    static int submitReplay(const HeadlessOptions& options, const std::string& dataDir, std::ostream& out,
                            std::ostream& err);
    static int replay(const HeadlessOptions& options, const std::string& dataDir, std::ostream& out,
                      std::ostream& err);
    // The dump without its frame counter: what a replay must reproduce exactly.
    static std::string comparableState();
    // The bot's report, one line per race, then the totals as one JSON line.
    static void report(const std::vector<Autopilot::RaceSummary>& races, std::ostream& out);
    // Writes the recorder's last replay to options.record when asked; false on failure.
    static bool saveRecording(const HeadlessOptions& options, const Replay& replay, std::ostream& err);
};
