// The command line of morvasso-leaderboard.
#pragma once
#include <string>
#include <vector>

namespace lb {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port, printed on start
    std::string store = "sqlite:leaderboard.sqlite";
    bool help = false;

    static const char* usage();
    // False with a message on an unknown option, a missing value or a bad address.
    static bool parse(const std::vector<std::string>& args, ServerOptions& out, std::string& error);
};

} // namespace lb
