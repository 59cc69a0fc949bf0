// Opens the verified boards named by the service's store address.
#include <cerrno>
#include <cstdlib>

#include "RaceBoard.h"
#include "RedisRaceBoard.h"
#include "SqliteRaceBoard.h"
#include "TokenCrypto.h"

namespace lb {

std::string newSubmissionId() {
    return TokenCrypto::randomHex(16);
}

std::unique_ptr<RaceBoard> openRaceBoard(const std::string& address, std::string& error) {
    const std::string sqlite = "sqlite:";
    const std::string redis = "redis://";
    // compare() clamps to the address length, so a shorter address is unequal instead of throwing.
    // A bare "sqlite:" with no path falls through to the last error.
    if (address.compare(0, sqlite.size(), sqlite) == 0 && address.size() > sqlite.size())
        return SqliteRaceBoard::open(address.substr(sqlite.size()), error);
    if (address.compare(0, redis.size(), redis) == 0) {
        const std::string rest = address.substr(redis.size());
        const size_t colon = rest.rfind(':');
        const std::string host = colon == std::string::npos ? rest : rest.substr(0, colon);
        long port = 6379;
        if (colon != std::string::npos) {
            const std::string digits = rest.substr(colon + 1);
            char* end = nullptr;
            // strtol sets errno only on failure, so an older value has to be cleared before the
            // check below.
            errno = 0;
            port = std::strtol(digits.c_str(), &end, 10);
            // An empty port ("cache:") also leaves end at the terminator, hence its own test.
            // "6380x" fails because end stops at the x.
            if (digits.empty() || *end != '\0' || errno != 0 || port < 1 || port > 65535) {
                error = "store '" + address + "': bad port";
                return nullptr;
            }
        }
        if (host.empty()) {
            error = "store '" + address + "': missing host";
            return nullptr;
        }
        return RedisRaceBoard::open(host, static_cast<int>(port), error);
    }
    error = "store '" + address + "': expected sqlite:PATH or redis://HOST:PORT";
    return nullptr;
}

} // namespace lb
