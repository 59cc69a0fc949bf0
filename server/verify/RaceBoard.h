// The verified boards and the races waiting for their verdict. A submission carries its
// race (compressed, as the game sends it); it waits until a verifier worker claims it,
// and ends accepted (its score, computed by the verifier, enters the board of its physics
// build) or rejected with a reason. Boards are kept per physics build and mode, one best
// per player, and each entry keeps the race behind it. A claimed submission whose worker
// goes away is claimed again once its lease runs out, so a crash loses nothing.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Store.h"

namespace lb {

struct RaceSubmission {
    std::string id; // random, 32 hex digits
    std::string playerId;
    int mode = 0;
    std::string build;  // the physics build the client says it raced on
    long claimed = 0;   // the score the client claims
    std::string race;   // compressed replay bytes
    int attempts = 0;   // claims so far, this one included
    std::string ticket; // the queue's own handle on this claim (a stream entry id in Redis)
    std::string digest; // raceDigest(race); enqueue fills it in when empty
};

struct VerifiedRace {
    long score = 0;
    int width = 0;
    int height = 0;
    int engine = 0;
    int tires = 0;
    std::string stats; // the verifier's input statistics, one JSON object
    std::string ghost; // the car's track as the verifier drove it (opaque here); may be empty
};

struct SubmissionState {
    enum class Status { Pending, Accepted, Rejected };
    Status status = Status::Pending;
    std::string playerId;
    int mode = 0;
    std::string build;
    std::string reason; // rejected
    long score = 0;     // accepted: what the verifier computed
    int rank = 0;       // accepted: the player's rank on that board now
    long best = 0;      // accepted: the player's best on that board now
    int attempts = 0;   // times a worker took it
};

struct VerifiedEntry {
    int rank = 0;
    std::string name;
    long result = 0;
    int mode = 0;
    int width = 0;
    int height = 0;
    int engine = 0;
    int tires = 0;
    std::string stats;
};

class RaceBoard {
  public:
    virtual ~RaceBoard() = default;
    // Invalid when the same race (by raceDigest) is already on the board of its build and
    // mode under another player, or waits for its verdict from another player: a race
    // handed out by raceAt cannot be submitted again as someone else's. The same player's
    // own race again is queued (its verdict changes nothing on the board).
    virtual StoreStatus enqueue(const RaceSubmission& submission) = 0;
    // Waits up to waitMs for a submission to verify: a new one, or one whose lease ran out.
    // got is false when none came. The lease lasts leaseMs from now.
    virtual StoreStatus claim(const std::string& worker, int waitMs, long leaseMs, RaceSubmission& out,
                              bool& got) = 0;
    virtual StoreStatus accept(const RaceSubmission& submission, const VerifiedRace& race) = 0;
    virtual StoreStatus reject(const RaceSubmission& submission, const std::string& reason) = 0;
    // NotFound for an id nobody submitted.
    virtual StoreStatus status(const std::string& id, SubmissionState& out) = 0;
    virtual StoreStatus range(const std::string& build, int mode, int rank, int count,
                              std::vector<VerifiedEntry>& out) = 0;
    // The race behind the entry at that rank; NotFound past the end of the board.
    virtual StoreStatus raceAt(const std::string& build, int mode, int rank, std::string& race) = 0;
    // The car's track of that race, for racing it as a ghost; NotFound past the end of the
    // board or for an entry kept without one.
    virtual StoreStatus ghostAt(const std::string& build, int mode, int rank, std::string& ghost) = 0;
};

// "sqlite:PATH" (the same file as the store) or "redis://HOST:PORT".
std::unique_ptr<RaceBoard> openRaceBoard(const std::string& address, std::string& error);
// SHA-256 (hex) of a race's content: its start record and inputs, whatever the transport
// compression; the same race compressed differently or recorded by another game version
// has the same digest. Bytes that are no race file get the digest of the bytes.
std::string raceDigest(const std::string& race);
// A fresh submission id: 128 random bits in hex.
std::string newSubmissionId();

} // namespace lb
