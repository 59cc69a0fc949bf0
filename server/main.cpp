// morvasso-leaderboard: serves the game's online leaderboard over HTTP.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "LeaderboardService.h"
#include "OpenStore.h"
#include "ServerOptions.h"
#include "http/AccessLog.h"
#include "http/HttpServer.h"
#include "http/StaticFiles.h"

namespace {

// Every connection is a descriptor: take all the kernel allows this process.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv) {
    lb::ServerOptions options;
    std::string error;
    if (!lb::ServerOptions::parse(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "morvasso-leaderboard: %s\n%s", error.c_str(),
                     lb::ServerOptions::usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(lb::ServerOptions::usage().c_str(), stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    lb::StoreOpenOptions storeOptions;
    storeOptions.relaxedDurability = options.relaxedDurability;
    storeOptions.note = [](const std::string& line) {
        std::fprintf(stderr, "morvasso-leaderboard: %s\n", line.c_str());
    };
    lb::StoreOpenFailure failure = lb::StoreOpenFailure::None;
    std::unique_ptr<lb::Store> store = lb::openStore(options.store, storeOptions, error, failure);
    if (!store) {
        std::fprintf(stderr, "morvasso-leaderboard: %s\n", error.c_str());
        return failure == lb::StoreOpenFailure::NotDurable ? 2 : 1;
    }
    lb::LeaderboardService service(*store, options.service);
    std::unique_ptr<lb::StaticFiles> web;
    if (!options.webDir.empty()) {
        web = lb::StaticFiles::open(options.webDir, error);
        if (!web) {
            std::fprintf(stderr, "morvasso-leaderboard: %s\n", error.c_str());
            return 1;
        }
        web->addRoutes(service.router());
    }

    lb::AccessLog log;
    lb::HttpServer server(service.router(), options.http, &log);
    int port = server.bind(options.host, options.port, error);
    if (port < 0) {
        std::fprintf(stderr, "morvasso-leaderboard: %s\n", error.c_str());
        return 1;
    }
    // Tests and scripts read the chosen port from this line.
    std::printf("morvasso-leaderboard listening on %s:%d\n", options.host.c_str(), port);
    std::fflush(stdout);
    server.run(true);
    std::fprintf(stderr, "morvasso-leaderboard: stopped\n");
    return 0;
}
