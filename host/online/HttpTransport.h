// The online leaderboard over HTTP, through the platform's HttpClient (libcurl's multi
// interface natively, emscripten's fetch in the browser). Nothing blocks and no thread is
// started: poll() moves every transfer on once a frame and runs the completions of those
// that finished. Each request has a bounded connect and total time. The player
// registers on their first submission; a refused connection, a timeout, a non-2xx answer
// or a body that is not the expected JSON all complete with -1.
//
// Verified scores: with a race source installed (the host's replay recorder), a new best
// goes out with its recorded race, compressed. The service answers 202 with a submission
// id; the transport then asks GET /v1/submissions/{id} every pollInterval from the frame
// loop until the verdict, and completes with 0 when the race was accepted, -1 when it was
// rejected (the reason is logged) or no verdict came in time. Without a race source a
// bare score is sent, which only a development board takes.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HttpClient.h"
#include "LeaderboardTransport.h"
#include "PlayerIdentity.h"

class HttpTransport : public LeaderboardTransport {
  public:
    struct Options {
        std::string baseUrl; // e.g. "http://127.0.0.1:8080"
        long connectTimeoutMs = 5000;
        long totalTimeoutMs = 5000;
        std::string build = {};         // the game's physics build: the board it reads
        long pollIntervalMs = 250;      // between two questions about one verdict
        long verdictTimeoutMs = 120000; // a verdict that takes longer fails the submission
    };

    // The race behind a score, as the host recorded it.
    struct RecordedRace {
        enum class State { NotYet, None, Found };
        State state = State::None; // NotYet: the race is still being finished; ask again
        std::string build;         // its physics build
        std::string bytes;         // the replay, zlib-compressed
    };
    using RaceSource = std::function<RecordedRace(int mode, double result)>;
    void setRaceSource(RaceSource source) { raceSource_ = std::move(source); }

    struct Verdict {
        enum class Kind { Accepted, Rejected, Failed };
        Kind kind = Kind::Failed;
        long score = 0; // accepted: the verified score
        int rank = 0;   // accepted: the player's rank on the board
        std::string reason;
    };
    using VerdictDone = std::function<void(const Verdict&)>;
    // Sends a recorded race with its claimed score and follows it to its verdict.
    void submitRace(int mode, long result, const std::string& build, const std::string& raceBytes,
                    VerdictDone done);
    // True while submissions wait for their race, their answer or their verdict.
    bool busy() const { return !awaitingRace_.empty() || !verdicts_.empty() || inFlight_ > 0; }

    // Without a client, the platform's own (HttpClient::create()).
    HttpTransport(const Options& options, const std::string& dataDir,
                  std::unique_ptr<HttpClient> client = nullptr);
    ~HttpTransport() override;
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    PlayerIdentity& identity() { return identity_; }

    void submitScore(int mode, double result, SubmitDone done) override;
    void loadRange(int mode, int rank, int count, RangeDone done) override;
    // GET /v1/scores/{mode}/{rank}/ghost: the answer's body is the run's ghost file, the car's
    // track as the service's verifier drove it.
    void loadRace(int mode, int rank, RaceDone done) override;
    bool servesRaces() const override { return true; }
    // The most a run may weigh on the wire: an hour of racing, with room to spare.
    static constexpr size_t kMaxRaceBytes = 8u << 20;
    void poll() override;

    // Readers of the service's answers, also fed straight by the fuzzer: each is false for
    // a non-2xx status or a body that is not the expected JSON, and never throws.
    static bool parseRegistration(long status, const std::string& body, std::string& id, std::string& token);
    static bool parseSubmission(long status, const std::string& body);
    static bool parseRange(long status, const std::string& body, std::vector<LeaderboardEntry>& entries);
    // The answer to GET /v1/submissions/{id}: false while pending (or for a body that is not
    // a verdict, then kind stays Failed with a reason).
    static bool parseVerdict(long status, const std::string& body, Verdict& out);
    static std::string base64(const std::string& bytes);

  private:
    using Reply = HttpClient::Reply;

    void start(const char* method, const std::string& path, const std::string& body, bool withToken,
               Reply reply, size_t maxResponseBytes = 0);
    // Makes sure this install has an account on the board under its current name, then
    // calls next(true), or next(false) when that cannot be done.
    void withAccount(std::function<void(bool ok)> next);
    void finishRegistration(bool ok);
    void postScore(int mode, double result, bool mayRetry, SubmitDone done);
    void postRace(int mode, long result, const std::string& build, const std::string& raceBytes,
                  bool mayRetry, VerdictDone done);
    void resolveRaces();
    void askVerdicts();

    struct AwaitingRace {
        int mode;
        double result;
        SubmitDone done;
        int polls = 0;
    };
    struct PendingVerdict {
        std::string id;
        VerdictDone done;
        std::chrono::steady_clock::time_point next;
        std::chrono::steady_clock::time_point deadline;
        bool asking = false;
    };

    Options options_;
    PlayerIdentity identity_;
    std::unique_ptr<HttpClient> client_;
    bool registering_ = false;
    RaceSource raceSource_;
    std::vector<AwaitingRace> awaitingRace_;
    std::vector<std::shared_ptr<PendingVerdict>> verdicts_;
    int inFlight_ = 0; // race submissions sent and not yet answered
    std::vector<std::function<void(bool)>> waitingForAccount_;
};
