// Verified boards and waiting races in Redis.
#include "RedisRaceBoard.h"

#include <hiredis/hiredis.h>

#include <cstdlib>
#include <memory>

namespace lb {

namespace {

struct ReplyDeleter {
    void operator()(redisReply* r) const {
        if (r)
            freeReplyObject(r);
    }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

// Sends one command and blocks for its reply. The lengths travel beside the pointers, so
// compressed races and ghosts with zero bytes in them arrive whole. The caller owns the reply.
// Null means the connection itself failed, with the cause in ctx->err, whereas a command Redis
// refused comes back as an error reply and leaves the connection usable.
redisReply* run(redisContext* ctx, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const std::string& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    return static_cast<redisReply*>(
        redisCommandArgv(ctx, static_cast<int>(args.size()), argv.data(), lengths.data()));
}

// Joins both kinds of failure, a lost connection and a refused command. A nil reply is not an
// error here, so callers that need a value must test for it themselves.
bool isError(const redisReply* r) {
    return !r || r->type == REDIS_REPLY_ERROR;
}

// Copies by length, so binary values keep their zero bytes. Nil, integer and error replies all
// become an empty string, which is how a missing hash field reads in the callers below.
std::string text(const redisReply* r) {
    return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) ? std::string(r->str, r->len)
                                                                                 : std::string();
}

// Takes integer replies directly and parses string replies, since hash fields and sorted set
// scores arrive as text. Nil or text without leading digits gives 0.
long number(const redisReply* r) {
    if (!r)
        return 0;
    if (r->type == REDIS_REPLY_INTEGER)
        return static_cast<long>(r->integer);
    return std::atol(text(r).c_str());
}

// Hash of one submission from enqueue until it expires after the verdict. Its status field moves
// from "waiting" to "accepted" or "rejected", and the race bytes are dropped at that point.
std::string subKey(const std::string& id) {
    return "morvasso:sub:" + id;
}
// Sorted set of scores. A member is a 15-digit inverted sequence number, a colon and the player
// id: sequence 1 gives 999999999999998 and sequence 2 gives 999999999999997. Reverse reads put the
// larger member first among equal scores, so the earlier result ranks higher.
std::string boardKey(const std::string& build, int mode) {
    return "morvasso:vboard:" + build + ":" + std::to_string(mode);
}
// Hash from player id to that player's current member in the board. The member contains a sequence
// number that cannot be worked out from the id, so this is the way to find a player's row for
// replacing or ranking it. It must change together with the sorted set, as the accept script does.
std::string bestKey(const std::string& build, int mode) {
    return "morvasso:vbest:" + build + ":" + std::to_string(mode);
}
// Prefix of one hash per player with the details behind the best result: car settings, statistics,
// race, ghost and digest. A new best overwrites the fields in place.
std::string entryPrefix(const std::string& build, int mode) {
    return "morvasso:ventry:" + build + ":" + std::to_string(mode) + ":";
}
// Per board: race digest -> the player whose entry holds that race, and race digest -> the
// player whose submission of it waits for its verdict.
std::string digestKey(const std::string& build, int mode) {
    return "morvasso:vdigest:" + build + ":" + std::to_string(mode);
}
std::string pendingKey(const std::string& build, int mode) {
    return "morvasso:pdigest:" + build + ":" + std::to_string(mode);
}
const char* kNamePrefix = "morvasso:name:"; // the store's display names
// One counter for all boards, raised when an entry becomes a new best. Only the order of its
// values matters, so gaps within one board do no harm.
const char* kSeqKey = "morvasso:vseq";

// KEYS: board digests, pending digests, submission, stream. ARGV: digest, player, mode,
// build, claimed, race. 0 when another player holds the race on the board or in the queue.
const char* kEnqueueScript = R"lua(
local holder = redis.call('HGET', KEYS[1], ARGV[1])
if holder and holder ~= ARGV[2] then return 0 end
local waiting = redis.call('HGET', KEYS[2], ARGV[1])
if waiting and waiting ~= ARGV[2] then return 0 end
redis.call('HSET', KEYS[2], ARGV[1], ARGV[2])
redis.call('HSET', KEYS[3], 'player', ARGV[2], 'mode', ARGV[3], 'build', ARGV[4], 'claimed', ARGV[5],
           'race', ARGV[6], 'status', 'waiting', 'attempts', '0', 'digest', ARGV[1])
redis.call('XADD', KEYS[4], '*', 'id', ARGV[7])
return 1
)lua";

// KEYS: board, best hash, seq, entry, submission, stream, board digests, pending digests.
// ARGV: player, score, width, height, engine, tires, stats, group, stream entry, seconds
// kept, ghost, digest. 1 when it is the new best.
const char* kAcceptScript = R"lua(
local current = redis.call('HGET', KEYS[2], ARGV[1])
local score = tonumber(ARGV[2])
local keep = 1
if current then
  local best = redis.call('ZSCORE', KEYS[1], current)
  if best and tonumber(best) >= score then keep = 0 else redis.call('ZREM', KEYS[1], current) end
end
if keep == 1 then
  local seq = redis.call('INCR', KEYS[3])
  local member = string.format('%015d', 999999999999999 - seq) .. ':' .. ARGV[1]
  redis.call('ZADD', KEYS[1], ARGV[2], member)
  redis.call('HSET', KEYS[2], ARGV[1], member)
  local race = redis.call('HGET', KEYS[5], 'race') or ''
  local old = redis.call('HGET', KEYS[4], 'digest')
  if old and redis.call('HGET', KEYS[7], old) == ARGV[1] then redis.call('HDEL', KEYS[7], old) end
  redis.call('HSET', KEYS[4], 'result', ARGV[2], 'width', ARGV[3], 'height', ARGV[4], 'engine', ARGV[5],
             'tires', ARGV[6], 'stats', ARGV[7], 'race', race, 'ghost', ARGV[11], 'digest', ARGV[12])
  redis.call('HSET', KEYS[7], ARGV[12], ARGV[1])
end
if redis.call('HGET', KEYS[8], ARGV[12]) == ARGV[1] then redis.call('HDEL', KEYS[8], ARGV[12]) end
redis.call('HSET', KEYS[5], 'status', 'accepted', 'score', ARGV[2])
redis.call('HDEL', KEYS[5], 'race')
redis.call('EXPIRE', KEYS[5], ARGV[10])
redis.call('XACK', KEYS[6], ARGV[8], ARGV[9])
redis.call('XDEL', KEYS[6], ARGV[9])
return keep
)lua";

// KEYS: submission, stream, pending digests. ARGV: reason, group, stream entry, seconds
// kept, digest, player.
const char* kRejectScript = R"lua(
if redis.call('HGET', KEYS[3], ARGV[5]) == ARGV[6] then redis.call('HDEL', KEYS[3], ARGV[5]) end
redis.call('HSET', KEYS[1], 'status', 'rejected', 'reason', ARGV[1])
redis.call('HDEL', KEYS[1], 'race')
redis.call('EXPIRE', KEYS[1], ARGV[4])
redis.call('XACK', KEYS[2], ARGV[2], ARGV[3])
redis.call('XDEL', KEYS[2], ARGV[3])
return 1
)lua";

} // namespace

// Connects and makes sure the stream and its consumer group exist before handing out a board,
// because claim() reads through that group. The connection used here becomes the first one in the
// pool.
std::unique_ptr<RedisRaceBoard> RedisRaceBoard::open(const std::string& host, int port, std::string& error) {
    std::unique_ptr<RedisRaceBoard> board(new RedisRaceBoard(host, port));
    redisContext* ctx = board->take(error);
    if (!ctx)
        return nullptr;
    // From the stream's start, so races queued before any worker existed are verified.
    Reply r(run(ctx, {"XGROUP", "CREATE", kStream, kGroup, "0", "MKSTREAM"}));
    // BUSYGROUP means the group was created by an earlier start or another process. That counts as
    // success, and the group keeps its position and its unacknowledged entries.
    const bool exists =
        r && r->type == REDIS_REPLY_ERROR && std::string(r->str, r->len).find("BUSYGROUP") == 0;
    // Without a reply the reason is in the context, so the message has to be built before the
    // context is freed.
    if (!r || (r->type == REDIS_REPLY_ERROR && !exists)) {
        error = "Redis at " + host + ":" + std::to_string(port) +
                " refused the race queue: " + (r ? std::string(r->str, r->len) : std::string(ctx->errstr));
        redisFree(ctx);
        return nullptr;
    }
    board->give(ctx);
    return board;
}

// Frees the idle connections only. One still borrowed would be given back to a destroyed object,
// so every call must have returned before the board goes away.
RedisRaceBoard::~RedisRaceBoard() {
    for (redisContext* c : idle_)
        redisFree(c);
}

// Lends out a connection for the caller's sole use until give(). A claim can block on its
// connection for the whole wait, so concurrent calls each need their own, and the pool grows to
// the largest number in use at once.
redisContext* RedisRaceBoard::take(std::string& error) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!idle_.empty()) {
            redisContext* c = idle_.back();
            idle_.pop_back();
            return c;
        }
    }
    // Connecting happens after the lock is released, so an unreachable server holds up this caller
    // for up to five seconds but not those who could reuse an idle connection.
    timeval timeout{5, 0};
    redisContext* c = redisConnectWithTimeout(host_.c_str(), port_, timeout);
    if (!c || c->err) {
        error = "cannot reach Redis at " + host_ + ":" + std::to_string(port_) + ": " +
                (c ? c->errstr : "out of memory");
        if (c)
            redisFree(c);
        return nullptr;
    }
    return c;
}

// Ends a loan from take(), on failure paths too, or the connection would leak.
void RedisRaceBoard::give(redisContext* ctx) {
    if (!ctx)
        return;
    // After an I/O or protocol error a hiredis context cannot be used again. Dropping it here
    // means a later take() opens a new one.
    if (ctx->err) {
        redisFree(ctx);
        return;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    idle_.push_back(ctx);
}

// Borrows a connection for a single command. Nothing is retried: if an idle connection has died
// meanwhile, this call returns null and the connection is dropped. The reply does not depend on
// the connection, so it may outlive the loan; the caller must free it.
redisReply* RedisRaceBoard::command(const std::vector<std::string>& args) {
    std::string error;
    redisContext* ctx = take(error);
    if (!ctx)
        return nullptr;
    redisReply* r = run(ctx, args);
    give(ctx);
    return r;
}

StoreStatus RedisRaceBoard::enqueue(const RaceSubmission& s) {
    // One script: the check for another player's copy and the queueing cannot interleave
    // with another submission of the same race. The hash goes before the stream entry, so a
    // worker that reads the entry always finds its race.
    Reply r(command({"EVAL", kEnqueueScript, "4", digestKey(s.build, s.mode), pendingKey(s.build, s.mode),
                     subKey(s.id), kStream, s.digest.empty() ? raceDigest(s.race) : s.digest, s.playerId,
                     std::to_string(s.mode), s.build, std::to_string(s.claimed), s.race, s.id}));
    // The script answers 1 when queued and 0 when another player holds the race, so 0 is a refusal
    // of the submission and not a failure of Redis.
    if (isError(r.get()) || r->type != REDIS_REPLY_INTEGER)
        return StoreStatus::Unavailable;
    return r->integer == 1 ? StoreStatus::Ok : StoreStatus::Invalid;
}

// entries: [[entry id, [field, value, ...]], ...] as XREADGROUP and XAUTOCLAIM give them.
StoreStatus RedisRaceBoard::takeEntry(redisContext* ctx, redisReply* entries, RaceSubmission& out,
                                      bool& got) {
    got = false;
    // A nil reply means there was nothing to take, which is success with got left false.
    if (!entries || entries->type != REDIS_REPLY_ARRAY)
        return StoreStatus::Ok;
    // Settled or expired entries are cleared away and skipped; the loop ends at the first one
    // still waiting.
    for (size_t i = 0; i < entries->elements && !got; ++i) {
        redisReply* e = entries->element[i];
        if (e->type != REDIS_REPLY_ARRAY || e->elements < 2)
            continue;
        const std::string ticket = text(e->element[0]);
        std::string id;
        redisReply* fields = e->element[1];
        // Fields come as a flat list of names and values, so the loop steps by two.
        if (fields->type == REDIS_REPLY_ARRAY)
            for (size_t f = 0; f + 1 < fields->elements; f += 2)
                if (text(fields->element[f]) == "id")
                    id = text(fields->element[f + 1]);
        // Counts the claim before reading the submission, so an attempt that ends in a crash is
        // counted too. If the hash has expired, HINCRBY creates it anew with just this field and
        // no expiry, which is why the DEL below is needed.
        Reply tries(run(ctx, {"HINCRBY", subKey(id), "attempts", "1"}));
        Reply sub(run(
            ctx, {"HMGET", subKey(id), "player", "mode", "build", "claimed", "race", "status", "digest"}));
        // The entry already belongs to this worker but stays unacknowledged, so it can be claimed
        // again once the lease has passed.
        if (isError(tries.get()) || isError(sub.get()))
            return StoreStatus::Unavailable;
        if (sub->type != REDIS_REPLY_ARRAY || sub->elements != 7 || text(sub->element[5]) != "waiting") {
            // Settled already (a verdict raced a re-claim) or expired: nothing left to do.
            if (text(sub->element[5]).empty())
                Reply(run(ctx, {"DEL", subKey(id)}));
            // XACK takes the entry off the group's pending list and XDEL takes it out of the
            // stream. Without the acknowledgement it would come back after each lease. The replies
            // are ignored, since a failure only means the cleanup is done at a later claim.
            Reply(run(ctx, {"XACK", kStream, kGroup, ticket}));
            Reply(run(ctx, {"XDEL", kStream, ticket}));
            continue;
        }
        out.id = id;
        out.playerId = text(sub->element[0]);
        out.mode = static_cast<int>(number(sub->element[1]));
        out.build = text(sub->element[2]);
        out.claimed = number(sub->element[3]);
        out.race = text(sub->element[4]);
        out.digest = text(sub->element[6]);
        out.attempts = static_cast<int>(number(tries.get()));
        // The verdict needs this stream entry id to acknowledge the entry, so the worker must pass
        // the submission back to accept() or reject() with it intact.
        out.ticket = ticket;
        got = true;
    }
    return StoreStatus::Ok;
}

// Uses one connection throughout: first a look for an abandoned entry, then a blocking read for a
// new one. The lease is no stored deadline but the idle time Redis keeps for each pending entry,
// compared with the leaseMs of whoever claims next.
StoreStatus RedisRaceBoard::claim(const std::string& worker, int waitMs, long leaseMs, RaceSubmission& out,
                                  bool& got) {
    got = false;
    std::string error;
    redisContext* ctx = take(error);
    if (!ctx)
        return StoreStatus::Unavailable;
    // Entries another worker took and left idle past the lease come first.
    Reply stale(
        run(ctx, {"XAUTOCLAIM", kStream, kGroup, worker, std::to_string(leaseMs), "0-0", "COUNT", "1"}));
    if (isError(stale.get())) {
        give(ctx);
        return StoreStatus::Unavailable;
    }
    StoreStatus s = StoreStatus::Ok;
    // XAUTOCLAIM answers with the next cursor first and the entries second.
    if (stale->type == REDIS_REPLY_ARRAY && stale->elements >= 2)
        s = takeEntry(ctx, stale->element[1], out, got);
    // Also reached when the stale entry turned out to be settled, so clearing up an old entry does
    // not cost the worker its wait for a new one.
    if (s == StoreStatus::Ok && !got) {
        Reply fresh(run(ctx, {"XREADGROUP", "GROUP", kGroup, worker, "COUNT", "1", "BLOCK",
                              std::to_string(waitMs), "STREAMS", kStream, ">"}));
        // When waitMs passes with no entry the reply is nil. It matches neither branch, so the
        // result is Ok with got false. Otherwise the entries sit one level deeper than above, as
        // [[stream, entries]].
        if (!fresh || fresh->type == REDIS_REPLY_ERROR)
            s = StoreStatus::Unavailable;
        else if (fresh->type == REDIS_REPLY_ARRAY && fresh->elements > 0 &&
                 fresh->element[0]->type == REDIS_REPLY_ARRAY && fresh->element[0]->elements >= 2)
            s = takeEntry(ctx, fresh->element[0]->element[1], out, got);
    }
    give(ctx);
    return s;
}

// Settles the submission and updates the board in one script, so no reader sees one without the
// other. An equal score does not replace the old entry: with a best of 500, another 500 keeps the
// earlier place. The race is copied from the submission's hash into the entry before it is deleted
// there. Ok means the verdict was recorded, whether or not it was a new best.
StoreStatus RedisRaceBoard::accept(const RaceSubmission& s, const VerifiedRace& r) {
    Reply reply(command({"EVAL",
                         kAcceptScript,
                         "8",
                         boardKey(s.build, s.mode),
                         bestKey(s.build, s.mode),
                         kSeqKey,
                         entryPrefix(s.build, s.mode) + s.playerId,
                         subKey(s.id),
                         kStream,
                         digestKey(s.build, s.mode),
                         pendingKey(s.build, s.mode),
                         s.playerId,
                         std::to_string(r.score),
                         std::to_string(r.width),
                         std::to_string(r.height),
                         std::to_string(r.engine),
                         std::to_string(r.tires),
                         r.stats,
                         kGroup,
                         s.ticket,
                         std::to_string(kDecidedSeconds),
                         r.ghost,
                         s.digest.empty() ? raceDigest(s.race) : s.digest}));
    return isError(reply.get()) ? StoreStatus::Unavailable : StoreStatus::Ok;
}

// Leaves the board alone: it records the reason, drops the race bytes and removes the queue entry.
// The pending digest is released only if it still names this player, so another player's claim on
// the same race stays. The digest must be the one enqueue() stored, so both compute it alike when
// it is empty.
StoreStatus RedisRaceBoard::reject(const RaceSubmission& s, const std::string& reason) {
    Reply reply(command({"EVAL", kRejectScript, "3", subKey(s.id), kStream, pendingKey(s.build, s.mode),
                         reason, kGroup, s.ticket, std::to_string(kDecidedSeconds),
                         s.digest.empty() ? raceDigest(s.race) : s.digest, s.playerId}));
    return isError(reply.get()) ? StoreStatus::Unavailable : StoreStatus::Ok;
}

StoreStatus RedisRaceBoard::status(const std::string& id, SubmissionState& out) {
    Reply sub(
        command({"HMGET", subKey(id), "player", "mode", "build", "status", "reason", "score", "attempts"}));
    if (isError(sub.get()) || sub->type != REDIS_REPLY_ARRAY || sub->elements != 7)
        return StoreStatus::Unavailable;
    const std::string state = text(sub->element[3]);
    // The status field is written at enqueue, so an empty one means the id was never queued or its
    // hash has expired after the verdict.
    if (state.empty())
        return StoreStatus::NotFound;
    // Starts from defaults, so nothing from an earlier call remains. A "waiting" submission
    // matches neither branch below and stays Pending.
    out = SubmissionState();
    out.playerId = text(sub->element[0]);
    out.mode = static_cast<int>(number(sub->element[1]));
    out.build = text(sub->element[2]);
    out.attempts = static_cast<int>(number(sub->element[6]));
    if (state == "rejected") {
        out.status = SubmissionState::Status::Rejected;
        out.reason = text(sub->element[4]);
    } else if (state == "accepted") {
        out.status = SubmissionState::Status::Accepted;
        out.score = number(sub->element[5]);
        // Rank and best are looked up now, not stored with the verdict, so they may come from
        // another race of the same player: a score of 400 can be reported beside a best of 500.
        Reply member(command({"HGET", bestKey(out.build, out.mode), out.playerId}));
        const std::string m = text(member.get());
        Reply rank(m.empty() ? nullptr : command({"ZREVRANK", boardKey(out.build, out.mode), m}));
        Reply best(m.empty() ? nullptr : command({"ZSCORE", boardKey(out.build, out.mode), m}));
        // These are separate commands, so a new best may replace the member between them. Its rank
        // is then nil, and the answer is Unavailable instead of a wrong rank.
        if (isError(rank.get()) || isError(best.get()) || rank->type != REDIS_REPLY_INTEGER)
            return StoreStatus::Unavailable;
        // ZREVRANK counts from 0, ranks here from 1.
        out.rank = static_cast<int>(rank->integer) + 1;
        out.best = number(best.get());
    }
    return StoreStatus::Ok;
}

// Ranks start at 1 and Redis indexes at 0 with an inclusive end: rank 11 and count 10 read indexes
// 10 to 19. Each row then costs two more commands, for the name and the details. Past the end of
// the board the result is Ok with an empty list.
StoreStatus RedisRaceBoard::range(const std::string& build, int mode, int rank, int count,
                                  std::vector<VerifiedEntry>& out) {
    out.clear();
    Reply rows(command({"ZREVRANGE", boardKey(build, mode), std::to_string(rank - 1),
                        std::to_string(rank - 1 + count - 1), "WITHSCORES"}));
    if (isError(rows.get()) || rows->type != REDIS_REPLY_ARRAY)
        return StoreStatus::Unavailable;
    for (size_t i = 0; i + 1 < rows->elements; i += 2) {
        const std::string member = text(rows->element[i]);
        // The first colon ends the sequence number, so the rest is the player id even if it
        // contains colons itself.
        const std::string player = member.substr(member.find(':') + 1);
        Reply name(command({"GET", kNamePrefix + player}));
        Reply entry(command(
            {"HMGET", entryPrefix(build, mode) + player, "width", "height", "engine", "tires", "stats"}));
        if (isError(name.get()) || isError(entry.get()) || entry->elements != 5)
            return StoreStatus::Unavailable;
        VerifiedEntry e;
        // out.size() is the number of rows already added, so the first row gets the requested
        // rank.
        e.rank = rank + static_cast<int>(out.size());
        // The name is read at display time, so a rename shows without touching the board. A
        // missing name gives an empty string, not an error.
        e.name = text(name.get());
        e.result = number(rows->element[i + 1]);
        e.mode = mode;
        e.width = static_cast<int>(number(entry->element[0]));
        e.height = static_cast<int>(number(entry->element[1]));
        e.engine = static_cast<int>(number(entry->element[2]));
        e.tires = static_cast<int>(number(entry->element[3]));
        e.stats = text(entry->element[4]);
        out.push_back(e);
    }
    return StoreStatus::Ok;
}

// One field of the entry at a rank: its car's track ("ghost") or its race ("race").
StoreStatus RedisRaceBoard::entryFieldAt(const std::string& build, int mode, int rank, const char* field,
                                         std::string& value) {
    Reply rows(
        command({"ZREVRANGE", boardKey(build, mode), std::to_string(rank - 1), std::to_string(rank - 1)}));
    if (isError(rows.get()) || rows->type != REDIS_REPLY_ARRAY)
        return StoreStatus::Unavailable;
    // No row at this index means the rank lies past the end of the board.
    if (rows->elements == 0)
        return StoreStatus::NotFound;
    const std::string member = text(rows->element[0]);
    Reply r(command({"HGET", entryPrefix(build, mode) + member.substr(member.find(':') + 1), field}));
    if (isError(r.get()))
        return StoreStatus::Unavailable;
    value = text(r.get());
    // A field that is absent and one stored empty look the same here. An entry accepted without a
    // ghost therefore gives NotFound, although its race can still be read.
    return value.empty() ? StoreStatus::NotFound : StoreStatus::Ok;
}

StoreStatus RedisRaceBoard::ghostAt(const std::string& build, int mode, int rank, std::string& ghost) {
    return entryFieldAt(build, mode, rank, "ghost", ghost);
}

StoreStatus RedisRaceBoard::raceAt(const std::string& build, int mode, int rank, std::string& race) {
    return entryFieldAt(build, mode, rank, "race", race);
}

} // namespace lb
