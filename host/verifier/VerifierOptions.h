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
    std::string ghostOut;         // --ghost-out FILE: the accepted run's track goes there
    long maxFrames = RaceVerifier::kDefaultMaxFrames;
    size_t maxInputBytes = 4u << 20; // --max-race-kib
    long cpuSeconds = 0;             // --cpu-seconds: 0 leaves the limit as it is
    long memoryMiB = 0;              // --memory-mib
    // Worker mode: claim waiting races from the service's store and verify each in a child
    // of this executable with the limits below.
    std::string store;        // --redis URL or --store ADDRESS
    int workers = 1;          // --workers
    long raceCpuSeconds = 20; // --race-cpu-seconds
    long raceMemoryMiB = 512; // --race-memory-mib
    long leaseSeconds = 0;    // --lease-seconds: 0 derives it from the limits

    bool parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
};
