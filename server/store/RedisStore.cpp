/*
 * Keeps the leaderboard in Redis: for each mode a sorted set of scores and a hash from player id
 * to that player's member in the set, plus keys for names and for token hashes. Operations build a
 * command and pass it to command(), which queues it on one of several lanes. A thread that finds
 * its lane idle sends what is queued there as one pipeline and hands out the replies, while the
 * others wait. A null reply means the connection failed and turns into Unavailable. Submitting and
 * reading ranks run as Lua scripts, so each is atomic.
 */
#include "RedisStore.h"

#include <hiredis/hiredis.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include "TokenCrypto.h"

namespace lb {

namespace {

// Connections (each with its own pipeline) per store, and commands sent in one batch at most.
constexpr size_t kLanes = 8;
constexpr size_t kMaxBatch = 256;

// Sends the commands in one write on ctx and reads their replies in order; empty after an
// I/O error or a time-out (ctx is then unusable).
std::vector<RedisStore::Reply> sendPipelined(redisContext* ctx,
                                             const std::vector<const std::vector<std::string>*>& commands) {
    for (const auto* args : commands) {
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (const std::string& a : *args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        // hiredis copies the formatted command into its output buffer, so the two vectors need to
        // last only for this call. Passing lengths keeps values with spaces or NUL bytes intact.
        // Nothing is written to the socket until redisGetReply below.
        if (redisAppendCommandArgv(ctx, static_cast<int>(args->size()), argv.data(), lengths.data()) !=
            REDIS_OK)
            return {};
    }
    std::vector<RedisStore::Reply> replies;
    for (size_t i = 0; i < commands.size(); ++i) {
        void* reply = nullptr;
        // An error answered by Redis is still a reply and is returned as one; only a broken or
        // timed-out connection ends here. Replies already read are freed with the vector.
        if (redisGetReply(ctx, &reply) != REDIS_OK || !reply)
            return {};
        replies.emplace_back(static_cast<redisReply*>(reply));
    }
    return replies;
}

// KEYS: scores zset, best-member hash, sequence counter. ARGV: player id, result.
// Returns {1, result} when kept, {0, current best} when not.
const char* kSubmitScript = R"lua(
local current = redis.call('HGET', KEYS[2], ARGV[1])
local result = tonumber(ARGV[2])
if current then
  local best = redis.call('ZSCORE', KEYS[1], current)
  if best and tonumber(best) >= result then return {0, best} end
  redis.call('ZREM', KEYS[1], current)
end
local seq = redis.call('INCR', KEYS[3])
local member = string.format('%015d', 999999999999999 - seq) .. ':' .. ARGV[1]
redis.call('ZADD', KEYS[1], ARGV[2], member)
redis.call('HSET', KEYS[2], ARGV[1], member)
return {1, ARGV[2]}
)lua";

// KEYS: scores zset. ARGV: first index, last index, name key prefix.
// Returns name, score, name, score, ...
const char* kRangeScript = R"lua(
local rows = redis.call('ZREVRANGE', KEYS[1], ARGV[1], ARGV[2], 'WITHSCORES')
local out = {}
for i = 1, #rows, 2 do
  local id = string.match(rows[i], ':(.*)$')
  out[#out + 1] = redis.call('GET', ARGV[3] .. id) or ''
  out[#out + 1] = rows[i + 1]
end
return out
)lua";

const std::string kNamePrefix = "morvasso:name:";
const std::string kTokenPrefix = "morvasso:token:";

std::string scoresKey(int mode) {
    return "morvasso:scores:" + std::to_string(mode);
}
// Needed because a member of the scores set contains a sequence number and cannot be rebuilt from
// the player id alone.
std::string bestKey(int mode) {
    return "morvasso:best:" + std::to_string(mode);
}

// Seventeen significant digits bring a double back unchanged from text, so a stored result
// compares equal to the one submitted.
std::string exactNumber(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Gives "" for null and for replies that carry no text, so callers can use it without checking the
// type first.
std::string text(const redisReply* r) {
    return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ||
                 r->type == REDIS_REPLY_ERROR)
               ? std::string(r->str, r->len)
               : std::string();
}

// The value of a CONFIG GET reply ({name, value}), or "" when there is none.
std::string configValue(const redisReply* r) {
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2)
        return {};
    return text(r->element[1]);
}

} // namespace

void RedisStore::ReplyDeleter::operator()(redisReply* r) const {
    freeReplyObject(r);
}

std::unique_ptr<RedisStore> RedisStore::open(const std::string& host, int port, std::string& error) {
    StoreOpenFailure failure;
    return open(host, port, StoreOpenOptions{}, error, failure);
}

std::unique_ptr<RedisStore> RedisStore::open(const std::string& host, int port,
                                             const StoreOpenOptions& options, std::string& error,
                                             StoreOpenFailure& failure) {
    failure = StoreOpenFailure::Unreachable;
    std::unique_ptr<RedisStore> store(new RedisStore(host, port));
    const std::string where = "redis://" + host + ":" + std::to_string(port);
    redisContext* first = store->connect(error);
    if (!first)
        return nullptr;
    // The replies are read by position below: 0 and 1 are the settings, 2 and 3 the script hashes.
    // This connection serves the checks only; the lanes open their own.
    const std::vector<std::string> checks[] = {{"CONFIG", "GET", "appendonly"},
                                               {"CONFIG", "GET", "appendfsync"},
                                               {"SCRIPT", "LOAD", kSubmitScript},
                                               {"SCRIPT", "LOAD", kRangeScript}};
    std::vector<Reply> replies = sendPipelined(first, {&checks[0], &checks[1], &checks[2], &checks[3]});
    redisFree(first);
    if (replies.size() != 4) {
        error = where + ": connection lost while checking the server's settings";
        return nullptr;
    }
    if (replies[2]->type != REDIS_REPLY_STRING || replies[3]->type != REDIS_REPLY_STRING) {
        error = where + ": cannot load the leaderboard's scripts: " + text(replies[2].get()) +
                text(replies[3].get());
        return nullptr;
    }
    store->submitSha_ = text(replies[2].get());
    store->rangeSha_ = text(replies[3].get());

    const std::string appendonly = configValue(replies[0].get());
    const std::string appendfsync = configValue(replies[1].get());
    // Both are needed: appendonly turns the log on, and appendfsync always flushes it before a
    // write is acknowledged.
    const bool durable = appendonly == "yes" && appendfsync == "always";
    if (!durable) {
        std::string found =
            appendonly.empty() || appendfsync.empty()
                ? "their values cannot be read (CONFIG GET refused: " + text(replies[0].get()) + ")"
                : "it has appendonly " + appendonly + " and appendfsync " + appendfsync;
        std::string window;
        // Tested first because appendfsync has no effect while the log is off: appendonly no with
        // everysec can lose everything since the last snapshot, not one second. An unreadable
        // appendonly lands here too, so the worst case is reported.
        if (appendonly != "yes")
            window = "every score and player written since Redis last saved a snapshot";
        else if (appendfsync == "everysec")
            window = "about the last second of acknowledged scores and players";
        else if (appendfsync == "no")
            window = "whatever the operating system had not yet flushed, often the last 30 seconds of "
                     "acknowledged scores and players";
        else
            window = "an unknown amount of acknowledged scores and players";
        if (!options.relaxedDurability) {
            error = where +
                    ": refusing a Redis that can lose acknowledged scores: the service needs appendonly yes "
                    "and appendfsync always, and " +
                    found +
                    ". Set both (CONFIG SET appendonly yes, CONFIG SET appendfsync always, and in "
                    "redis.conf), or start with --durability relaxed to accept the loss.";
            failure = StoreOpenFailure::NotDurable;
            return nullptr;
        }
        // Calling an empty std::function would throw.
        if (options.note)
            options.note("durability relaxed: " + where + ": " + found +
                         " (not appendonly yes with "
                         "appendfsync always); a crash or restart of Redis can lose " +
                         window);
    }
    failure = StoreOpenFailure::None;
    return store;
}

// A command waiting for its reply. It lives on the stack of the thread inside command(), which
// does not return before done is set, so the pointers in the queue and in args stay valid.
struct RedisStore::Pending {
    const std::vector<std::string>* args;
    Reply reply;
    bool done = false;
};

// The mutex guards queue, busy and the done flags. ctx is used with the mutex released and belongs
// to the thread that set busy.
struct RedisStore::Lane {
    std::mutex mutex;
    std::condition_variable sent;
    std::deque<Pending*> queue;
    bool busy = false;
    // Null until the first batch, and again after a failed one.
    redisContext* ctx = nullptr;
};

RedisStore::RedisStore(std::string host, int port) : host_(std::move(host)), port_(port) {
    // A Lane cannot be moved because of its mutex, so the vector holds pointers.
    for (size_t i = 0; i < kLanes; ++i)
        lanes_.push_back(std::make_unique<Lane>());
}

// Takes no lock: no command may still be running.
RedisStore::~RedisStore() {
    for (auto& lane : lanes_)
        if (lane->ctx)
            redisFree(lane->ctx);
}

redisContext* RedisStore::connect(std::string& error) {
    // Two seconds, for connecting and then for each read or write, so a stalled Redis fails the
    // batch instead of holding the lane for good.
    timeval timeout{2, 0};
    redisContext* ctx = redisConnectWithTimeout(host_.c_str(), port_, timeout);
    // A failed connect usually still returns a context, which carries the message and has to be
    // freed.
    if (!ctx || ctx->err) {
        error = "redis://" + host_ + ":" + std::to_string(port_) + ": " +
                (ctx ? ctx->errstr : "cannot allocate a connection");
        if (ctx)
            redisFree(ctx);
        return nullptr;
    }
    redisSetTimeout(ctx, timeout);
    redisEnableKeepAlive(ctx);
    return ctx;
}

// Blocks until the command is answered or its batch has failed, which gives null. Lanes are taken
// in turn. If B and C queue while A is sending, whichever of them gets the lane next sends both
// commands in one pipeline.
RedisStore::Reply RedisStore::command(const std::vector<std::string>& args) {
    Lane& lane = *lanes_[nextLane_++ % lanes_.size()];
    Pending mine{&args, nullptr};
    std::unique_lock<std::mutex> lock(lane.mutex);
    lane.queue.push_back(&mine);
    while (!mine.done) {
        if (lane.busy) {
            lane.sent.wait(lock);
            continue;
        }
        // The lane is free: send everything queued on it, this command included.
        lane.busy = true;
        std::vector<Pending*> batch;
        // Oldest first. With 300 commands queued the first 256 go out; if this thread's own is not
        // among them, the outer loop goes round again.
        while (!lane.queue.empty() && batch.size() < kMaxBatch) {
            batch.push_back(lane.queue.front());
            lane.queue.pop_front();
        }
        // Others can queue during the network round trip, while busy keeps them off the
        // connection.
        lock.unlock();
        runBatch(lane, batch);
        lock.lock();
        // Set for a failed batch as well, or its owners would wait forever. Once the lock is
        // released an owner may return and its Pending is gone, so the batch must not be touched
        // after that.
        for (Pending* p : batch)
            p->done = true;
        lane.busy = false;
        // One wake-up is not enough: it could go to a thread that is finished, leaving nobody to
        // send what is still queued.
        lane.sent.notify_all();
    }
    return std::move(mine.reply);
}

// Called without the mutex, by the thread that set busy.
void RedisStore::runBatch(Lane& lane, const std::vector<Pending*>& batch) {
    std::string ignored;
    if (!lane.ctx)
        lane.ctx = connect(ignored);
    if (!lane.ctx)
        return; // every reply stays null: Unavailable
    std::vector<const std::vector<std::string>*> commands;
    for (const Pending* p : batch)
        commands.push_back(p->args);
    // All or nothing: if the connection breaks midway, no command of the batch gets a reply,
    // though Redis may have carried out some. Unavailable therefore does not prove that a write
    // did not happen.
    std::vector<Reply> replies = sendPipelined(lane.ctx, commands);
    if (replies.size() != batch.size()) {
        // The connection is unusable after an I/O error or a time-out; the next batch
        // reconnects.
        redisFree(lane.ctx);
        lane.ctx = nullptr;
        return;
    }
    for (size_t i = 0; i < batch.size(); ++i)
        batch[i]->reply = std::move(replies[i]);
}

// keysAndArgs begins with the number of keys, as EVALSHA and EVAL both expect, so a retry changes
// only the first two arguments.
RedisStore::Reply RedisStore::script(const std::string& body, const std::string& sha,
                                     const std::vector<std::string>& keysAndArgs) {
    std::vector<std::string> args = {"EVALSHA", sha};
    args.insert(args.end(), keysAndArgs.begin(), keysAndArgs.end());
    Reply r = command(args);
    // NOSCRIPT means that nothing was run, so sending it again cannot apply a submission twice.
    if (r && r->type == REDIS_REPLY_ERROR && text(r.get()).compare(0, 8, "NOSCRIPT") == 0) {
        // Redis restarted (or flushed its scripts): EVAL runs it and caches it again.
        args[0] = "EVAL";
        args[1] = body;
        r = command(args);
    }
    return r;
}

StoreStatus RedisStore::registerPlayer(const std::string& name, std::string& idOut, std::string& tokenOut) {
    std::string id = TokenCrypto::randomHex(16);
    std::string token = TokenCrypto::randomHex(32);
    std::string hash = TokenCrypto::sha256Hex(token);
    // Checked before writing: with an empty id or hash, different players would share one key.
    if (id.empty() || token.empty() || hash.empty())
        return StoreStatus::Unavailable;
    // MSET sets both keys atomically, so no token leads to a player without a name. Only the
    // token's hash is stored; the token itself goes back to the caller.
    Reply r(command({"MSET", kNamePrefix + id, name, kTokenPrefix + hash, id}));
    if (!r || r->type == REDIS_REPLY_ERROR)
        return StoreStatus::Unavailable;
    idOut = id;
    tokenOut = token;
    return StoreStatus::Ok;
}

StoreStatus RedisStore::playerForToken(const std::string& token, std::string& idOut) {
    if (token.empty())
        return StoreStatus::NotFound;
    std::string hash = TokenCrypto::sha256Hex(token);
    Reply r(command({"GET", kTokenPrefix + hash}));
    if (!r || r->type == REDIS_REPLY_ERROR)
        return StoreStatus::Unavailable;
    // A key that does not exist answers nil, which is an unknown token and not a failure.
    if (r->type != REDIS_REPLY_STRING)
        return StoreStatus::NotFound;
    idOut.assign(r->str, r->len);
    return StoreStatus::Ok;
}

StoreStatus RedisStore::renamePlayer(const std::string& id, const std::string& name) {
    // XX writes only if the key exists, so an unknown id gets nil instead of a new name. Scores
    // refer to players by id, and the range script looks names up on each read, so a rename shows
    // at once.
    Reply r(command({"SET", kNamePrefix + id, name, "XX"}));
    if (!r || r->type == REDIS_REPLY_ERROR)
        return StoreStatus::Unavailable;
    return r->type == REDIS_REPLY_NIL ? StoreStatus::NotFound : StoreStatus::Ok;
}

// Members begin with a number that falls as the sequence counter rises: 1 gives 999999999999998, 2
// gives 999999999999997. ZREVRANGE puts the larger member first among equal scores, so whoever
// reached a score earlier ranks higher. A player who only equals their own best keeps the older
// entry.
StoreStatus RedisStore::submit(const std::string& playerId, int mode, double result, bool& improved,
                               double& bestOut) {
    improved = false;
    Reply r(script(kSubmitScript, submitSha_,
                   {"3", scoresKey(mode), bestKey(mode), "morvasso:seq", playerId, exactNumber(result)}));
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2 ||
        r->element[0]->type != REDIS_REPLY_INTEGER || r->element[1]->type != REDIS_REPLY_STRING)
        return StoreStatus::Unavailable;
    improved = r->element[0]->integer == 1;
    // The script returns scores as strings, because Redis cuts a Lua number in a reply down to an
    // integer.
    bestOut = std::strtod(std::string(r->element[1]->str, r->element[1]->len).c_str(), nullptr);
    return StoreStatus::Ok;
}

StoreStatus RedisStore::range(int mode, int rank, int count, std::vector<RankedEntry>& out) {
    out.clear();
    if (rank < 1 || count < 0)
        return StoreStatus::Invalid;
    if (count == 0)
        return StoreStatus::Ok;
    // Ranks start at 1, while Redis indexes start at 0 and include both ends: rank 11 with count
    // 10 reads 10 to 19. The wider type keeps large values from overflowing.
    long long first = static_cast<long long>(rank) - 1;
    long long last = first + count - 1;
    Reply r(script(kRangeScript, rangeSha_,
                   {"1", scoresKey(mode), std::to_string(first), std::to_string(last), kNamePrefix}));
    // A range beyond the last player is an empty array, which gives Ok with no rows.
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements % 2 != 0)
        return StoreStatus::Unavailable;
    for (size_t i = 0; i + 1 < r->elements; i += 2) {
        const redisReply* name = r->element[i];
        const redisReply* score = r->element[i + 1];
        // The script sends "" for a missing name, so any other type is a broken reply. Clearing
        // out keeps callers from seeing half a list.
        if (name->type != REDIS_REPLY_STRING || score->type != REDIS_REPLY_STRING) {
            out.clear();
            return StoreStatus::Unavailable;
        }
        RankedEntry e;
        // out holds the rows added so far, so from rank 11 the third row gets 13.
        e.rank = rank + static_cast<int>(out.size());
        e.name.assign(name->str, name->len);
        e.result = std::strtod(std::string(score->str, score->len).c_str(), nullptr);
        e.mode = mode;
        out.push_back(std::move(e));
    }
    return StoreStatus::Ok;
}

StoreStatus RedisStore::health() {
    Reply r(command({"PING"}));
    // PONG comes as a status reply. A Redis that answers with an error, for instance while loading
    // its data, counts as Unavailable.
    return r && r->type == REDIS_REPLY_STATUS ? StoreStatus::Ok : StoreStatus::Unavailable;
}

} // namespace lb
