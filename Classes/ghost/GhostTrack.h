// The car of one recorded race as its ghost replays it: for every level the race drove,
// where the chassis and both wheels were drawn at each of the level's frames. Entry 0 of
// a level is the pose the car is built in; entry n the pose after the level's n-th frame.
#pragma once
#include <string>
#include <vector>

#include "race/GameMode.h"

struct GhostPose {
    float x = 0; // race-layer points
    float y = 0;
    float rotation = 0; // degrees clockwise, as the sprite shows it
    bool operator==(const GhostPose& o) const { return x == o.x && y == o.y && rotation == o.rotation; }
};

struct GhostFrame {
    GhostPose chassis;
    GhostPose backWheel;
    GhostPose frontWheel;
    bool operator==(const GhostFrame& o) const {
        return chassis == o.chassis && backWheel == o.backWheel && frontWheel == o.frontWheel;
    }
};

struct GhostTrack {
    std::string version; // the game build that drove it
    kGameMode mode = kGameModeJuice;
    int width = 0; // window size in points it was driven at
    int height = 0;
    int tires = 0;                               // the tires fitted, so the ghost shows the same wheels
    int score = 0;                               // the race's final score
    std::vector<std::vector<GhostFrame>> levels; // levels[0] is level 1

    bool reached(int level) const {
        return level >= 1 && level <= static_cast<int>(levels.size()) && !levels[level - 1].empty();
    }
    // The pose after `frame` frames of that level; past the level's last recorded frame
    // the ghost stays where its run left it. Only for a level reached().
    const GhostFrame& at(int level, long frame) const {
        const std::vector<GhostFrame>& frames = levels[level - 1];
        if (frame < 0)
            frame = 0;
        const size_t i =
            static_cast<size_t>(frame) < frames.size() ? static_cast<size_t>(frame) : frames.size() - 1;
        return frames[i];
    }
    size_t frameCount() const {
        size_t n = 0;
        for (const auto& level : levels)
            n += level.size();
        return n;
    }
};
