// End-to-end verified submissions: a verified service on loopback (SQLite store) with N
// verifier workers, and a burst of submissions of one real race (the autopilot's juice race
// at 480x320) from as many players, each sent as the game sends it and followed to its
// verdict. Prints submissions verified per second for each N, and the CPU time the
// verifiers took per race (from the service's children).
#include <engine/Log.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "HttpTransport.h"
#include "LoopbackServers.h"
#include "TempDir.h"
#include "ToolRuns.h"
#include "VerifiedRaces.h"

int main(int argc, char** argv) {
    const int submissions = argc > 1 ? std::atoi(argv[1]) : 48;
    engine::setLogSink(nullptr);
    TempDir game;
    ToolRuns::BotSettings settings;
    const ToolRuns::BotResult played = ToolRuns::playBot(settings, game.path());
    if (played.replays.empty()) {
        std::fprintf(stderr, "verified_submissions: the autopilot recorded no race\n");
        return 1;
    }
    const Replay& race = played.replays.front();
    const std::string packed = VerifiedRaces::pack(race);
    std::printf("race: %ld frames (%.1f s of play), score %ld, %zu bytes compressed\n", race.frames,
                race.frames / 60.0, race.score, packed.size());
    std::printf("%8s %12s %10s %14s %12s\n", "workers", "submissions", "seconds", "verified/s", "accepted");
    for (int workers : {1, 2, 4, 8, 12}) {
        TempDir dir;
        ServiceProcess service;
        std::string error;
        if (!service.startVerified(
                "sqlite:" + dir.file("lb.sqlite"), error,
                {"--verify-workers", std::to_string(workers), "--submit-rate", "0", "--register-rate", "0"},
                "/dev/null")) {
            std::fprintf(stderr, "verified_submissions: %s\n", error.c_str());
            return 1;
        }
        std::vector<std::unique_ptr<HttpTransport>> players;
        for (int i = 0; i < submissions; ++i) {
            const std::string home = dir.file("p" + std::to_string(i));
            mkdir(home.c_str(), 0700);
            HttpTransport::Options o;
            o.baseUrl = service.baseUrl();
            o.pollIntervalMs = 20;
            players.push_back(std::make_unique<HttpTransport>(o, home));
        }
        int done = 0, accepted = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto& p : players)
            p->submitRace(0, race.score, race.build, packed, [&](const HttpTransport::Verdict& v) {
                ++done;
                accepted += v.kind == HttpTransport::Verdict::Kind::Accepted ? 1 : 0;
            });
        while (done < submissions) {
            for (auto& p : players)
                p->poll();
            usleep(2000);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%8d %12d %10.2f %14.1f %12d\n", workers, submissions, seconds, submissions / seconds,
                    accepted);
        service.kill(SIGTERM);
    }
    return 0;
}
