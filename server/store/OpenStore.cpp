// Turns a command-line store description into a store.
#include <cerrno>
#include <cstdlib>

#include "OpenStore.h"
#include "RedisStore.h"
#include "SqliteStore.h"

namespace lb {

std::unique_ptr<Store> openStore(const std::string& address, const StoreOpenOptions& options,
                                 std::string& error, StoreOpenFailure& failure) {
    const std::string sqlitePrefix = "sqlite:";
    const std::string redisPrefix = "redis://";
    // Presumed until the address has been parsed, so the early returns below only need to set the
    // message.
    failure = StoreOpenFailure::BadAddress;
    if (address.compare(0, sqlitePrefix.size(), sqlitePrefix) == 0) {
        std::string path = address.substr(sqlitePrefix.size());
        if (path.empty()) {
            error = "store '" + address + "': missing database path after sqlite:";
            return nullptr;
        }
        // The syntax is fine from here on, so whatever openShared fails on is reported as
        // Unreachable.
        failure = StoreOpenFailure::Unreachable;
        std::unique_ptr<Store> store = SqliteStore::openShared(path, error);
        if (store)
            failure = StoreOpenFailure::None;
        return store;
    }
    if (address.compare(0, redisPrefix.size(), redisPrefix) == 0) {
        std::string rest = address.substr(redisPrefix.size());
        // "cache:6380" splits into host "cache" and port 6380. Without a colon the whole rest is
        // the host and the port stays 6379.
        size_t colon = rest.rfind(':');
        std::string host = colon == std::string::npos ? rest : rest.substr(0, colon);
        long port = 6379;
        if (colon != std::string::npos) {
            std::string digits = rest.substr(colon + 1);
            char* end = nullptr;
            errno = 0;
            port = std::strtol(digits.c_str(), &end, 10);
            // "6379/0" leaves end on the slash, a number too large for long sets errno, and
            // "cache:" leaves digits empty.
            if (digits.empty() || *end != '\0' || errno != 0 || port < 1 || port > 65535) {
                error = "store '" + address + "': bad port";
                return nullptr;
            }
        }
        if (host.empty()) {
            error = "store '" + address + "': missing host";
            return nullptr;
        }
        return RedisStore::open(host, static_cast<int>(port), options, error, failure);
    }
    error = "store '" + address + "': expected sqlite:PATH or redis://HOST:PORT";
    return nullptr;
}

std::unique_ptr<Store> openStore(const std::string& address, std::string& error) {
    // Required by the full overload but dropped here: these callers see only the null and the
    // message.
    StoreOpenFailure failure;
    return openStore(address, StoreOpenOptions{}, error, failure);
}

} // namespace lb
