// Secrets for the leaderboard: fresh random identifiers and tokens from the kernel, and the
// one-way hash under which a token is kept, so a copied database hands out no logins.
#pragma once
#include <string>

namespace lb {

class TokenCrypto {
  public:
    // Hex of `bytes` random bytes from getrandom(); empty when the kernel gives none.
    static std::string randomHex(size_t bytes);
    // Lower-case hex SHA-256 of the text; empty if OpenSSL fails.
    static std::string sha256Hex(const std::string& text);
};

} // namespace lb
