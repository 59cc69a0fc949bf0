// morvasso-verifier: re-simulates submitted races for the leaderboard service and says
// what they scored, as one JSON line.
#include <engine/Engine.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include <csignal>
#include <new>
#include <thread>

#include "RaceInput.h"
#include "RaceVerifier.h"
#include "ReferenceRaces.h"
#include "ReplayCodec.h"
#include "VerifierOptions.h"
#include "ghost/GhostFile.h"

// The browser build's verifier runs under node, one race a process: the service's pool
// starts it; worker mode (a pool of its own on the store) is the native verifier's.
#ifndef __EMSCRIPTEN__
#define MORVASSO_VERIFIER_WORKERS 1
#include "RaceBoard.h"
#include "VerifierPool.h"
#endif

namespace {

// These are the exit codes the usage text promises to callers. kUsage is also returned when setup
// fails, for example without a temporary folder or a store, so such a failure is never mistaken
// for a rejected race.
constexpr int kAccepted = 0;
constexpr int kRejected = 1;
constexpr int kUsage = 2;

// Owns the data folder the races run in and removes it, with its contents, when main returns. An
// empty path means that creation failed; main checks for it before any race runs.
struct TemporaryDir {
    std::string path;
    TemporaryDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvasso-verifier-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and
        // pattern holds the real name only after it succeeds.
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TemporaryDir() {
        // With an error code, remove_all reports a failed removal there instead of throwing a
        // filesystem error out of a destructor.
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

// Reads in blocks and checks the size after each one, so an endless standard input is cut off at
// no more than one 64 KiB block past the limit. An empty input succeeds with empty bytes and is
// left to the decoder.
bool readAll(const std::string& file, size_t limit, std::string& out, std::string& error) {
    std::ifstream in;
    std::istream* from = &std::cin;
    if (file != "-") {
        in.open(file, std::ios::binary);
        if (!in) {
            error = "cannot read " + file;
            return false;
        }
        from = &in;
    }
    char buf[65536];
    // The last, short block makes read() fail although it delivered bytes; gcount() keeps them.
    // For 70000 bytes the passes append 65536 and 4464, and the third gets nothing and ends the
    // loop.
    while (from->read(buf, sizeof buf) || from->gcount() > 0) {
        out.append(buf, static_cast<size_t>(from->gcount()));
        if (out.size() > limit) {
            error = "the race is larger than " + std::to_string(limit >> 10) + " KiB";
            return false;
        }
    }
    return true;
}

void limitSelf(const VerifierOptions& o) {
    if (o.cpuSeconds > 0) {
        // At the soft limit the system sends SIGXCPU, which ends the process by default; the hard
        // limit one second later kills it for certain.
        rlimit cpu{static_cast<rlim_t>(o.cpuSeconds), static_cast<rlim_t>(o.cpuSeconds + 1)};
        setrlimit(RLIMIT_CPU, &cpu);
    }
    if (o.memoryMiB > 0) {
        // MiB to bytes: 512 becomes 536870912. Beyond this address space allocations fail, which
        // reaches main as std::bad_alloc and becomes a rejection there.
        rlim_t bytes = static_cast<rlim_t>(o.memoryMiB) << 20;
        rlimit as{bytes, bytes};
        setrlimit(RLIMIT_AS, &as);
    }
}

nlohmann::json statsJson(const RaceStats& s) {
    return {{"seconds", s.seconds},
            {"touches", s.touches},
            {"events", s.events},
            {"touchesPerSecond", s.touchesPerSecond},
            {"eventsPerSecond", s.eventsPerSecond},
            {"medianGapMs", s.medianGapMs},
            {"minGapMs", s.minGapMs},
            {"takeoffs", s.takeoffs},
            {"meanReactionMs", s.meanReactionMs}};
}

// Installed, the game's data is <prefix>/share/morvasso beside <prefix>/bin; otherwise
// the build's own resource folder (the session's default) is used.
std::string installedResources() {
    char self[4096];
    // readlink does not end the text with a null, so the length n is used wherever the path is
    // built.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    // The macro is a path relative to the executable's folder. Normalising folds any ".." as text:
    // /opt/bin joined with ../share/morvasso would give /opt/share/morvasso.
    const std::filesystem::path dir =
        (std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path() /
         MORVASSO_DATA_FROM_BINDIR)
            .lexically_normal();
    std::error_code ec;
    // The physics_build file marks a real installation. Without it the empty result leaves the
    // resource option empty, which selects the default folder.
    return std::filesystem::is_regular_file(dir / "physics_build", ec) ? dir.string() : std::string();
}

// Prints the verdict and returns its exit code, so each failing step can end with a single return.
int rejected(const std::string& reason) {
    std::cout << nlohmann::json{{"status", "rejected"}, {"reason", reason}}.dump() << std::endl;
    return kRejected;
}

// Goes from cheap to costly: read, decode, then simulate, and the first failure is the verdict.
// The claim joins the caller's mode and score with this binary's own build and game version.
int verifyOne(const VerifierOptions& o, const std::string& build, const std::string& dataDir) {
    std::string bytes, error;
    if (!readAll(o.race, o.maxInputBytes, bytes, error))
        return rejected(error);
    Replay race;
    if (!RaceInput::decode(bytes, race, error))
        return rejected(error);
    RaceVerifier::Claim claim;
    claim.mode = o.mode;
    claim.score = o.claimed;
    claim.build = build;
    claim.version = ReplayCodec::gameVersion();
    RaceVerifier::Limits limits;
    limits.maxFrames = o.maxFrames;
    const Verdict v = RaceVerifier(dataDir, o.resources).verify(race, claim, limits);
    if (!v.accepted)
        return rejected(v.reason);
    // Ghost trouble goes to standard error only, so standard output keeps its single JSON line and
    // the exit code stays 0.
    if (!o.ghostOut.empty()) {
        // The entry's ghost; a race without one is still a valid score.
        if (v.ghost.levels.empty())
            std::cerr << "morvasso-verifier: the race recorded no ghost\n";
        else if (!GhostFile::save(v.ghost, o.ghostOut, error))
            std::cerr << "morvasso-verifier: no ghost written: " << error << "\n";
    }
    std::cout << nlohmann::json{{"status", "accepted"},
                                {"score", v.score},
                                {"mode", o.mode},
                                {"frames", v.frames},
                                {"build", build},
                                {"width", race.width},
                                {"height", race.height},
                                {"engine", race.currentEngine},
                                {"tires", race.currentTires},
                                {"stats", statsJson(v.stats)}}
                     .dump()
              << std::endl;
    return kAccepted;
}

#ifdef MORVASSO_VERIFIER_WORKERS
// A signal handler may portably write little more than this type. The handler only sets the flag;
// the loop in serve() does the real stopping.
volatile std::sig_atomic_t gStop = 0;

void stopOnSignal(int) {
    gStop = 1;
}

// Worker mode: a pool of children of this very executable, fed from the store's queue.
int serve(const VerifierOptions& o, const std::string& build) {
    std::string error;
    // Declared before the pool, which is given a reference to it, so the board is destroyed after
    // the pool.
    std::unique_ptr<lb::RaceBoard> board = lb::openRaceBoard(o.store, error);
    if (!board) {
        std::cerr << "morvasso-verifier: " << error << "\n";
        return kUsage;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::cerr << "morvasso-verifier: cannot find its own executable\n";
        return kUsage;
    }
    lb::VerifierPool::Options po;
    po.verifier = std::string(self, static_cast<size_t>(n));
    po.workers = o.workers;
    po.cpuSeconds = o.raceCpuSeconds;
    po.memoryMiB = o.raceMemoryMiB;
    po.maxFrames = o.maxFrames;
    // Seconds to milliseconds; 0 stays 0 and so keeps its meaning of a lease derived from the
    // limits.
    po.leaseMs = o.leaseSeconds * 1000;
    // The lambda holds its own copy of the address and opens a further board at each call. The
    // error text is dropped, so a null result is the sign of failure.
    const std::string address = o.store;
    lb::VerifierPool pool(*board, po, [address]() {
        std::string ignored;
        return lb::openRaceBoard(address, ignored);
    });
    // Known already: the reference races ran in this process a moment ago.
    pool.setBuild(build);
    if (!pool.start(error)) {
        std::cerr << "morvasso-verifier: " << error << "\n";
        return kUsage;
    }
    // Installed only once the pool has started; until then either signal has its default effect
    // and simply ends the process.
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    std::cout << "morvasso-verifier: build " << build << ", " << o.workers << " workers on " << o.store
              << std::endl;
    // The flag is polled, so a stop is noticed within about a tenth of a second, and the pool is
    // then stopped from normal code rather than inside the handler.
    while (!gStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pool.stop();
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
    VerifierOptions options;
    std::string error;
    if (!options.parse(std::vector<std::string>(argv + 1, argv + argc), error)) {
        std::cerr << "morvasso-verifier: " << error << "\n" << VerifierOptions::usage();
        return kUsage;
    }
    if (options.help) {
        std::cout << VerifierOptions::usage();
        return 0;
    }
    // Set before the first simulation, so the reference races count towards the limits too.
    limitSelf(options);
    if (options.resources.empty())
        options.resources = installedResources();
    engine::setLogSink(nullptr); // the race logs every frame; nothing is even formatted
    TemporaryDir dir;
    if (dir.path.empty()) {
        std::cerr << "morvasso-verifier: cannot create a temporary data folder\n";
        return kUsage;
    }
    std::string build = options.build;
    // A build given on the command line skips the reference races, unless their states or the
    // build name are to be printed. With both printing options, --reference wins.
    if (build.empty() || options.referenceStates || options.printBuild) {
        const std::string states = ReferenceRaces::run(dir.path, options.resources);
        if (options.referenceStates) {
            std::cout << states;
            return 0;
        }
        build = ReferenceRaces::buildId(states, ReplayCodec::gameVersion());
        if (options.printBuild) {
            std::cout << build << "\n";
            return 0;
        }
    }
    if (!options.store.empty()) {
#ifdef MORVASSO_VERIFIER_WORKERS
        return serve(options, build);
#else
        std::cerr << "morvasso-verifier: this build verifies one race a process; it has no worker mode\n";
        return kUsage;
#endif
    }
    // Running out of memory while verifying is answered as a rejection, so the caller still gets
    // its JSON line instead of an aborted process.
    try {
        return verifyOne(options, build, dir.path);
    } catch (const std::bad_alloc&) {
        return rejected("the race needs more memory than the verifier may use");
    }
}
