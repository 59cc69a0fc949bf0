// Verifier workers: threads that claim waiting races from a RaceBoard and hand each to a
// fresh morvasso-verifier process with limits on its CPU time, its memory and its wall
// time, then settle the verdict on the board. The service never runs the game itself,
// and a hostile race can at worst use up one process's limits. A verifier that dies for
// another reason (killed, crashed) has its race verified again, up to maxAttempts.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RaceBoard.h"

namespace lb {

class VerifierPool {
  public:
    struct Options {
        std::string verifier; // the morvasso-verifier executable
        int workers = 2;
        long cpuSeconds = 20; // per race; about two hours of play at the slowest profile
        long memoryMiB = 512; // address space per verifier (not applied under AddressSanitizer)
        long maxFrames = 0;   // 0: the verifier's own limit
        long wallSeconds = 0; // 0: 4 x cpuSeconds + 10
        int maxAttempts = 3;
        int claimWaitMs = 500;
        long leaseMs = 0; // 0: wall time + 10 s; a claim older than this is taken again
        std::string workerPrefix = "verifier";
        // Verifiers of other physics builds, each asked for its build at the start: the
        // browser build's runs under node (`node morvasso-verifier.js`), whose wasm engine
        // reserves far more address space than it uses, so its limit is on the data
        // segment instead. A race of a build no verifier runs is rejected.
        struct Other {
            std::vector<std::string> command; // program and its first arguments, run with execv
            long dataMiB = 384;
        };
        std::vector<Other> others;
    };

    struct Outcome {
        enum class Kind { Accepted, Rejected, OverCpu, OverWall, Failed };
        Kind kind = Kind::Failed;
        std::string reason; // rejected: the verifier's; failed: what happened
        VerifiedRace race;  // accepted
    };

    // The board is shared by the workers unless makeBoard gives each its own (Redis, so a
    // worker waiting on the stream blocks only its own connection).
    VerifierPool(RaceBoard& board, Options options,
                 std::function<std::unique_ptr<RaceBoard>()> makeBoard = nullptr);
    ~VerifierPool(); // stop()

    // Asks each verifier for its physics build; false with the reason when one cannot run.
    bool learnBuild(std::string& error);
    const std::string& build() const { return runners_.front().build; } // the main verifier's
    std::vector<std::string> builds() const;                            // every verifier's
    // For a caller that knows the main verifier's already (the verifier itself).
    void setBuild(const std::string& build) { runners_.front().build = build; }
    bool start(std::string& error); // learnBuild() if needed, then the workers
    void stop();                    // a race being verified is left to be claimed again

    // One race through one verifier process, without the board.
    Outcome verify(const RaceSubmission& submission);
    // Pids of the verifier processes running now (tests kill one mid-race).
    std::vector<pid_t> running() const;

  private:
    struct Runner {
        std::vector<std::string> command; // program, then arguments before the race's
        long addressMiB = 0;              // RLIMIT_AS; 0: none
        long dataMiB = 0;                 // RLIMIT_DATA; 0: none
        std::string build;
    };
    void work(int index);
    const Runner* runnerFor(const std::string& build) const;
    const Options& options() const { return options_; }

    RaceBoard& board_;
    Options options_;
    std::function<std::unique_ptr<RaceBoard>()> makeBoard_;
    std::vector<Runner> runners_; // the main verifier first
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
    mutable std::mutex runningLock_;
    std::vector<pid_t> running_;
};

} // namespace lb
