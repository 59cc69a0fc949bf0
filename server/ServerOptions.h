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
    bool help = false;

    static std::string usage();
    // False with a message on an unknown option, a missing value or a bad value.
    static bool parse(const std::vector<std::string>& args, ServerOptions& out, std::string& error);
};

} // namespace lb
