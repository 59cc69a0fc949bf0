// Everything that decides a race (its start, RaceStart), and the touches the player made
// during it: enough to play the same race again frame for frame. The race is a pure function of these values
// because the physics steps a fixed amount per frame and the only random source is seeded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/RaceStart.h"

struct Replay : RaceStart {
    // Pause and Resume are not touches: they mark the frames where the race was paused and
    // resumed (by the pause button, a key, a controller or the window losing focus), so that
    // playback freezes the race exactly where the player's did. Their x and y are 0.
    enum class Touch { Began, Moved, Ended, Pause, Resume };

    // One touch event, delivered before the race frame it belongs to. Frame 0 is the
    // first frame the race's scene runs.
    struct Event {
        long frame = 0;
        Touch kind = Touch::Began;
        float x = 0;
        float y = 0;
        bool operator==(const Event& o) const {
            return frame == o.frame && kind == o.kind && x == o.x && y == o.y;
        }
    };

    std::string version; // the game version that recorded it
    // The physics build that recorded it (see PhysicsBuild); empty when unknown. A race
    // only re-simulates to the same end on the build that recorded it.
    std::string build;
    long score = -1;      // the score the race ended with, when it was recorded; -1 unknown
    long frames = 0;      // race frames covered; playback runs exactly this many
    std::string endState; // optional: the recorded final state (one JSON line, no "frame")
    std::vector<Event> events;

    static const char* touchName(Touch kind);
    static bool touchFromName(const std::string& name, Touch& out);
};
