/*
 * Turns the argument vector into a ServerOptions and prints the help text. Parsing is driven by a
 * table from option name to a setter that checks one value and writes it straight into the
 * caller's object; two flags without a value are handled before the table is asked. The first bad
 * argument ends parsing with a message, and what earlier arguments set by then stays set. Limits
 * that depend on each other are compared only after the last argument, so the order of options
 * does not matter.
 */
#include "ServerOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "InputRules.h"

namespace lb {

namespace {

// Both bounds are inclusive. The number lands in `out` before the range is tested, so callers pass
// a scratch variable and copy it only on true.
bool parseCount(const std::string& text, long long min, long long max, long long& out) {
    return InputRules::parseInteger(text, out) && out >= min && out <= max;
}

// Takes fractions such as "2.5" and exponents such as "1e3", above 0 and up to 86400, one day.
// `out` is untouched on failure.
bool parseSeconds(const std::string& text, double& out) {
    if (text.empty())
        return false;
    // strtod reports overflow and underflow only through errno and never clears it, so a value
    // left by an earlier call would otherwise fail a good number.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // `end` must have reached the terminating null, which refuses "5s". The isfinite test is
    // needed because strtod also reads "inf" and "nan", and a NaN would pass both comparisons that
    // follow it.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 86400)
        return false;
    out = v;
    return true;
}

} // namespace

// Numbers joined in from `http` and `service` are read from default-constructed structs, so they
// follow a change of those defaults. Defaults written out inside the text, such as the 20 CPU
// seconds, must be changed by hand together with ServerOptions.
std::string ServerOptions::usage() {
    const HttpServerConfig http;
    const ServiceLimits service;
    // std::to_string prints six decimals. 10 becomes "10.000000", loses its zeros to "10." and
    // then its dot to "10", while 2.5 comes out as "2.5". The dot stops the trimming, so the zero
    // of 10 itself survives.
    auto num = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return s;
    };
    return "usage: morvasso-leaderboard [options]\n"
           "  --listen HOST:PORT       address to serve on (default 127.0.0.1:8080; port 0 picks one)\n"
           "  --store ADDRESS          where scores live: sqlite:PATH or redis://HOST:PORT\n"
           "                           (default sqlite:leaderboard.sqlite)\n"
           "  --durability MODE        strict (default) or relaxed. Strict refuses to start on a\n"
           "                           Redis whose appendonly is not yes or whose appendfsync is\n"
           "                           not always, since it could lose acknowledged scores; relaxed\n"
           "                           starts anyway and logs how much a Redis restart can lose\n"
           "  --web DIR                also serve the files of DIR (the browser game) at /\n"
           "  --threads N              network threads (default: one per core)\n"
           "  --workers N              threads for store writes and files (default " +
           std::to_string(http.workers) +
           ")\n"
           "  --max-queued N           requests waiting for a worker, past it 503 (default " +
           std::to_string(http.maxQueuedRequests) +
           ")\n"
           "  --max-connections N      open connections in all (default " +
           std::to_string(http.limits.maxConnections) +
           ")\n"
           "  --max-per-address N      open connections from one client address (default " +
           std::to_string(http.limits.maxPerAddress) +
           ")\n"
           "  --max-header-bytes N     request head size, else 431 (default " +
           std::to_string(http.limits.maxHeaderBytes) +
           ")\n"
           "  --max-headers N          request header fields, else 431 (default " +
           std::to_string(http.limits.maxHeaderCount) +
           ")\n"
           "  --max-url-bytes N        request line target, else 414 (default " +
           std::to_string(http.limits.maxUrlBytes) +
           ")\n"
           "                           bodies: 4096 bytes for every API route but a verified score's\n"
           "                           (its race: see --max-race-kib), else 413\n"
           "  --head-timeout SECONDS   a request head must arrive within this (default " +
           num(http.limits.headTimeout) +
           ")\n"
           "  --body-timeout SECONDS   a request body must arrive within this, plus its length at\n"
           "                           32 KiB/s (default " +
           num(http.limits.bodyTimeout) +
           ")\n"
           "  --idle-timeout SECONDS   an idle keep-alive connection is closed after this (default " +
           num(http.limits.idleTimeout) +
           ")\n"
           "  --drain-timeout SECONDS  on SIGTERM, how long requests in flight may take (default " +
           num(http.limits.drainTimeout) +
           ")\n"
           "  --register-rate N        registrations per client address per minute, 0 for no\n"
           "                           limit (default " +
           num(service.registrationsPerMinute) +
           "); past it 429 with Retry-After\n"
           "  --submit-rate N          score submissions per player per minute, 0 for no limit\n"
           "                           (default " +
           num(service.submissionsPerMinute) +
           "); past it 429 with Retry-After\n"
           "Verified scores: every score comes with its race, answers 202 with a submission id\n"
           "(GET /v1/submissions/ID says pending, accepted with rank, or rejected with reason), and\n"
           "enters the board of its physics build only once a verifier re-simulated it to that score.\n"
           "  --verifier PATH          the morvasso-verifier executable (default: the one beside this\n"
           "                           program, else the build's)\n"
           "  --verify-workers N       races verified at once by this service (default 2); 0 leaves\n"
           "                           the work to morvasso-verifier worker processes elsewhere\n"
           "  --verify-cpu-seconds N   CPU time one race may take, else rejected (default 20)\n"
           "  --verify-memory-mib N    address space of one verifier process (default 512)\n"
           "  --browser-verifier PROGRAM[,ARG...]\n"
           "                           a verifier of another physics build, run as PROGRAM ARG...\n"
           "                           without a shell and asked for its build at the start, e.g.\n"
           "                           node,build-web/verifier/morvasso-verifier.js for the races\n"
           "                           of the browser build; repeatable. A race of a build that no\n"
           "                           verifier runs is rejected\n"
           "  --browser-verify-memory-mib N\n"
           "                           data segment of one such process (default 384)\n"
           "  --max-race-kib N         largest compressed race taken, else 413 (default 2048)\n"
           "  --max-race-frames N      longest race taken (default: the verifier's, an hour)\n"
           "  --unverified-scores      take bare scores without a race on plain boards, as a local\n"
           "                           board for trying the game; never on a public board\n"
           "  --help                   this text\n";
}

// The setters hold references into `out`, so the table is built anew for each call and must not
// outlive it.
bool ServerOptions::parse(const std::vector<std::string>& args, ServerOptions& out, std::string& error) {
    using Setter = std::function<bool(const std::string&)>;
    // Builds a setter for a whole-number field of whatever type it has. The range given in the
    // table must fit that type, as the cast back from long long does no check of its own.
    auto count = [](auto& field, long long min, long long max) {
        return Setter([&field, min, max](const std::string& v) {
            long long n = 0;
            if (!parseCount(v, min, max, n))
                return false;
            field = static_cast<std::remove_reference_t<decltype(field)>>(n);
            return true;
        });
    };
    auto secs = [](double& field) {
        return Setter([&field](const std::string& v) { return parseSeconds(v, field); });
    };
    // Rates are kept as double but typed as whole numbers. 0 is let through here, unlike in
    // `secs`, because it stands for no limit.
    auto rate = [](double& field) {
        return Setter([&field](const std::string& v) {
            long long n = 0;
            if (!parseCount(v, 0, 1000000000, n))
                return false;
            field = static_cast<double>(n);
            return true;
        });
    };
    HttpLimits& l = out.http.limits;
    const std::map<std::string, Setter> valued = {
        {"--store",
         [&out](const std::string& v) {
             // Any text is taken at this point; the address is not looked into during parsing.
             out.store = v;
             return true;
         }},
        {"--web",
         [&out](const std::string& v) {
             out.webDir = v;
             return !v.empty();
         }},
        {"--durability",
         [&out](const std::string& v) {
             if (v != "strict" && v != "relaxed")
                 return false;
             // Only the two exact words get this far, so anything other than "relaxed" here is
             // "strict".
             out.relaxedDurability = v == "relaxed";
             return true;
         }},
        {"--listen",
         [&out](const std::string& v) {
             // The last colon splits host from port, so an IPv6 host keeps its own. "[::1]:8080"
             // splits into "[::1]" and 8080, and the brackets are then taken off to leave "::1",
             // the bare form that the address parser expects. A value such as ":8080" has its
             // colon at 0 and is refused, since the host must be named.
             size_t colon = v.rfind(':');
             long long port = -1;
             if (colon == std::string::npos || colon == 0 ||
                 !InputRules::parseInteger(v.substr(colon + 1), port) || port < 0 || port > 65535)
                 return false;
             out.host = v.substr(0, colon);
             if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
                 out.host = out.host.substr(1, out.host.size() - 2);
             out.port = static_cast<int>(port);
             return true;
         }},
        {"--threads", count(out.http.ioThreads, 1, 1024)},
        {"--workers", count(out.http.workers, 1, 4096)},
        {"--max-queued", count(out.http.maxQueuedRequests, 1, 10000000)},
        {"--max-connections", count(l.maxConnections, 1, 10000000)},
        {"--max-per-address", count(l.maxPerAddress, 1, 10000000)},
        {"--max-header-bytes", count(l.maxHeaderBytes, 256, 1 << 20)},
        {"--max-headers", count(l.maxHeaderCount, 1, 10000)},
        {"--max-url-bytes", count(l.maxUrlBytes, 16, 1 << 20)},
        {"--head-timeout", secs(l.headTimeout)},
        {"--body-timeout", secs(l.bodyTimeout)},
        {"--idle-timeout", secs(l.idleTimeout)},
        {"--drain-timeout", secs(l.drainTimeout)},
        {"--register-rate", rate(out.service.registrationsPerMinute)},
        {"--submit-rate", rate(out.service.submissionsPerMinute)},
        {"--verifier",
         [&out](const std::string& v) {
             out.verifier = v;
             return !v.empty();
         }},
        {"--verify-workers", count(out.verifyWorkers, 0, 1024)},
        {"--verify-cpu-seconds", count(out.verifyCpuSeconds, 1, 86400)},
        {"--verify-memory-mib", count(out.verifyMemoryMiB, 64, 1 << 20)},
        {"--browser-verifier",
         [&out](const std::string& v) {
             // Splits at every comma. "node,a.js" finds a comma at 4, stores "node", goes on from
             // 5, finds no more and stores "a.js". An empty piece after the first is kept as an
             // empty argument, and there is no way to escape a comma inside an argument.
             std::vector<std::string> command;
             size_t from = 0;
             for (;;) {
                 const size_t comma = v.find(',', from);
                 command.push_back(
                     v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                 if (comma == std::string::npos)
                     break;
                 from = comma + 1;
             }
             // The first piece is the program to run, so it cannot be empty. An empty value also
             // ends here, as it splits into one empty piece.
             if (command.front().empty())
                 return false;
             // Appends where the other setters overwrite: each repeat of this option adds a
             // verifier, while for the others the last value given wins.
             out.browserVerifiers.push_back(command);
             return true;
         }},
        {"--browser-verify-memory-mib", count(out.browserVerifyMemoryMiB, 64, 1 << 20)},
        {"--max-race-kib", count(out.maxRaceKiB, 1, 2048)},
        {"--max-race-frames", count(out.maxRaceFrames, 1, 100000000)},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Parsing goes on after the help flag, so a later bad argument still makes the whole call
        // fail.
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            continue;
        }
        if (arg == "--unverified-scores") {
            out.unverifiedScores = true;
            continue;
        }
        auto it = valued.find(arg);
        if (it == valued.end()) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = "option " + arg + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like: "--store --help" sets the store
        // to "--help" and asks for no help. The extra increment keeps the loop from reading the
        // value as an option.
        const std::string& value = args[++i];
        if (!it->second(value)) {
            error = arg == "--listen" ? "--listen wants HOST:PORT, got '" + value + "'"
                                      : "bad value '" + value + "' for " + arg;
            return false;
        }
    }
    // The request line is part of the head, so a target at its limit has to leave room for the
    // rest. With both set to 1024 a target could never reach its own limit before the head's. A
    // single option can trip this against the default of the other.
    if (l.maxUrlBytes >= l.maxHeaderBytes) {
        error = "--max-url-bytes must be below --max-header-bytes";
        return false;
    }
    return true;
}

} // namespace lb
