#include "RedisStore.h"

#include <hiredis/hiredis.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "TokenCrypto.h"

namespace lb {

namespace {

struct ReplyDeleter {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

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
std::string bestKey(int mode) {
    return "morvasso:best:" + std::to_string(mode);
}

std::string exactNumber(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

} // namespace

std::unique_ptr<RedisStore> RedisStore::open(const std::string& host, int port, std::string& error) {
    std::unique_ptr<RedisStore> store(new RedisStore(host, port));
    std::lock_guard<std::mutex> lock(store->mutex_);
    if (!store->connectLocked(error))
        return nullptr;
    return store;
}

RedisStore::~RedisStore() {
    if (ctx_)
        redisFree(ctx_);
}

bool RedisStore::connectLocked(std::string& error) {
    if (ctx_)
        redisFree(ctx_);
    timeval timeout{2, 0};
    ctx_ = redisConnectWithTimeout(host_.c_str(), port_, timeout);
    if (!ctx_ || ctx_->err) {
        error = "redis://" + host_ + ":" + std::to_string(port_) + ": " +
                (ctx_ ? ctx_->errstr : "cannot allocate a connection");
        if (ctx_)
            redisFree(ctx_);
        ctx_ = nullptr;
        return false;
    }
    redisSetTimeout(ctx_, timeout);
    return true;
}

redisReply* RedisStore::command(const std::vector<std::string>& args) {
    std::string ignored;
    if (!ctx_ && !connectLocked(ignored))
        return nullptr;
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const std::string& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    void* reply = redisCommandArgv(ctx_, static_cast<int>(args.size()), argv.data(), lengths.data());
    if (!reply) {
        // The context is unusable after an I/O error; the next call reconnects.
        redisFree(ctx_);
        ctx_ = nullptr;
    }
    return static_cast<redisReply*>(reply);
}

StoreStatus RedisStore::registerPlayer(const std::string& name, std::string& idOut, std::string& tokenOut) {
    std::string id = TokenCrypto::randomHex(16);
    std::string token = TokenCrypto::randomHex(32);
    std::string hash = TokenCrypto::sha256Hex(token);
    if (id.empty() || token.empty() || hash.empty())
        return StoreStatus::Unavailable;
    std::lock_guard<std::mutex> lock(mutex_);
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
    std::lock_guard<std::mutex> lock(mutex_);
    Reply r(command({"GET", kTokenPrefix + hash}));
    if (!r || r->type == REDIS_REPLY_ERROR)
        return StoreStatus::Unavailable;
    if (r->type != REDIS_REPLY_STRING)
        return StoreStatus::NotFound;
    idOut.assign(r->str, r->len);
    return StoreStatus::Ok;
}

StoreStatus RedisStore::renamePlayer(const std::string& id, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    Reply r(command({"SET", kNamePrefix + id, name, "XX"}));
    if (!r || r->type == REDIS_REPLY_ERROR)
        return StoreStatus::Unavailable;
    return r->type == REDIS_REPLY_NIL ? StoreStatus::NotFound : StoreStatus::Ok;
}

StoreStatus RedisStore::submit(const std::string& playerId, int mode, double result, bool& improved,
                               double& bestOut) {
    improved = false;
    std::lock_guard<std::mutex> lock(mutex_);
    Reply r(command({"EVAL", kSubmitScript, "3", scoresKey(mode), bestKey(mode), "morvasso:seq", playerId,
                     exactNumber(result)}));
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2 ||
        r->element[0]->type != REDIS_REPLY_INTEGER || r->element[1]->type != REDIS_REPLY_STRING)
        return StoreStatus::Unavailable;
    improved = r->element[0]->integer == 1;
    bestOut = std::strtod(std::string(r->element[1]->str, r->element[1]->len).c_str(), nullptr);
    return StoreStatus::Ok;
}

StoreStatus RedisStore::range(int mode, int rank, int count, std::vector<RankedEntry>& out) {
    out.clear();
    if (rank < 1 || count < 0)
        return StoreStatus::Invalid;
    if (count == 0)
        return StoreStatus::Ok;
    long long first = static_cast<long long>(rank) - 1;
    long long last = first + count - 1;
    std::lock_guard<std::mutex> lock(mutex_);
    Reply r(command({"EVAL", kRangeScript, "1", scoresKey(mode), std::to_string(first), std::to_string(last),
                     kNamePrefix}));
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements % 2 != 0)
        return StoreStatus::Unavailable;
    for (size_t i = 0; i + 1 < r->elements; i += 2) {
        const redisReply* name = r->element[i];
        const redisReply* score = r->element[i + 1];
        if (name->type != REDIS_REPLY_STRING || score->type != REDIS_REPLY_STRING) {
            out.clear();
            return StoreStatus::Unavailable;
        }
        RankedEntry e;
        e.rank = rank + static_cast<int>(out.size());
        e.name.assign(name->str, name->len);
        e.result = std::strtod(std::string(score->str, score->len).c_str(), nullptr);
        e.mode = mode;
        out.push_back(std::move(e));
    }
    return StoreStatus::Ok;
}

} // namespace lb
