// Re-simulates a recorded race with the game's own simulation and says what it scored.
// The start is rebuilt here, never taken from the record: only the choices a player makes
// before a race (mode, window size, engine and tires, the random seed) come from it, and
// a race that did not start fresh (a carried score, a level other than 1) is refused.
// Nothing is drawn, logged or played: the renderer is the null one, the log has no sink
// and the sound backend discards everything.
#pragma once
#include <string>

#include "Replay.h"
#include "ghost/GhostTrack.h"

struct RaceStats {
    double seconds = 0;          // race time, frames / 60
    long touches = 0;            // fingers put down
    long events = 0;             // every input event
    double touchesPerSecond = 0; // fingers put down per second of race
    double eventsPerSecond = 0;
    double medianGapMs = -1;    // between input events of different frames; -1 when fewer than two
    double minGapMs = -1;       // the shortest such gap
    long takeoffs = 0;          // times the car left the ground
    double meanReactionMs = -1; // from a takeoff to the next input event; -1 when none
};

struct Verdict {
    bool accepted = false;
    std::string reason; // why it was rejected
    long score = 0;     // what the re-simulation scored
    long frames = 0;
    RaceStats stats;
    // The car's track as the re-simulation drove it: what the board serves for racing this
    // entry's run as a ghost. Only for an accepted race.
    GhostTrack ghost;
};

class RaceVerifier {
  public:
    // The longest race a board takes. A race has no end of its own while the car stands
    // still (an idle car does not drain the battery) or the game is paused, so the bound
    // is chosen: one hour at 60 frames a second, far beyond any real race (the battery of
    // a car driven without pause empties within minutes).
    static constexpr long kDefaultMaxFrames = 60L * 60 * 60;

    struct Limits {
        long maxFrames = kDefaultMaxFrames;
    };
    struct Claim {
        int mode = 0;        // the board the race was submitted to: 0 juice, 1 time trial
        long score = 0;      // the score the player claims
        std::string build;   // this verifier's physics build
        std::string version; // this verifier's game version
    };

    // dataDir: an empty folder the game may write its save to; resources: the build's
    // resource folder (empty: the build's own).
    RaceVerifier(std::string dataDir, std::string resources)
        : dataDir_(std::move(dataDir)), resources_(std::move(resources)) {}

    Verdict verify(const Replay& race, const Claim& claim, const Limits& limits) const;
    // Checks that need no simulation; "" when the race may be simulated.
    static std::string precheck(const Replay& race, const Claim& claim, const Limits& limits);

    // Plays the race from the start this verifier builds and answers the end reached.
    // endFrame is the frame whose end showed the game over (-1: never, within frames).
    struct Run {
        long endFrame = -1;
        long score = 0;
        bool leftRace = false;
        RaceStats stats;
        std::string finalState; // see ReferenceRaces::endState
        GhostTrack track;       // the car as the game recorded it
    };
    Run simulate(const Replay& race, bool stopAtGameOver) const;

  private:
    std::string dataDir_;
    std::string resources_;
};
