// morvasso-leaderboard: serves the game's online leaderboard over HTTP.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "LeaderboardService.h"
#include "OpenStore.h"
#include "ServerOptions.h"

namespace {
lb::LeaderboardService* gService = nullptr;

void stopOnSignal(int) {
    if (gService)
        gService->stop();
}
} // namespace

int main(int argc, char** argv) {
    lb::ServerOptions options;
    std::string error;
    if (!lb::ServerOptions::parse(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "morvasso-leaderboard: %s\n%s", error.c_str(), lb::ServerOptions::usage());
        return 2;
    }
    if (options.help) {
        std::fputs(lb::ServerOptions::usage(), stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<lb::Store> store = lb::openStore(options.store, error);
    if (!store) {
        std::fprintf(stderr, "morvasso-leaderboard: %s\n", error.c_str());
        return 1;
    }
    lb::LeaderboardService service(*store);
    int port = service.bind(options.host, options.port);
    if (port < 0) {
        std::fprintf(stderr, "morvasso-leaderboard: cannot listen on %s:%d\n", options.host.c_str(),
                     options.port);
        return 1;
    }
    gService = &service;
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    // Tests and scripts read the chosen port from this line.
    std::printf("morvasso-leaderboard listening on %s:%d\n", options.host.c_str(), port);
    std::fflush(stdout);
    bool ok = service.run();
    gService = nullptr;
    return ok ? 0 : 1;
}
