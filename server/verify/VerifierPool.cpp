// Verifier processes with limits, and the workers that feed them.
#include "VerifierPool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves a huge range of address space at startup, so a program built with it
// could not run under RLIMIT_AS. GCC announces it with a macro, Clang through __has_feature.
#define MORVASSO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVASSO_ASAN 1
#endif
#endif

namespace lb {

namespace {

constexpr size_t kMaxOutputBytes = 64 * 1024;
// A ghost (the car's track) of an hour of racing is about 4 MB; anything larger is not one.
constexpr std::streamsize kMaxGhostBytes = 16 << 20;

// A fresh file of our own for the verifier to leave the ghost in; removed when it goes.
struct GhostOutput {
    // Empty when no file could be made; verify then asks for no ghost and the race is still
    // judged.
    std::string path;
    GhostOutput() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvasso-ghost-XXXXXX";
        // mkstemp fills in the X's in place and creates the file, so the name is ours alone. Only
        // the name is needed; the verifier opens the file itself.
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            path = pattern;
        }
    }
    ~GhostOutput() {
        if (path.empty())
            return;
        std::remove(path.c_str());
        // What a verifier killed while writing the ghost leaves beside it.
        std::remove((path + ".tmp").c_str());
    }
    // Empty when the verifier left none, or more than a ghost can be.
    std::string read() const {
        // Opened at the end, so tellg gives the size. A size of 0 is the file as mkstemp left it,
        // meaning that no ghost was written.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const std::streamsize size = in ? static_cast<std::streamsize>(in.tellg()) : -1;
        if (size <= 0 || size > kMaxGhostBytes)
            return {};
        std::string bytes(static_cast<size_t>(size), '\0');
        in.seekg(0);
        in.read(bytes.data(), size);
        // A short read gives nothing rather than a cut-off ghost.
        return in.gcount() == size ? bytes : std::string();
    }
};

// The other fields mean something only when started is true. status is the raw wait status, to be
// read with WIFEXITED, WIFSIGNALED and the like.
struct Exit {
    bool started = false;
    int status = 0;
    double cpuSeconds = 0;
    bool wallKilled = false;
    std::string output;
};

// Zero leaves the address or data limit unset; the CPU and wall limits are always applied.
struct Limits {
    long cpuSeconds = 0;
    long addressMiB = 0; // RLIMIT_AS
    long dataMiB = 0;    // RLIMIT_DATA
    long wallSeconds = 0;
};

// Runs `command... args...` with stdin fed from input, stdout collected (bounded), stderr
// dropped.
Exit runLimited(const std::vector<std::string>& command, const std::vector<std::string>& args,
                const std::string& input, const Limits& limits, const std::function<void(pid_t)>& started,
                const std::function<void(pid_t)>& ended) {
    const long cpuSeconds = limits.cpuSeconds, memoryMiB = limits.addressMiB, dataMiB = limits.dataMiB;
    const long wallSeconds = limits.wallSeconds;
    Exit e;
    int in[2], out[2];
    // Several workers may fork at once. Without O_CLOEXEC another worker's verifier would inherit
    // these pipe ends, and the end of output would not be seen until it exited too. The copies
    // dup2 makes in the child do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0)
        return e;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return e;
    }
    if (command.empty())
        return e;
    const std::string& path = command.front();
    // argv points into these strings, so the list is complete before the pointers are taken. It is
    // built before the fork, because allocating in the child of a threaded process can hang on a
    // lock another thread held.
    std::vector<std::string> all = command;
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // The soft limit sends SIGXCPU and the hard one, a second later, SIGKILL: a limit of 20 gives
    // 20 and 21. verify recognises both.
    rlimit cpu{static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds + 1)};
    [[maybe_unused]] rlimit as{static_cast<rlim_t>(memoryMiB) << 20, static_cast<rlim_t>(memoryMiB) << 20};
    rlimit data{static_cast<rlim_t>(dataMiB) << 20, static_cast<rlim_t>(dataMiB) << 20};
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        return e;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        setrlimit(RLIMIT_CPU, &cpu);
#ifndef MORVASSO_ASAN
        if (memoryMiB > 0)
            setrlimit(RLIMIT_AS, &as);
#endif
        if (dataMiB > 0)
            setrlimit(RLIMIT_DATA, &data);
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, 2);
        // execv does not search PATH, so the command must be a path. It returns only on failure,
        // and _exit then leaves without running the parent's exit handlers or flushing its
        // buffers; verify sees exit code 127.
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // Means only that the fork worked; a program that cannot be run shows up later as exit code
    // 127.
    e.started = true;
    if (started)
        started(pid);
    // The parent must drop the child's ends: with out[1] still open here, reading would never
    // reach the end of the output.
    close(in[0]);
    close(out[1]);
    size_t written = 0;
    int inFd = in[1];
    // Closing at once gives the verifier an end of input instead of a wait for bytes that never
    // come.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wallSeconds);
    bool outOpen = true;
    // Input and output are served in turn, since a verifier that writes before it has read
    // everything could otherwise block against us. The loop ends when the output closes, the wall
    // time runs out or poll fails.
    while (outOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            e.wallKilled = true;
            break;
        }
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        // Once the input is closed only the first entry is polled. The wait is at most a second at
        // a time, and on a timeout or EINTR revents stays 0, so nothing is read or written in that
        // round.
        const int n = poll(fds, inFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR)
            break;
        if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t w =
                write(inFd, input.data() + written, std::min<size_t>(input.size() - written, 65536));
            if (w > 0)
                written += static_cast<size_t>(w);
            // A write error, such as EPIPE from a verifier that stopped reading, ends only the
            // feeding; its output may still hold a verdict.
            if (w < 0 || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            const ssize_t r = read(out[0], buf, sizeof buf);
            if (r <= 0) {
                outOpen = false;
            } else if (e.output.size() < kMaxOutputBytes) {
                // Past the limit, output is still read but thrown away, because a full pipe would
                // stall the verifier. The size is checked before appending, so the text can pass
                // the limit by less than one buffer.
                e.output.append(buf, static_cast<size_t>(r));
            }
        }
    }
    if (inFd >= 0)
        close(inFd);
    close(out[0]);
    rusage usage{};
    // wait4 reaps the child and gives the CPU use of this one alone, where getrusage would add up
    // all children.
    while (wait4(pid, &e.status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (ended)
        ended(pid);
    e.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return e;
}

const char* const kNoVerifier = "no verifier for this physics build";

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

// Fills in limits left at zero. The wall time comes first because the lease is built from it: 20 s
// of CPU gives 90 s of wall time and a lease of 100000 ms, which outlasts one full run by 10 s.
VerifierPool::VerifierPool(RaceBoard& board, Options options,
                           std::function<std::unique_ptr<RaceBoard>()> makeBoard)
    : board_(board), options_(std::move(options)), makeBoard_(std::move(makeBoard)) {
    if (options_.wallSeconds <= 0)
        options_.wallSeconds = 4 * options_.cpuSeconds + 10;
    if (options_.leaseMs <= 0)
        options_.leaseMs = (options_.wallSeconds + 10) * 1000;
    // The main verifier comes first, and runnerFor takes the first match, so it wins if two name
    // the same build. It is limited by address space, the others by data size. The builds stay
    // empty until learnBuild asks.
    runners_.push_back({{options_.verifier}, options_.memoryMiB, 0, {}});
    for (const Options::Other& other : options_.others)
        runners_.push_back({other.command, 0, other.dataMiB, {}});
    // A verifier that dies before reading its race must not take the service with it.
    std::signal(SIGPIPE, SIG_IGN);
}

VerifierPool::~VerifierPool() {
    stop();
}

// Asks each verifier for its build by running it with --build-id and taking the first line, 1 to
// 64 characters. One that fails to answer fails the whole call.
bool VerifierPool::learnBuild(std::string& error) {
    for (Runner& r : runners_) {
        const Exit e = runLimited(r.command, {"--build-id"}, "",
                                  {options_.cpuSeconds, r.addressMiB, r.dataMiB, options_.wallSeconds},
                                  nullptr, nullptr);
        const std::string line = firstLine(e.output);
        if (!e.started || !WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0 || line.empty() ||
            line.size() > 64) {
            error = "the verifier " + (r.command.empty() ? std::string() : r.command.front()) +
                    " did not name its physics build";
            return false;
        }
        r.build = line;
    }
    return true;
}

std::vector<std::string> VerifierPool::builds() const {
    std::vector<std::string> out;
    for (const Runner& r : runners_)
        out.push_back(r.build);
    return out;
}

// A runner that has not named its build never matches, not even an empty build. The pointer stays
// valid because runners_ is filled only in the constructor.
const VerifierPool::Runner* VerifierPool::runnerFor(const std::string& build) const {
    for (const Runner& r : runners_)
        if (!r.build.empty() && r.build == build)
            return &r;
    return nullptr;
}

// Asks for the builds only if some are still unknown, so learnBuild may be called first. Clearing
// stopping_ allows a start after a stop.
bool VerifierPool::start(std::string& error) {
    bool known = true;
    for (const Runner& r : runners_)
        known = known && !r.build.empty();
    if (!known && !learnBuild(error))
        return false;
    stopping_ = false;
    for (int i = 0; i < options_.workers; ++i)
        threads_.emplace_back([this, i] { work(i); });
    return true;
}

// The flag goes up before the kills, so a worker whose verifier dies here sees it and leaves the
// race claimed instead of counting a failure. The lock is released before joining, since workers
// need it to take their pid off the list. A second call finds no threads and does nothing.
void VerifierPool::stop() {
    stopping_ = true;
    {
        std::lock_guard<std::mutex> hold(runningLock_);
        for (pid_t pid : running_)
            kill(pid, SIGKILL);
    }
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

std::vector<pid_t> VerifierPool::running() const {
    std::lock_guard<std::mutex> hold(runningLock_);
    return running_;
}

VerifierPool::Outcome VerifierPool::verify(const RaceSubmission& s) {
    Outcome o;
    const Runner* runner = runnerFor(s.build);
    if (!runner) {
        o.kind = Outcome::Kind::Rejected;
        o.reason = kNoVerifier;
        return o;
    }
    // The dash stands for standard input, where runLimited feeds s.race.
    std::vector<std::string> args = {
        "--race",  "-",          "--mode", std::to_string(s.mode), "--claimed", std::to_string(s.claimed),
        "--build", runner->build};
    if (options_.maxFrames > 0) {
        args.push_back("--max-frames");
        args.push_back(std::to_string(options_.maxFrames));
    }
    // Must outlive both the run and the read below; its file is removed when verify returns.
    const GhostOutput ghost;
    if (!ghost.path.empty()) {
        args.push_back("--ghost-out");
        args.push_back(ghost.path);
    }
    const Exit e = runLimited(
        runner->command, args, s.race,
        {options_.cpuSeconds, runner->addressMiB, runner->dataMiB, options_.wallSeconds},
        [this](pid_t pid) {
            // Listed while it runs, so that stop can kill it.
            std::lock_guard<std::mutex> hold(runningLock_);
            running_.push_back(pid);
        },
        [this](pid_t pid) {
            std::lock_guard<std::mutex> hold(runningLock_);
            running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
        });
    if (!e.started) {
        o.reason = "cannot start " + runner->command.front();
        return o;
    }
    // Tested before the signals, because the wall limit also kills with SIGKILL and would
    // otherwise pass for something else.
    if (e.wallKilled) {
        o.kind = Outcome::Kind::OverWall;
        o.reason = "verification did not finish within " + std::to_string(options_.wallSeconds) + " s";
        return o;
    }
    const bool signalled = WIFSIGNALED(e.status);
    // A SIGKILL counts as the hard CPU limit only if the time was really used. With a limit of 20
    // s, a kill after 21 s is OverCpu, while one after 3 s is reported as killed by a signal.
    if (signalled && (WTERMSIG(e.status) == SIGXCPU ||
                      (WTERMSIG(e.status) == SIGKILL && e.cpuSeconds >= options_.cpuSeconds))) {
        o.kind = Outcome::Kind::OverCpu;
        o.reason = "verification took more than " + std::to_string(options_.cpuSeconds) + " s of CPU";
        return o;
    }
    // With exceptions off, bad JSON gives a discarded value, which fails the is_object test below.
    // Exit codes 0 and 1 both count as an answer; the status field decides which.
    const nlohmann::json verdict = nlohmann::json::parse(firstLine(e.output), nullptr, false);
    const bool exited = WIFEXITED(e.status) && (WEXITSTATUS(e.status) == 0 || WEXITSTATUS(e.status) == 1);
    if (!exited || !verdict.is_object() || !verdict.contains("status") || !verdict["status"].is_string()) {
        o.reason = signalled ? "the verifier was killed by signal " + std::to_string(WTERMSIG(e.status))
                             : "the verifier failed (exit " +
                                   std::to_string(WIFEXITED(e.status) ? WEXITSTATUS(e.status) : -1) + ")";
        return o;
    }
    try {
        if (verdict["status"] == "accepted") {
            o.kind = Outcome::Kind::Accepted;
            // A missing or wrongly typed field throws and lands in the catch below, so a half-read
            // result is never returned as accepted.
            o.race.score = verdict.at("score").get<long>();
            o.race.width = verdict.at("width").get<int>();
            o.race.height = verdict.at("height").get<int>();
            o.race.engine = verdict.at("engine").get<int>();
            o.race.tires = verdict.at("tires").get<int>();
            o.race.stats = verdict.at("stats").dump();
            if (!ghost.path.empty())
                o.race.ghost = ghost.read();
        } else {
            // Any status other than accepted is a rejection. A missing reason gets the default
            // text, but one that is not a string throws.
            o.kind = Outcome::Kind::Rejected;
            o.reason = verdict.value("reason", std::string("rejected by the verifier"));
        }
    } catch (const nlohmann::json::exception&) {
        // kind was already set before the fields were read, so it has to be put back here.
        o.kind = Outcome::Kind::Failed;
        o.reason = "the verifier's answer is incomplete";
    }
    return o;
}

// Takes races one at a time until stop. It uses a board of its own if makeBoard_ gives one, and
// otherwise the shared one.
void VerifierPool::work(int index) {
    std::unique_ptr<RaceBoard> own = makeBoard_ ? makeBoard_() : nullptr;
    RaceBoard& board = own ? *own : board_;
    const std::string name =
        options_.workerPrefix + "-" + std::to_string(getpid()) + "-" + std::to_string(index);
    while (!stopping_) {
        RaceSubmission s;
        bool got = false;
        if (board.claim(name, options_.claimWaitMs, options_.leaseMs, s, got) != StoreStatus::Ok) {
            // Without this pause an unreachable store would keep the worker spinning, as a failed
            // claim may return at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.claimWaitMs));
            continue;
        }
        if (!got)
            continue;
        if (!runnerFor(s.build)) {
            // Checked here as well as in the verifier: no process is started for it.
            board.reject(s, kNoVerifier);
            continue;
        }
        // attempts includes the present claim: with a maximum of 3, the fourth claim is refused
        // unrun and the reason says 3 times.
        if (s.attempts > options_.maxAttempts) {
            // Taken this often and never settled: its workers died with it every time.
            board.reject(s, "verification was started " + std::to_string(s.attempts - 1) +
                                " times without a verdict");
            continue;
        }
        std::string lastFailure;
        // Starts from the claims already used up: with a maximum of 3, a race on its second claim
        // gets two runs here. These repeats are not written to the store, where only claims count.
        for (int attempt = s.attempts; attempt <= options_.maxAttempts && !stopping_; ++attempt) {
            const Outcome o = verify(s);
            if (stopping_)
                break; // left claimed; its lease runs out and it is verified again
            if (o.kind == Outcome::Kind::Accepted) {
                board.accept(s, o.race);
                lastFailure.clear();
                break;
            }
            // Only Failed is tried again; a rejection or a run over its CPU or wall limit is
            // final.
            if (o.kind != Outcome::Kind::Failed) {
                board.reject(s, o.reason);
                lastFailure.clear();
                break;
            }
            lastFailure = o.reason;
        }
        // lastFailure is still set only if the last run failed. When stopping, no verdict is given
        // and the race stays claimed for a later worker.
        if (!lastFailure.empty() && !stopping_)
            board.reject(s, "verification failed " + std::to_string(options_.maxAttempts) +
                                " times (last: " + lastFailure + ")");
    }
}

} // namespace lb
