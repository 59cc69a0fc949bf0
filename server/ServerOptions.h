// The command line of morvasso-leaderboard.
#pragma once
#include <string>
#include <vector>

#include "LeaderboardService.h"
#include "http/HttpServer.h"

namespace lb {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port, printed on start
    std::string store = "sqlite:leaderboard.sqlite";
    bool relaxedDurability = false; // --durability relaxed
    std::string webDir;             // --web DIR: serve the game's page from there
    HttpServerConfig http;
    ServiceLimits service;
    // Verified scores (on unless --unverified-scores): races are re-simulated by
    // morvasso-verifier processes with these limits.
    bool unverifiedScores = false;
    std::string verifier; // --verifier PATH; empty: beside this executable, else the build's
    int verifyWorkers = 2;
    long verifyCpuSeconds = 20;
    long verifyMemoryMiB = 512;
    // --browser-verifier PROGRAM[,ARG...]: verifiers of other physics builds (the browser
    // build's, under node), each an argument vector run without a shell.
    std::vector<std::vector<std::string>> browserVerifiers;
    long browserVerifyMemoryMiB = 384; // its data segment
    long maxRaceKiB = 2048;
    long maxRaceFrames = 0; // 0: the verifier's own limit (an hour of frames)
    bool help = false;

    static std::string usage();
    // False with a message on an unknown option, a missing value or a bad value.
    static bool parse(const std::vector<std::string>& args, ServerOptions& out, std::string& error);
};

} // namespace lb
