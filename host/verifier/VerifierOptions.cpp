// Parsing of morvasso-verifier's command line.
#include "VerifierOptions.h"

#include "PhysicsBuild.h"
#include "app/RaceStart.h"

// The text is one literal joined from adjacent strings. The defaults it names are typed by hand
// and repeat the initial values in the header, so changing a field there means changing its line
// here too. main prints it to standard output for --help and to standard error after a failed
// parse.
const char* VerifierOptions::usage() {
    return "usage: morvasso-verifier --race FILE --mode M --claimed SCORE [options]\n"
           "       morvasso-verifier --redis redis://HOST:PORT [--workers N] [worker limits]\n"
           "       morvasso-verifier --store sqlite:PATH [--workers N] [worker limits]\n"
           "       morvasso-verifier --build-id | --reference\n"
           "Re-simulates a recorded race (plain, zlib or gzip; FILE '-' reads standard input)\n"
           "from a fresh start and prints one JSON line: {\"status\": \"accepted\", \"score\": N, ...}\n"
           "(exit 0) or {\"status\": \"rejected\", \"reason\": \"...\"} (exit 1); 2 for a usage error.\n"
           "  --mode M            the board: 0 juice, 1 time trial\n"
           "  --claimed SCORE     the score the player claims; the race must score exactly it\n"
           "  --max-frames N      longest race taken (default 216000: an hour at 60 frames/s)\n"
           "  --max-race-kib N    largest input read (default 4096)\n"
           "  --cpu-seconds N     CPU-time limit of this process (default: none)\n"
           "  --memory-mib N      address-space limit of this process (default: none)\n"
           "  --resources DIR     the game's resource folder (default: the build's)\n"
           "  --ghost-out FILE    an accepted race's car track (a ghost file) is written there\n"
           "  --build ID          this binary's physics build, as --build-id printed it; saves\n"
           "                      running the reference races again\n"
           "  --build-id          print this binary's physics build and exit\n"
           "  --reference         print the reference races' end states and exit\n"
           "Worker mode takes races the leaderboard service queued (a Redis stream read through the\n"
           "consumer group 'verifiers', or the SQLite file's queue with --store sqlite:PATH) and\n"
           "verifies each in a child process with its own limits, until SIGTERM. A race a worker\n"
           "took but never settled (it died) is taken again by any worker once its lease ran out.\n"
           "  --workers N            races verified at once (default 1)\n"
           "  --race-cpu-seconds N   CPU time per race (default 20)\n"
           "  --race-memory-mib N    address space per race (default 512)\n"
           "  --lease-seconds N      a race taken longer ago than this is taken again\n"
           "                         (default: 4 x the CPU time + 20 s)\n"
           "  --help                 this text\n";
}

// Walks the arguments once, left to right. A repeated option overwrites its earlier value, and the
// first bad argument ends the walk with its message in error, leaving the fields before it already
// set, so a caller should not use the object after false.
bool VerifierOptions::parse(const std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Captures i by reference: taking a value moves the loop's own index, so the next pass
        // starts after it. Whatever follows is taken as the value, even another option: in "--race
        // --mode 1" the race file becomes "--mode" and "1" is then an unknown option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                // The name a is bound to the option's own element of args, not to i, so messages
                // still name the option after i has moved on to its value.
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Builds on value(), so a missing value and a number out of range each report their own
        // message. The caller's bounds also make its later narrowing cast lossless.
        auto number = [&](long long min, long long max, long long& out) {
            std::string text;
            if (!value(text))
                return false;
            if (!RaceStart::parseInteger(text, min, max, out)) {
                error =
                    a + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max);
                return false;
            }
            return true;
        };
        long long n = 0;
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--build-id") {
            printBuild = true;
        } else if (a == "--reference") {
            referenceStates = true;
        } else if (a == "--race") {
            if (!value(race))
                return false;
        } else if (a == "--resources") {
            if (!value(resources))
                return false;
        } else if (a == "--ghost-out") {
            if (!value(ghostOut))
                return false;
        } else if (a == "--build") {
            if (!value(build))
                return false;
            if (!PhysicsBuild::isValidName(build)) {
                error = "--build takes a physics build name";
                return false;
            }
        } else if (a == "--mode") {
            if (!number(0, 1, n))
                return false;
            mode = static_cast<int>(n);
        } else if (a == "--claimed") {
            // The upper bound is the largest signed 32-bit number, so the cast below keeps the
            // value even where long has 32 bits, as in a 32-bit browser build.
            if (!number(0, 2147483647LL, n))
                return false;
            claimed = static_cast<long>(n);
        } else if (a == "--max-frames") {
            if (!number(1, 100000000LL, n))
                return false;
            maxFrames = static_cast<long>(n);
        } else if (a == "--max-race-kib") {
            if (!number(1, 1 << 20, n))
                return false;
            // KiB to bytes: 4096 becomes 4194304, the same as the field's default. The largest
            // value taken, 1048576 KiB, gives 1073741824 bytes, which still fits a 32-bit size_t.
            maxInputBytes = static_cast<size_t>(n) << 10;
        } else if (a == "--cpu-seconds") {
            // Zero is refused here, because in the field it means that no limit is set; leaving
            // the option out is the way to get that.
            if (!number(1, 86400, n))
                return false;
            cpuSeconds = static_cast<long>(n);
        } else if (a == "--memory-mib") {
            if (!number(16, 1 << 20, n))
                return false;
            memoryMiB = static_cast<long>(n);
        } else if (a == "--redis" || a == "--store") {
            // Both options fill the same field, so the later one wins. A store that is not empty
            // sends main to worker mode, even when --race is given as well.
            if (!value(store))
                return false;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. An address given with --store is passed on as it stands, for the
            // board's opener to judge.
            if (a == "--redis" && store.rfind("redis://", 0) != 0) {
                error = "--redis takes redis://HOST:PORT";
                return false;
            }
        } else if (a == "--workers") {
            if (!number(1, 256, n))
                return false;
            workers = static_cast<int>(n);
        } else if (a == "--race-cpu-seconds") {
            if (!number(1, 86400, n))
                return false;
            raceCpuSeconds = static_cast<long>(n);
        } else if (a == "--race-memory-mib") {
            if (!number(16, 1 << 20, n))
                return false;
            raceMemoryMiB = static_cast<long>(n);
        } else if (a == "--lease-seconds") {
            // Starting at 1 keeps 0 free for "derive it": by the rule in the usage text, 20 s of
            // CPU time per race gives 4 x 20 + 20 = 100 s.
            if (!number(1, 86400, n))
                return false;
            leaseSeconds = static_cast<long>(n);
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Checked after the whole walk, so the order of options does not matter. Options such as
    // --mode or --build alone are not a job, and an empty file name counts as no race.
    if (!help && !printBuild && !referenceStates && race.empty() && store.empty()) {
        error = "nothing to do: give --race FILE, --redis URL, --build-id or --reference";
        return false;
    }
    return true;
}
