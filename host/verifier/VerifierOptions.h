// The command line of morvasso-verifier.
#pragma once
#include <string>
#include <vector>

#include "RaceVerifier.h"

struct VerifierOptions {
    bool help = false;
    bool printBuild = false;      // --build-id
    bool referenceStates = false; // --reference
    std::string race;             // --race FILE ("-": standard input)
    int mode = 0;                 // --mode
    long claimed = 0;             // --claimed
    std::string build;            // --build: this binary's build, as --build-id printed it
    std::string resources;        // --resources
    long maxFrames = RaceVerifier::kDefaultMaxFrames;
    size_t maxInputBytes = 4u << 20; // --max-race-kib
    long cpuSeconds = 0;             // --cpu-seconds: 0 leaves the limit as it is
    long memoryMiB = 0;              // --memory-mib

    bool parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
};
