// The reference races: a few short races with fixed input, across window sizes, parts and
// modes, whose end states are compared bit for bit. Their end states, hashed with the
// game version, are the physics build's name: any change to the compiler, its flags or
// the simulation that moves any race by one bit gives another name.
#pragma once
#include <string>
#include <vector>

#include "Replay.h"

class ReferenceRaces {
  public:
    struct Race {
        std::string name;
        Replay input; // the start and touches; ends after input.frames frames
    };
    static const std::vector<Race>& races();

    // The running race's state as one line: frame counters, score and every car body's
    // position, angle and velocities as the exact bits of their floats.
    static std::string endState();
    // "<name> <end state>" per race, one line each, in the order of races().
    static std::string run(const std::string& dataDir, const std::string& resources);
    // The text the build's name is hashed from: the game version, then the end states.
    static std::string buildText(const std::string& endStates, const std::string& version);
    // The build's name: the first 128 bits, in hex, of SHA-256 over buildText().
    static std::string buildId(const std::string& endStates, const std::string& version);
};
