// The service's store chosen on its command line.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Store.h"

namespace lb {

struct StoreOpenOptions {
    // Start on a Redis that may lose acknowledged writes (appendonly not yes, or
    // appendfsync not always), noting what a restart of it can lose.
    bool relaxedDurability = false;
    // Where such notes go (the service's standard error); may be empty.
    std::function<void(const std::string&)> note;
};

enum class StoreOpenFailure {
    None,
    BadAddress,
    Unreachable,
    NotDurable, // the Redis could lose acknowledged writes and durability is strict
};

// "sqlite:PATH" or "redis://HOST:PORT"; null with a message on a bad address, an
// unreachable store or (Redis, strict durability) one that could lose acknowledged writes.
std::unique_ptr<Store> openStore(const std::string& address, const StoreOpenOptions& options,
                                 std::string& error, StoreOpenFailure& failure);
// The same with strict durability.
std::unique_ptr<Store> openStore(const std::string& address, std::string& error);

} // namespace lb
