// Load generator for the leaderboard service on loopback. For each store it drives
// submissions and top-ten reads through the HTTP service from several client threads, then
// makes the same writes and reads straight into the store, and prints throughput, p50/p99
// latency and the service-to-store ratio. Bounded in requests and in seconds; talks only
// to 127.0.0.1.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServers.h"
#include "RedisStore.h"
#include "SqliteStore.h"
#include "TempDir.h"

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

struct Settings {
    int threads = 4;
    int requests = 2000; // per phase, across all threads
    double seconds = 5;  // per phase
    std::string stores = "all";
};

struct PhaseResult {
    long ops = 0;
    double seconds = 0;
    double p50Ms = 0, p99Ms = 0;
    long failures = 0;
    double perSecond() const { return seconds > 0 ? ops / seconds : 0; }
};

// Runs op(thread, i) on `threads` threads until `requests` have run or time is up.
template <class Op> PhaseResult runPhase(const Settings& s, Op op) {
    std::atomic<long> next{0};
    std::atomic<long> failures{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(s.threads));
    auto start = Clock::now();
    auto deadline = start + std::chrono::duration<double>(s.seconds);
    std::vector<std::thread> workers;
    for (int t = 0; t < s.threads; ++t) {
        workers.emplace_back([&, t] {
            while (Clock::now() < deadline) {
                long i = next++;
                if (i >= s.requests)
                    return;
                auto before = Clock::now();
                if (!op(t, i))
                    ++failures;
                latencies[static_cast<size_t>(t)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            }
        });
    }
    for (auto& w : workers)
        w.join();
    PhaseResult r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    r.ops = static_cast<long>(all.size());
    r.failures = failures;
    if (!all.empty()) {
        r.p50Ms = all[all.size() / 2];
        r.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return r;
}

void report(const char* store, const char* what, const PhaseResult& service, const PhaseResult& raw) {
    std::printf("%-7s %-8s service %8.0f/s p50 %7.3f ms p99 %7.3f ms (%ld ops, %ld failed) | "
                "store %9.0f/s p50 %7.3f ms p99 %7.3f ms | service/store %.3f\n",
                store, what, service.perSecond(), service.p50Ms, service.p99Ms, service.ops, service.failures,
                raw.perSecond(), raw.p50Ms, raw.p99Ms,
                raw.perSecond() > 0 ? service.perSecond() / raw.perSecond() : 0.0);
}

bool benchService(const Settings& s, const std::string& address, PhaseResult& writes, PhaseResult& reads) {
    ServiceProcess service;
    std::string error;
    if (!service.start(address, error)) {
        std::fprintf(stderr, "leaderboard_load: %s\n", error.c_str());
        return false;
    }
    std::vector<std::unique_ptr<httplib::Client>> clients;
    std::vector<std::string> tokens;
    for (int t = 0; t < s.threads; ++t) {
        clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", service.port()));
        clients.back()->set_read_timeout(5, 0);
        auto r = clients.back()->Post("/v1/players", json{{"name", "Load" + std::to_string(t)}}.dump(),
                                      "application/json");
        if (!r || r->status != 201)
            return false;
        tokens.push_back("Bearer " + json::parse(r->body)["token"].get<std::string>());
    }
    writes = runPhase(s, [&](int t, long i) {
        httplib::Headers auth{{"Authorization", tokens[static_cast<size_t>(t)]}};
        auto r = clients[static_cast<size_t>(t)]->Post(
            "/v1/scores", auth, json{{"mode", 0}, {"result", static_cast<double>(i)}}.dump(),
            "application/json");
        return r && r->status == 200;
    });
    reads = runPhase(s, [&](int t, long) {
        auto r = clients[static_cast<size_t>(t)]->Get("/v1/scores?mode=0&rank=1&count=10");
        return r && r->status == 200;
    });
    service.kill(SIGTERM);
    return true;
}

void benchStore(const Settings& s, lb::Store& store, PhaseResult& writes, PhaseResult& reads) {
    std::vector<std::string> ids;
    for (int t = 0; t < s.threads; ++t) {
        std::string id, token;
        store.registerPlayer("Load" + std::to_string(t), id, token);
        ids.push_back(id);
    }
    writes = runPhase(s, [&](int t, long i) {
        bool improved = false;
        double best = 0;
        return store.submit(ids[static_cast<size_t>(t)], 0, static_cast<double>(i), improved, best) ==
               lb::StoreStatus::Ok;
    });
    reads = runPhase(s, [&](int, long) {
        std::vector<lb::RankedEntry> rows;
        return store.range(0, 1, 10, rows) == lb::StoreStatus::Ok;
    });
}

bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (a != name || i + 1 >= argc)
                return nullptr;
            return argv[++i];
        };
        if (const char* v = value("--threads"))
            s.threads = std::clamp(std::atoi(v), 1, 64);
        else if (const char* v = value("--requests"))
            s.requests = std::clamp(std::atoi(v), 1, 1000000);
        else if (const char* v = value("--seconds"))
            s.seconds = std::clamp(std::atof(v), 0.1, 60.0);
        else if (const char* v = value("--store"))
            s.stores = v;
        else
            return false;
    }
    return s.stores == "all" || s.stores == "sqlite" || s.stores == "redis";
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr, "usage: leaderboard_load [--threads N] [--requests N] [--seconds S] "
                             "[--store all|sqlite|redis]\n");
        return 2;
    }
    std::printf("leaderboard_load: %d threads, at most %d requests and %.1f s per phase\n", s.threads,
                s.requests, s.seconds);
    if (s.stores != "redis") {
        TempDir dir;
        PhaseResult sw, sr, rw, rr;
        std::string error;
        if (!benchService(s, "sqlite:" + dir.file("service.sqlite"), sw, sr))
            return 1;
        auto store = lb::SqliteStore::open(dir.file("raw.sqlite"), error);
        if (!store)
            return 1;
        benchStore(s, *store, rw, rr);
        report("sqlite", "submit", sw, rw);
        report("sqlite", "range", sr, rr);
    }
    if (s.stores != "sqlite") {
        if (findRedisServer().empty()) {
            std::printf("redis   skipped: redis-server is not installed\n");
            return 0;
        }
        TempDir dir;
        PhaseResult sw, sr, rw, rr;
        std::string error;
        RedisProcess forService, forStore;
        if (!forService.start(dir.path(), error) || !forStore.start(dir.path(), error)) {
            std::fprintf(stderr, "leaderboard_load: %s\n", error.c_str());
            return 1;
        }
        if (!benchService(s, forService.storeAddress(), sw, sr))
            return 1;
        auto store = lb::RedisStore::open("127.0.0.1", forStore.port(), error);
        if (!store)
            return 1;
        benchStore(s, *store, rw, rr);
        report("redis", "submit", sw, rw);
        report("redis", "range", sr, rr);
    }
    return 0;
}
