// morvasso-leaderboard: serves the game's online leaderboard over HTTP.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "LeaderboardService.h"
#include "OpenStore.h"
#include "RaceBoard.h"
#include "ServerOptions.h"
#include "VerifierPool.h"
#include "http/AccessLog.h"
#include "http/HttpServer.h"
#include "http/StaticFiles.h"

namespace {

// Every connection is a descriptor: take all the kernel allows this process.
void raiseDescriptorLimit() {
    rlimit limit{};
    // Only the soft limit moves, up to the hard one, which needs no privilege. If either call
    // fails the old limit stays in force.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The verifier beside this program (an installed pair), else the one of this build.
std::string defaultVerifier() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        // readlink writes no terminating NUL, so the string is built from the returned length.
        std::string dir(self, static_cast<size_t>(n));
        // Keeps the slash: "/opt/bin/server" becomes "/opt/bin/".
        dir = dir.substr(0, dir.rfind('/') + 1);
        if (access((dir + "morvasso-verifier").c_str(), X_OK) == 0)
            return dir + "morvasso-verifier";
    }
    return MORVASSO_VERIFIER_BUILD_PATH;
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
    // Writing to a socket whose peer has closed would otherwise kill the process; with the signal
    // ignored the write just fails with EPIPE.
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
        // Status 2 is shared with bad arguments above: the durability setting has to change before
        // a retry can work. A bad address or an unreachable store gives 1.
        return failure == lb::StoreOpenFailure::NotDurable ? 2 : 1;
    }
    lb::LeaderboardService service(*store, options.service);
    // Declared before verifiers, which is built on *races, so that on return the pool is destroyed
    // before the board it refers to.
    std::unique_ptr<lb::RaceBoard> races;
    std::unique_ptr<lb::VerifierPool> verifiers;
    if (options.unverifiedScores) {
        std::fprintf(stderr, "morvasso-leaderboard: --unverified-scores: bare scores are taken as sent; "
                             "anyone can put any score on this board\n");
    } else {
        races = lb::openRaceBoard(options.store, error);
        if (!races) {
            std::fprintf(stderr, "morvasso-leaderboard: %s\n", error.c_str());
            return 1;
        }
        lb::VerifierPool::Options po;
        po.verifier = options.verifier.empty() ? defaultVerifier() : options.verifier;
        po.workers = options.verifyWorkers;
        po.cpuSeconds = options.verifyCpuSeconds;
        po.memoryMiB = options.verifyMemoryMiB;
        po.maxFrames = options.maxRaceFrames;
        for (const std::vector<std::string>& command : options.browserVerifiers)
            po.others.push_back({command, options.browserVerifyMemoryMiB});
        const std::string address = options.store;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        const bool redis = address.rfind("redis://", 0) == 0;
        // With Redis the pool also gets a function that opens further boards at the same address;
        // otherwise the function is empty. It captures address by value because the pool outlives
        // this block.
        verifiers = std::make_unique<lb::VerifierPool>(
            *races, po,
            redis ? std::function<std::unique_ptr<lb::RaceBoard>()>([address] {
                std::string ignored;
                return lb::openRaceBoard(address, ignored);
            })
                  : nullptr);
        if (!verifiers->start(error)) {
            std::fprintf(stderr, "morvasso-leaderboard: %s\n", error.c_str());
            return 1;
        }
        lb::VerifiedBoards boards;
        boards.board = races.get();
        boards.build = verifiers->build();
        // KiB to bytes: 64 becomes 65536. The cast comes first so that the shift is done in
        // size_t.
        boards.maxRaceBytes = static_cast<size_t>(options.maxRaceKiB) << 10;
        service.verifyWith(boards);
        std::string builds;
        for (const std::string& b : verifiers->builds())
            builds += (builds.empty() ? "" : ", ") + b;
        std::fprintf(stderr, "morvasso-leaderboard: verifying races of physics build %s with %d workers\n",
                     builds.c_str(), po.workers);
    }
    std::unique_ptr<lb::StaticFiles> web;
    if (!options.webDir.empty()) {
        web = lb::StaticFiles::open(options.webDir, error);
        if (!web) {
            std::fprintf(stderr, "morvasso-leaderboard: %s\n", error.c_str());
            return 1;
        }
        // Comes after the service is set up, since the catch-all route must follow the API routes.
        web->addRoutes(service.router());
    }

    lb::AccessLog log;
    lb::HttpServer server(service.router(), options.http, &log);
    // Negative means failure. Otherwise the returned port, not options.port, is the one announced
    // below.
    int port = server.bind(options.host, options.port, error);
    if (port < 0) {
        std::fprintf(stderr, "morvasso-leaderboard: %s\n", error.c_str());
        return 1;
    }
    // Tests and scripts read the chosen port from this line.
    std::printf("morvasso-leaderboard listening on %s:%d\n", options.host.c_str(), port);
    // Output to a pipe or a file is block-buffered, so without the flush a waiting script would
    // not see the line while the server runs.
    std::fflush(stdout);
    server.run(true);
    // Null when scores are taken unverified. Stopping comes after run has returned, while the
    // store and the race board still exist.
    if (verifiers)
        verifiers->stop(); // a race being verified is taken again at the next start
    std::fprintf(stderr, "morvasso-leaderboard: stopped\n");
    return 0;
}
