// Load on the leaderboard service, measured with wrk on keep-alive connections beside the
// store it runs on, in one run. For each store (SQLite, Redis) and each connection count
// (1, 16, 64 by default):
//   - reads: wrk GETs the top ten over and over (bench/wrk/read_board.lua); the raw store
//     answers the same range() from as many threads, with no HTTP in between;
//   - submissions: wrk POSTs a new best for one of 256 players each time
//     (bench/wrk/submit_scores.lua); the raw store takes the same submit() calls, SQLite as
//     one fsync'd transaction per submission (the game's offline board's way), Redis as the
//     same Lua script.
// Prints requests per second and p50/p99/p99.9 latency of each, the service/raw ratio, and
// whether the goals are met. Talks only to 127.0.0.1; needs wrk (Debian package wrk) and,
// for the Redis half, redis-server.
#include <httplib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServers.h"
#include "RedisStore.h"
#include "SqliteStore.h"
#include "TempDir.h"

#ifndef MORVASSO_BENCH_WRK_DIR
#error "MORVASSO_BENCH_WRK_DIR must name bench/wrk"
#endif

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// Defaults of the command line. The number of players has no flag; the seeding and the raw
// submissions both follow it.
struct Settings {
    double seconds = 5;
    std::vector<int> connections = {1, 16, 64};
    std::vector<std::string> stores = {"sqlite", "redis"};
    int serviceThreads = 8;
    int players = 256;
};

// One measured run, latencies in microseconds. ok stays false when no result was obtained, and the
// zeros then stand for missing figures, not for measured ones.
struct Figures {
    double perSecond = 0;
    double p50Us = 0, p99Us = 0, p999Us = 0;
    long errors = 0;
    bool ok = false;
};

// Looks in two fixed places and does not search PATH. An empty result means wrk was not found,
// which main checks before any run starts.
std::string wrkPath() {
    for (const char* p : {"/usr/bin/wrk", "/usr/local/bin/wrk"})
        if (access(p, X_OK) == 0)
            return p;
    return {};
}

// Runs wrk and reads the RESULT line its script prints.
Figures runWrk(const std::string& script, int port, int connections, double seconds,
               const std::vector<std::string>& env) {
    // wrk refuses more threads than connections, so one connection gets one thread, while 16 and
    // 64 get four.
    const int threads = std::min(connections, 4);
    std::string command;
    for (const std::string& e : env)
        command += e + " ";
    // The duration is cut to whole seconds, so 7.5 becomes 7. Standard error is merged into the
    // pipe, where the loop below passes over whatever is not a RESULT line.
    command += wrkPath() + " -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
               std::to_string(static_cast<int>(seconds)) + "s --timeout 5s -s " + MORVASSO_BENCH_WRK_DIR +
               "/" + script + " http://127.0.0.1:" + std::to_string(port) + "/ 2>&1";
    // The NAME=value words put in front become arguments of env, which sets them for wrk and its
    // script.
    if (!env.empty())
        command = "env " + command;
    Figures f;
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return f;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        long long requests = 0, p50 = 0, p99 = 0, p999 = 0;
        long errors = 0;
        double secs = 0;
        // All six fields must parse, or the line is ignored and ok stays false. The latencies go
        // into the Us fields unscaled, so the script has to print microseconds.
        if (std::sscanf(line, "RESULT requests=%lld seconds=%lf errors=%ld p50=%lld p99=%lld p999=%lld",
                        &requests, &secs, &errors, &p50, &p99, &p999) == 6) {
            // The rate uses the seconds the script reports, not the duration asked for.
            f.perSecond = secs > 0 ? static_cast<double>(requests) / secs : 0;
            f.p50Us = static_cast<double>(p50);
            f.p99Us = static_cast<double>(p99);
            f.p999Us = static_cast<double>(p999);
            f.errors = errors;
            f.ok = true;
        }
    }
    pclose(out);
    return f;
}

// The same operation straight into a store from `threads` threads for `seconds`.
template <class Op> Figures runRaw(int threads, double seconds, Op op) {
    // One list per thread, all created before the threads start, so workers append without a lock
    // and the outer vector never moves under them.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(threads));
    std::atomic<long> errors{0};
    auto start = Clock::now();
    auto deadline = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while earlier workers are running;
        // the rest is shared by reference and outlives them, as they are joined below.
        workers.emplace_back([&, t] {
            long i = 0;
            // The deadline is checked before an operation, so one begun just in time may end after
            // it. That is why elapsed is measured again once all threads have joined.
            while (Clock::now() < deadline) {
                auto before = Clock::now();
                // A failed operation adds to errors and still counts in the latencies and the
                // rate.
                if (!op(t, i++))
                    ++errors;
                latencies[static_cast<size_t>(t)].push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            }
        });
    }
    for (auto& w : workers)
        w.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Figures f;
    if (all.empty())
        return f;
    // Picks from the sorted samples by position: with 200 of them, 0.5 reads index 100 and 0.999
    // reads index 199. The min keeps the index inside the list.
    auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<size_t>(q * all.size()))]; };
    f.perSecond = all.size() / elapsed;
    f.p50Us = at(0.5);
    f.p99Us = at(0.99);
    f.p999Us = at(0.999);
    f.errors = errors;
    f.ok = true;
    return f;
}

// Microseconds to milliseconds with three decimals: 1234 becomes "1.234".
std::string ms(double us) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", us / 1000.0);
    return buf;
}

// One line of the table: the service and the raw store under the same operation and number of
// connections. main goes through the rows again for the goals.
struct Row {
    std::string store, op;
    int connections;
    Figures service, raw;
};

void printRow(const Row& r) {
    std::printf("| %-6s | %-6s | %3d | %9.0f | %7s | %7s | %7s | %4ld | %9.0f | %7s | %7s | %7s | %5.2f |\n",
                r.store.c_str(), r.op.c_str(), r.connections, r.service.perSecond,
                ms(r.service.p50Us).c_str(), ms(r.service.p99Us).c_str(), ms(r.service.p999Us).c_str(),
                r.service.errors, r.raw.perSecond, ms(r.raw.p50Us).c_str(), ms(r.raw.p99Us).c_str(),
                ms(r.raw.p999Us).c_str(), r.raw.perSecond > 0 ? r.service.perSecond / r.raw.perSecond : 0.0);
    // A row takes several seconds to measure, so it is flushed at once to show progress even when
    // the output goes to a pipe.
    std::fflush(stdout);
}

// Registers the players through the service and gives each a first score, so that reads
// return ten real rows; writes their tokens to `tokenFile`.
bool seedService(int port, int players, const std::string& tokenFile) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    std::ofstream out(tokenFile);
    for (int p = 0; p < players; ++p) {
        auto r = client.Post("/v1/players", json{{"name", "Load " + std::to_string(p)}}.dump(),
                             "application/json");
        // A null result is a failed connection or a timeout; any status but 201 also ends the
        // seeding.
        if (!r || r->status != 201)
            return false;
        std::string token = json::parse(r->body)["token"].get<std::string>();
        // One token per line. The stream closes when this function returns, so the file is
        // complete before wrk's submission script is given its path.
        out << token << "\n";
        httplib::Headers auth{{"Authorization", "Bearer " + token}};
        auto s = client.Post("/v1/scores", auth, json{{"mode", 0}, {"result", p}}.dump(), "application/json");
        if (!s || s->status != 200)
            return false;
    }
    return true;
}

// Does the same seeding straight on a store, without HTTP. The ids come back in player order for
// the raw submissions; an empty list means that a call failed.
std::vector<std::string> seedStore(lb::Store& store, int players) {
    std::vector<std::string> ids;
    for (int p = 0; p < players; ++p) {
        std::string id, token;
        bool improved = false;
        double best = 0;
        if (store.registerPlayer("Load " + std::to_string(p), id, token) != lb::StoreStatus::Ok ||
            store.submit(id, 0, p, improved, best) != lb::StoreStatus::Ok)
            return {};
        ids.push_back(id);
    }
    return ids;
}

bool benchStore(const Settings& s, const std::string& kind, std::vector<Row>& rows) {
    // Declared before the processes and stores that keep files in it, so it is destroyed after
    // them.
    TempDir dir;
    std::string error;
    // Two separate servers, so the raw load never touches the data or the process that the service
    // is using.
    RedisProcess forService, forRaw;
    std::string address = "sqlite:" + dir.file("service.sqlite");
    if (kind == "redis") {
        std::filesystem::create_directories(dir.file("service"));
        std::filesystem::create_directories(dir.file("raw"));
        if (!forService.start(dir.file("service"), error) || !forRaw.start(dir.file("raw"), error)) {
            std::fprintf(stderr, "leaderboard_load: %s\n", error.c_str());
            return false;
        }
        address = forService.storeAddress();
    }
    ServiceProcess service;
    // Both rates are passed as 0 because the seeding registers all players in one burst and the
    // submission runs send as fast as they can from a single address.
    if (!service.start(
            address, error,
            {"--register-rate", "0", "--submit-rate", "0", "--threads", std::to_string(s.serviceThreads)})) {
        std::fprintf(stderr, "leaderboard_load: %s\n", error.c_str());
        return false;
    }
    const std::string tokens = dir.file("tokens.txt");
    if (!seedService(service.port(), s.players, tokens)) {
        std::fprintf(stderr, "leaderboard_load: seeding the service failed\n");
        return false;
    }

    // Raw stores: reads from the service's kind of store (the SQLite read pool, Redis'
    // connection pool); submissions to SQLite one fsync'd transaction each.
    std::unique_ptr<lb::Store> rawReads, rawWrites;
    if (kind == "redis") {
        rawReads = lb::RedisStore::open("127.0.0.1", forRaw.port(), error);
    } else {
        rawReads = lb::SqliteStore::openShared(dir.file("raw.sqlite"), error);
    }
    if (!rawReads) {
        std::fprintf(stderr, "leaderboard_load: %s\n", error.c_str());
        return false;
    }
    // Seeded before any raw read is timed, because the read below counts as an error unless it
    // returns ten rows.
    std::vector<std::string> ids = seedStore(*rawReads, s.players);
    if (ids.empty())
        return false;
    // A borrowed pointer. Redis submits through the store that also reads; for SQLite it is moved
    // to rawWrites below, since resetting rawReads would leave it dangling.
    lb::Store* writes = rawReads.get();
    if (kind == "sqlite") {
        rawReads.reset(); // the same file, now through one connection, one transaction per submission
        // The players seeded above are in this same file, so their ids stay valid for the new
        // connections.
        rawWrites = lb::SqliteStore::open(dir.file("raw.sqlite"), error);
        rawReads = lb::SqliteStore::openShared(dir.file("raw.sqlite"), error);
        if (!rawWrites || !rawReads)
            return false;
        writes = rawWrites.get();
    }

    int run = 0;
    for (int c : s.connections) {
        Row read{kind, "read", c, {}, {}};
        read.service = runWrk("read_board.lua", service.port(), c, s.seconds, {});
        // Thread and call number do not matter to a read. A reply with fewer than ten rows is an
        // error even if its status is Ok.
        read.raw = runRaw(c, s.seconds, [&](int, long) {
            std::vector<lb::RankedEntry> out;
            return rawReads->range(0, 1, 10, out) == lb::StoreStatus::Ok && out.size() == 10;
        });
        printRow(read);
        rows.push_back(read);

        // Every run's results start above the last one's, so each submission is a new best.
        ++run;
        // The first pair of runs starts at 10,000,000 and the second at 20,000,000, far above the
        // seeded results of 0 to 255. The ranges stay apart as long as a run makes fewer than ten
        // million submissions.
        const long base = run * 10000000L;
        Row submit{kind, "submit", c, {}, {}};
        // MORVASSO_THREADS repeats the thread count that runWrk works out for itself,
        // min(connections, 4). The two must change together, or the script is told a wrong number.
        submit.service =
            runWrk("submit_scores.lua", service.port(), c, s.seconds,
                   {"MORVASSO_TOKENS=" + tokens, "MORVASSO_THREADS=" + std::to_string(std::min(c, 4)),
                    "MORVASSO_BASE=" + std::to_string(base)});
        submit.raw = runRaw(c, s.seconds, [&](int t, long i) {
            bool improved = false;
            double best = 0;
            // t + i * c is a different number for every call of a run: thread 3 on its third call
            // with 16 connections gets 35, so player 35 and result base + 35. When c divides the
            // 256 players, as 1, 16 and 64 do, each player belongs to one thread and his result
            // rises by 256 at every return.
            const std::string& id = ids[static_cast<size_t>((t + i * c) % static_cast<long>(ids.size()))];
            return writes->submit(id, 0, static_cast<double>(base + i * c + t), improved, best) ==
                   lb::StoreStatus::Ok;
        });
        printRow(submit);
        rows.push_back(submit);
    }
    service.kill(SIGTERM);
    return true;
}

// Options come as pairs of flag and value. A flag without a value, an unknown flag or an unknown
// store returns false, and main prints the usage.
bool parse(int argc, char** argv, Settings& s) {
    auto list = [](const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(',', start);
            if (end == std::string::npos)
                end = text.size();
            // Empty pieces are dropped, so "1,,16" gives 1 and 16. After the last piece start
            // moves past the end of the text, which ends the loop.
            if (end > start)
                out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc)
            return false;
        std::string v = argv[++i];
        if (a == "--seconds") {
            // Text that is not a number reads as 0 and is raised to the lower bound of one second;
            // the connection and thread counts below behave the same way.
            s.seconds = std::clamp(std::atof(v.c_str()), 1.0, 600.0);
        } else if (a == "--connections") {
            s.connections.clear();
            for (const std::string& c : list(v))
                s.connections.push_back(std::clamp(std::atoi(c.c_str()), 1, 4096));
        } else if (a == "--stores") {
            s.stores = list(v);
        } else if (a == "--service-threads") {
            s.serviceThreads = std::clamp(std::atoi(v.c_str()), 1, 256);
        } else {
            return false;
        }
    }
    for (const std::string& st : s.stores)
        if (st != "sqlite" && st != "redis")
            return false;
    // A list such as "," leaves no connection counts, which is refused because nothing would be
    // measured.
    return !s.connections.empty();
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr,
                     "usage: leaderboard_load [--seconds S] [--connections 1,16,64] [--stores sqlite,redis] "
                     "[--service-threads N]\n");
        return 2;
    }
    if (wrkPath().empty()) {
        std::fprintf(stderr, "leaderboard_load: wrk is not installed (Debian package wrk)\n");
        return 1;
    }
    std::printf("leaderboard_load: %.0f s per figure, service with %d network threads, %u cores\n\n",
                s.seconds, s.serviceThreads, std::thread::hardware_concurrency());
    std::printf(
        "| store  | op     | con | service/s | p50 ms  | p99 ms  | p99.9ms | errs | raw ops/s | p50 ms  | "
        "p99 ms  | p99.9ms | ratio |\n");
    std::printf(
        "|--------|--------|-----|-----------|---------|---------|---------|------|-----------|---------|---"
        "------|---------|-------|\n");
    std::vector<Row> rows;
    for (const std::string& kind : s.stores) {
        // A missing redis-server skips that half and the run goes on, whereas a failure inside
        // benchStore ends the program with 1 before the goals are printed.
        if (kind == "redis" && findRedisServer().empty()) {
            std::printf("redis skipped: redis-server is not installed\n");
            continue;
        }
        if (!benchStore(s, kind, rows))
            return 1;
    }
    std::printf("\nGoals:\n");
    // The read goals look for rows with exactly 64 and 1 connections, so other counts given on the
    // command line print no read goal. SQLite submissions are judged at every count, against the
    // raw store of the same row.
    for (const Row& r : rows) {
        if (r.op == "read" && r.connections == 64)
            std::printf("  %s reads at 64 connections: %.0f/s (goal 50000) p99 %s ms (goal < 5): %s\n",
                        r.store.c_str(), r.service.perSecond, ms(r.service.p99Us).c_str(),
                        r.service.perSecond >= 50000 && r.service.p99Us < 5000 ? "met" : "NOT met");
        if (r.op == "read" && r.connections == 1)
            std::printf("  %s reads on one connection: %.0f/s (goal 5000): %s\n", r.store.c_str(),
                        r.service.perSecond, r.service.perSecond >= 5000 ? "met" : "NOT met");
        if (r.op == "submit" && r.store == "sqlite")
            std::printf("  sqlite submissions at %d connections: service %.0f/s, raw one-transaction-each "
                        "%.0f/s: %s\n",
                        r.connections, r.service.perSecond, r.raw.perSecond,
                        r.service.perSecond >= r.raw.perSecond ? "met" : "NOT met");
    }
    return 0;
}
